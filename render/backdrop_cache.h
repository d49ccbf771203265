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

// ---- the field kept with it ------------------------------------------------------
// The same holds one step further: the terrain's outline, its smoothing
// triangles and the ground are drawn over the backdrop before anything that
// moves, and while the view and the terrain stay, they too draw the same
// pixels and mark the same stencil every frame. So the window as it is right
// after the ground may be kept and laid in the same way, as long as nothing
// moving is drawn between the backdrop and the ground (the rising motes).

// Everything the field's pixels and marks depend on beyond the backdrop's view.
struct FieldView {
    BackdropView backdrop;
    uint32_t terrainShapes = 0;  // terrainShapeChanges when it was drawn
    int level = -1;
    uint8_t outlines = 0;        // the outline switch
    uint8_t movingBetween = 0;   // something moving is drawn between backdrop and ground
};

bool sameFieldView(const FieldView& a, const FieldView& b);

enum FieldWay {
    FIELD_DRAW,            // the usual way
    FIELD_DRAW_AND_KEEP,   // the usual way, then copy the window into the kept field
    FIELD_FROM_KEPT        // lay the kept field instead of drawing it
};

// On by default; off, the field is always drawn (to compare).
extern bool keepFieldPicture;

// The frame's way of drawing the field in the given view; called once a
// frame. A view with something moving between backdrop and ground is always
// drawn, and does not count as standing still.
FieldWay fieldWay(const FieldView& view);
// The kept field is lost (a refused copy): starts over.
void forgetKeptField();
// The view of the last frame cannot be kept (its stencil marks are too
// scattered): it is drawn the usual way for as long as it stays, without
// trying to keep it again every other frame.
void cannotKeepField();
// Frames whose field was laid from the kept one so far.
extern uint32_t fieldFramesFromKept;
