// When the backdrop may be laid from a kept picture of the window.
//
// The backdrop is a 512 x 512 picture stretched over the whole window with
// linear filtering: as costly as everything else of an idle field together.
// While the view on it stays exactly the same (the camera, the screen's shake,
// the window's size, the projection, the level's backdrop picture and its
// strength, and the switches it is drawn with), every frame draws the same pixels again. So once
// the view has stood still for a frame, the frame after draws the backdrop the
// usual way and keeps a copy of the window right after it
// (render/backdrop_draw.h); from then on, as long as the view stays, that copy
// is laid 1:1 instead: the same pixels for far less work. A moving camera
// never keeps a copy, so it pays nothing extra.
//
// This part only decides, frame by frame; it has no graphics of its own.
#pragma once

#include <cstdint>

// Everything the backdrop's pixels depend on. Compared exactly: a view that
// differs in the least bit is another view.
struct BackdropView {
    float cameraX = 0, cameraY = 0, cameraZoom = 0, screenShake = 0;
    float strength = 0;  // backdropAlpha
    int windowWidth = 0, windowHeight = 0;
    float projection[16] = {};  // the projection and the viewport it is drawn through
    int viewport[4] = {};
    int slot = -1;           // the backdrop picture's texture slot
    uint32_t uploads = 0;    // textureUploads when it was drawn
    uint8_t blending = 0, alphaTest = 0;  // the switches it is drawn with
};

bool sameBackdropView(const BackdropView& a, const BackdropView& b);

enum BackdropWay {
    BACKDROP_DRAW,            // the usual way
    BACKDROP_DRAW_AND_KEEP,   // the usual way, then copy the window into the kept picture
    BACKDROP_FROM_KEPT        // lay the kept picture
};

// Pictures uploaded into any texture slot so far (counted by the uploader):
// a picture uploaded anew into the backdrop's slot is another view.
extern uint32_t textureUploads;

// On by default; off, the backdrop is always drawn the usual way (to compare).
extern bool keepBackdropPicture;

// The frame's way of drawing the backdrop in the given view; called once a
// frame, when the backdrop is drawn. The view must have stood still since the
// frame before to be kept.
BackdropWay backdropWay(const BackdropView& view);
// The kept picture shows this view (no change of state): the frame's backdrop
// will be laid from it.
bool backdropKeptFor(const BackdropView& view);
// The kept picture is lost or cannot be made (a failed copy): starts over,
// as if no frame had been drawn yet.
void forgetKeptBackdrop();
// Frames whose backdrop was laid from the kept picture so far.
extern uint32_t backdropFramesFromKept;
