// When the backdrop may be laid from a kept picture (see render/backdrop_cache.h).
#include "render/backdrop_cache.h"

uint32_t textureUploads = 0;
bool keepBackdropPicture = true;
uint32_t backdropFramesFromKept = 0;

namespace {

BackdropView lastView;   // the view of the frame before
bool anyLastView = false;
BackdropView keptView;   // the view the kept picture shows
bool anyKept = false;

}  // namespace

bool sameBackdropView(const BackdropView& a, const BackdropView& b) {
    for (int i = 0; i < 16; i++)
        if (a.projection[i] != b.projection[i]) return false;
    for (int i = 0; i < 4; i++)
        if (a.viewport[i] != b.viewport[i]) return false;
    return a.cameraX == b.cameraX && a.cameraY == b.cameraY && a.cameraZoom == b.cameraZoom &&
           a.screenShake == b.screenShake && a.strength == b.strength && a.windowWidth == b.windowWidth &&
           a.windowHeight == b.windowHeight && a.slot == b.slot && a.uploads == b.uploads &&
           a.blending == b.blending && a.alphaTest == b.alphaTest;
}

bool backdropKeptFor(const BackdropView& view) {
    return keepBackdropPicture && anyKept && sameBackdropView(keptView, view);
}

// Called once a frame. lastView is updated before the kept check, so returning to the kept view
// after moving away is laid from it at once. Example with one unchanging view V: frame 1 finds no
// last view and gives DRAW, frame 2 finds V still and gives DRAW_AND_KEEP, and frame 3 gives
// FROM_KEPT.
BackdropWay backdropWay(const BackdropView& view) {
    if (!keepBackdropPicture) return BACKDROP_DRAW;
    bool still = anyLastView && sameBackdropView(lastView, view);
    lastView = view;
    anyLastView = true;
    if (backdropKeptFor(view)) {
        backdropFramesFromKept++;
        return BACKDROP_FROM_KEPT;
    }
    // A view not seen the frame before is only drawn, so a moving camera never pays for a copy.
    if (!still) return BACKDROP_DRAW;
    keptView = view;
    anyKept = true;
    return BACKDROP_DRAW_AND_KEEP;
}

// The last view is cleared too, so any view must again stand still for a frame before it is kept.
void forgetKeptBackdrop() {
    anyKept = false;
    anyLastView = false;
}

// ---- the field ----------------------------------------------------------------------

bool keepFieldPicture = true;
uint32_t fieldFramesFromKept = 0;

namespace {

FieldView lastField;
bool anyLastField = false;
FieldView keptField;
bool anyKeptField = false;
FieldView refusedField;  // a view that could not be kept
bool anyRefusedField = false;

}  // namespace

bool sameFieldView(const FieldView& a, const FieldView& b) {
    return sameBackdropView(a.backdrop, b.backdrop) && a.terrainShapes == b.terrainShapes && a.level == b.level &&
           a.outlines == b.outlines && a.movingBetween == b.movingBetween;
}

FieldWay fieldWay(const FieldView& view) {
    // Clearing the last field breaks the stillness, but the kept field stays. After the moving
    // thing is gone, its view is laid from the kept field at once if it matches.
    if (!keepFieldPicture || view.movingBetween) {
        anyLastField = false;
        return FIELD_DRAW;
    }
    bool still = anyLastField && sameFieldView(lastField, view);
    lastField = view;
    anyLastField = true;
    // A refused view is drawn for as long as it stays. The first different view drops the refusal.
    if (anyRefusedField) {
        if (sameFieldView(refusedField, view)) return FIELD_DRAW;
        anyRefusedField = false;
    }
    if (anyKeptField && sameFieldView(keptField, view)) {
        fieldFramesFromKept++;
        return FIELD_FROM_KEPT;
    }
    if (!still) return FIELD_DRAW;
    keptField = view;
    anyKeptField = true;
    return FIELD_DRAW_AND_KEEP;
}

void forgetKeptField() {
    anyKeptField = false;
    anyLastField = false;
    anyRefusedField = false;
}

// Refuses the view last passed to fieldWay and drops the kept field along with it.
void cannotKeepField() {
    anyKeptField = false;
    refusedField = lastField;
    anyRefusedField = anyLastField;
}
