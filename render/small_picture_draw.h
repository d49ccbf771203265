// A picture of the window at a lower resolution, drawn into through a
// framebuffer object and laid over the window afterwards, only across the
// tiles of the window something reached. The frame's lights
// (render/light_buffer_draw.h) and its soft effects
// (render/effects_buffer_draw.h) each gather into one.
//
// The storage is made once, and again only when the window changes size:
// nothing is allocated per frame.
#pragma once

enum {
    SMALL_PICTURE_MOST_TILES = 128  // tiles per side of the window at most
};

struct SmallPicture {
    int scale;          // window pixels per side of a pixel of the small picture
    int smallestTile;   // window pixels per side of a tile at least
    unsigned framebuffer, picture;
    int madeWidth, madeHeight;          // the window size the storage is for
    int smallWidth, smallHeight;        // the part of the picture in use
    int pictureWidth, pictureHeight;    // the texture's size
    int tile, tilesAcross, tilesUp;
    unsigned char covered[SMALL_PICTURE_MOST_TILES][SMALL_PICTURE_MOST_TILES];
    bool anyCovered;
    float projection[16];  // the projection the world was drawn with
    // Laid with the alpha test (greater than 0): where the picture is wholly
    // clear the renderer then skips the blending. Only for a picture whose
    // clear pixels are black too and laid with "one" for its colours (so
    // they would change nothing), as the soft effects' picture is.
    bool layDropsClear;
};

// Looks up the framebuffer object entry points (start-up, with a context).
void startSmallPictures();
// False where the driver has no framebuffer objects.
bool smallPicturesUsable();
// Storage for the window's current size; false when the driver refuses it.
bool makeSmallPicture(SmallPicture& p);
// Draws into the picture (its own viewport), or with null back into the window.
void drawIntoSmallPicture(const SmallPicture* p);
// Starts a frame's covering: nothing covered, and the current projection
// kept for coverSmallPictureBox.
void startCoveringSmallPicture(SmallPicture& p);
// A box of the world (the play field's translation applies) that something
// drawn into the picture reached. A box reaching behind the eye covers the
// whole window when wholeWhenBehind, else nothing.
void coverSmallPictureBox(SmallPicture& p, float x0, float y0, float x1, float y1, bool wholeWhenBehind);
// Lays the picture over the covered tiles with the given blending, texturing
// on (and the alpha test with layDropsClear). Leaves the alpha test and the
// matrices as it found them, blending set to the given functions, texturing
// on and the picture's texture bound.
void laySmallPicture(const SmallPicture& p, unsigned sourceFactor, unsigned destinationFactor);
