// The level's backdrop, the first thing of the world pass: drawn the usual
// way (its picture stretched over -6..6 across and -4.6..7 up of the play
// field, dimmed by backdropAlpha), or, while the view stands still, laid
// from a picture of the window kept right after drawing it the usual way
// (render/backdrop_cache.h): the same pixels. The kept picture's storage is
// made once, and again only when the window changes size: nothing is
// allocated per frame.
#pragma once

// On by default where the driver can blit between framebuffers: the kept
// picture is copied into the window by a blit; off, it is laid as a textured
// quad 1:1 (to compare, and where there is no blit).
extern bool keepBackdropByBlit;
// The texture slot of the backdrop of the level shown.
int backdropSlot();
// The current view on the backdrop (the matrices and switches as the world
// pass draws it).
struct BackdropView;
BackdropView currentBackdropView();
// The frame's backdrop will cover the whole window opaquely (its picture
// reaches past every side, or it will be laid from the kept picture), so the
// window needs no clearing of its colours before the world pass.
bool backdropFillsWindow();
// Draws the backdrop with the play field's translation loaded, texturing on
// and the colour mask as the world pass sets it; windowCleared tells whether
// the window's colours were cleared to black for this frame (if they were
// not, and the backdrop does not cover the window after all, it clears them
// itself). Leaves blending and the alpha test as it found them, the colour
// white at backdropAlpha.
void drawBackdrop(bool windowCleared);

// The field kept while it stands still: the window as it is right after the
// ground (the backdrop, the terrain's outline and smoothing, the ground),
// with the stencil marks the terrain made (render/backdrop_cache.h). The
// colours are copied whole by a blit, the marks are kept as rectangles and
// laid as quads that write only the stencil: what is laid is exactly what
// was drawn. Only where the driver can blit between framebuffers.
//
// The storage can be made (it is made now when it was not).
bool fieldKeepable();
// Copies the window's colours and stencil marks into the kept field; false
// when the driver refused or the marks are too scattered to keep.
bool keepField();
// Lays the kept field's colours over the whole window; its marks wait for
// layFieldMarks. False when the driver refused (the window is then as it was).
bool layKeptField();
// The laid field's stencil marks into the window's stencil, once, where
// nothing has marked it since it was cleared. Only the lights read the
// marks, and every mark made after the field's (the fighters', the debris')
// replaces whatever was there, so marks laid under them just before the
// lights give the very stencil the field's drawing would have left; within
// a small picture they go only over the tiles it covers (the lights are
// laid nowhere else). Nothing when the frame's field was drawn.
struct SmallPicture;
void layFieldMarks(const SmallPicture* within);
// The frame is over: marks not laid by now are not needed.
void dropFieldMarks();
