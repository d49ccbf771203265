// The level's backdrop, drawn or laid from the kept picture (see render/backdrop_draw.h).
#include "render/backdrop_draw.h"

#include <GL/gl.h>

#include <vector>

#include "content/levels.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "render/backdrop_cache.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/framebuffer_gl.h"
#include "render/quads_draw.h"
#include "render/small_picture_draw.h"
#include "world/effects_draw.h"
#include "world/terrain.h"

namespace {

// The kept picture is copied into the window by a blit where the driver
// has one (measured on the software renderer: about 10 million instructions
// for an 800 x 600 window, against 14 for the quad laid 1:1 and 24 for the
// stretched picture).
bool blitLooked = false;
GLuint keptFramebuffer = 0;
bool keptByBlit = false;  // the storage is read through keptFramebuffer

GLuint keptPicture = 0;
int madeWidth = 0, madeHeight = 0;        // the window size the storage is for
int pictureWidth = 0, pictureHeight = 0;  // the texture's size

// Textures of any size: core from 2.0, or the extension.
bool anyTextureSize() { return glMajorVersion() >= 2 || glListsExactly("GL_ARB_texture_non_power_of_two"); }

void lookUpBlit() {
    if (blitLooked) return;
    blitLooked = true;
    lookUpFramebuffers();
}

bool blitUsable() {
    lookUpBlit();
    return keepBackdropByBlit && genFramebuffers && bindFramebuffer && framebufferTexture2D && checkFramebufferStatus &&
           blitFramebuffer;
}

// Storage for the window's current size, made when the size changes.
bool makeStorage() {
    if (windowWidth <= 0 || windowHeight <= 0) return false;
    bool blit = blitUsable();
    if (keptPicture && madeWidth == windowWidth && madeHeight == windowHeight && keptByBlit == blit) return true;
    bool anySize = anyTextureSize();
    int w = anySize ? windowWidth : powerOfTwoAtLeast(windowWidth);
    int h = anySize ? windowHeight : powerOfTwoAtLeast(windowHeight);
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (w > most || h > most) return false;
    if (!keptPicture) glGenTextures(1, &keptPicture);
    glGetError();
    glBindTexture(GL_TEXTURE_2D, keptPicture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        madeWidth = madeHeight = 0;
        return false;
    }
    keptByBlit = false;
    if (blit) {
        if (!keptFramebuffer) genFramebuffers(1, &keptFramebuffer);
        bindFramebuffer(READ_FRAMEBUFFER, keptFramebuffer);
        framebufferTexture2D(READ_FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, keptPicture, 0);
        keptByBlit = checkFramebufferStatus(READ_FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
        bindFramebuffer(READ_FRAMEBUFFER, 0);
    }
    pictureWidth = w;
    pictureHeight = h;
    madeWidth = windowWidth;
    madeHeight = windowHeight;
    return true;
}

// Drawn at full strength from a picture without a transparent pixel.
bool backdropOpaque() {
    int slot = backdropSlot();
    return backdropAlpha >= 1 && slot >= 0 && slot < MAX_TEXTURES && spriteOpaque[slot];
}

// The opaque backdrop reaches past every side of the window by a pixel or more.
bool backdropCoversWindow() {
    if (!backdropOpaque() || windowWidth <= 0 || windowHeight <= 0) return false;
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    float wx[2], wy[2];
    if (!fieldToWindow(m, -6, -4.6f, &wx[0], &wy[0]) || !fieldToWindow(m, 6, 7, &wx[1], &wy[1])) return false;
    return wx[0] <= -1 && wy[0] <= -1 && wx[1] >= windowWidth + 1 && wy[1] >= windowHeight + 1;
}

void drawTheUsualWay(bool windowCleared) {
    if (!windowCleared && !backdropCoversWindow()) {
        // black around the backdrop, as a window cleared before the pass
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
    bindTexture(backdropSlot());
    glColor4f(1, 1, 1, backdropAlpha);
    // an opaque picture at full strength blends to itself: no blending, no alpha test
    bool plain = backdropOpaque() && glIsEnabled(GL_BLEND);
    bool alphaTest = plain && glIsEnabled(GL_ALPHA_TEST);
    if (plain) glDisable(GL_BLEND);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
    texturedRect(-6, 7, 6, -4.6f);
    if (plain) glEnable(GL_BLEND);
    if (alphaTest) glEnable(GL_ALPHA_TEST);
}

// The window right after the backdrop, into the kept picture.
bool keepWindow() {
    if (!makeStorage()) return false;
    glGetError();
    glBindTexture(GL_TEXTURE_2D, keptPicture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, windowWidth, windowHeight);
    return glGetError() == GL_NO_ERROR;
}

// The kept picture 1:1 over the window: each pixel its own texel, taken as
// it is (no filtering, no blending, no alpha test).
void layKeptPicture() {
    if (keptByBlit) {
        // a blit passes by the blending, the alpha test and the colour mask
        // (the window's alpha, which nothing reads, takes the kept one)
        bool scissor = glIsEnabled(GL_SCISSOR_TEST);
        if (scissor) glDisable(GL_SCISSOR_TEST);
        bindFramebuffer(READ_FRAMEBUFFER, keptFramebuffer);
        blitFramebuffer(0, 0, windowWidth, windowHeight, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
        bindFramebuffer(READ_FRAMEBUFFER, 0);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        glColor4f(1, 1, 1, backdropAlpha);
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    bool blending = glIsEnabled(GL_BLEND), alphaTest = glIsEnabled(GL_ALPHA_TEST);
    if (blending) glDisable(GL_BLEND);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
    glBindTexture(GL_TEXTURE_2D, keptPicture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    float s = (float)windowWidth / pictureWidth, t = (float)windowHeight / pictureHeight;
    float w = (float)windowWidth, h = (float)windowHeight;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(s, 0);
    glVertex2f(w, 0);
    glTexCoord2f(s, t);
    glVertex2f(w, h);
    glTexCoord2f(0, t);
    glVertex2f(0, h);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (blending) glEnable(GL_BLEND);
    if (alphaTest) glEnable(GL_ALPHA_TEST);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glColor4f(1, 1, 1, backdropAlpha);
}

// ---- the kept field: the window right after the ground, and its stencil marks ----
//
// The colours go into a framebuffer object and come back by a blit. The
// stencil marks could go the same way, but on the software renderer a blit
// of the depth and stencil between the window and a framebuffer object was
// measured as costly as the colours' (some 14 million instructions at
// 800 x 600 against 10). The marks are few flat areas instead: read back once,
// when the field is kept, as rectangles (runs of a row, joined with the same
// run of the rows above), and laid each frame as plain quads that write only
// the stencil, just before the lights that read them.

GLuint fieldFramebuffer = 0, fieldColours = 0;
int fieldWidth = 0, fieldHeight = 0;
bool fieldRefused = false;  // the driver refused the storage or the blit: not tried again

enum { MOST_MARK_RECTS = 32768 };
float markCorners[MOST_MARK_RECTS * 4][2];  // four corners a rectangle, window pixels
int markRects = 0;
std::vector<uint8_t> fieldStencil;  // the window's stencil as read back
std::vector<uint8_t> fieldBands;    // its pixels marked in all four rows of a band of four
struct OpenRect {
    int x0, x1, y0;
};
std::vector<OpenRect> openBelow, openHere;  // rectangles still growing upwards

bool fieldBlitUsable() {
    lookUpBlit();
    return !fieldRefused && genFramebuffers && bindFramebuffer && checkFramebufferStatus && blitFramebuffer &&
           genRenderbuffers && bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer;
}

// Storage for the window's current size, made when the size changes.
bool makeFieldStorage() {
    if (windowWidth <= 0 || windowHeight <= 0 || !fieldBlitUsable()) return false;
    if (fieldFramebuffer && fieldWidth == windowWidth && fieldHeight == windowHeight) return true;
    if (!fieldFramebuffer) {
        genFramebuffers(1, &fieldFramebuffer);
        genRenderbuffers(1, &fieldColours);
    }
    glGetError();
    bindRenderbuffer(RENDERBUFFER, fieldColours);
    renderbufferStorage(RENDERBUFFER, GL_RGBA8, windowWidth, windowHeight);
    bindRenderbuffer(RENDERBUFFER, 0);
    bindFramebuffer(READ_FRAMEBUFFER, fieldFramebuffer);
    framebufferRenderbuffer(READ_FRAMEBUFFER, COLOR_ATTACHMENT0, RENDERBUFFER, fieldColours);
    bool complete = checkFramebufferStatus(READ_FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
    bindFramebuffer(READ_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        fieldRefused = true;
        return false;
    }
    fieldStencil.assign((size_t)windowWidth * windowHeight, 0);
    fieldBands.assign((size_t)windowWidth * ((windowHeight + 3) / 4), 0);
    openBelow.assign((size_t)windowWidth / 2 + 2, OpenRect{});
    openHere.assign((size_t)windowWidth / 2 + 2, OpenRect{});
    fieldWidth = windowWidth;
    fieldHeight = windowHeight;
    return true;
}

// The window's colours into the kept field, or back.
bool blitFieldColours(bool intoKept) {
    bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glGetError();
    bindFramebuffer(intoKept ? DRAW_FRAMEBUFFER : READ_FRAMEBUFFER, fieldFramebuffer);
    blitFramebuffer(0, 0, windowWidth, windowHeight, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
    bindFramebuffer(intoKept ? DRAW_FRAMEBUFFER : READ_FRAMEBUFFER, 0);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (glGetError() == GL_NO_ERROR) return true;
    fieldRefused = true;
    return false;
}

// A rectangle's four corners onto a list of at most MOST_MARK_RECTS.
bool addRect(float (*corners)[2], int* count, float x0, float y0, float x1, float y1) {
    if (*count >= MOST_MARK_RECTS) return false;
    float(*c)[2] = corners + *count * 4;
    c[0][0] = x0, c[0][1] = y0;
    c[1][0] = x1, c[1][1] = y0;
    c[2][0] = x1, c[2][1] = y1;
    c[3][0] = x0, c[3][1] = y1;
    (*count)++;
    return true;
}

bool addMarkRect(int x0, int y0, int x1, int y1) {
    return addRect(markCorners, &markRects, (float)x0, (float)y0, (float)x1, (float)y1);
}

// The marked pixels (1) of a picture of `rows` rows of the window's width
// as rectangles: each row's runs, a run joined to the rectangle below it
// when it spans exactly the same columns. A row of the picture stands for
// `height` rows of the window (the last one cut at the window's top).
bool findMarkRects(const uint8_t* picture, int rows, int height) {
    int w = fieldWidth, below = 0;
    auto top = [&](int y) { return y * height < fieldHeight ? y * height : fieldHeight; };
    for (int y = 0; y <= rows; y++) {
        int here = 0, k = 0;  // k walks the rectangles open below, in order of columns
        const uint8_t* row = y < rows ? picture + (size_t)y * w : nullptr;
        for (int x = 0; row && x < w;) {
            if (row[x] != 1) {
                x++;
                continue;
            }
            int x0 = x;
            while (x < w && row[x] == 1) x++;
            // rectangles below that end before this run are finished
            while (k < below && openBelow[k].x1 <= x0) {
                if (!addMarkRect(openBelow[k].x0, top(openBelow[k].y0), openBelow[k].x1, top(y))) return false;
                k++;
            }
            OpenRect r = {x0, x, y};
            if (k < below && openBelow[k].x0 == x0 && openBelow[k].x1 == x) {
                r.y0 = openBelow[k].y0;
                k++;
            }
            openHere[here++] = r;
        }
        for (; k < below; k++)
            if (!addMarkRect(openBelow[k].x0, top(openBelow[k].y0), openBelow[k].x1, top(y))) return false;
        openBelow.swap(openHere);
        below = here;
    }
    return true;
}

// The renderer fills blocks of 4 x 4 pixels: a quad one row high costs
// nearly as much as one four rows high. So the pixels marked in all four
// rows of a band of four go as rectangles of whole bands, and only the rest
// (the ragged edges) row by row.
bool findMarks() {
    int w = fieldWidth, h = fieldHeight, bands = (h + 3) / 4;
    uint8_t* whole = fieldBands.data();
    for (int b = 0; b < bands; b++) {
        uint8_t* out = whole + (size_t)b * w;
        int y0 = b * 4, y1 = y0 + 4 < h ? y0 + 4 : h;
        for (int x = 0; x < w; x++) {
            uint8_t all = 1;
            for (int y = y0; y < y1; y++) all &= fieldStencil[(size_t)y * w + x] == 1 ? 1 : 0;
            out[x] = all;
        }
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < w; x++)
                if (out[x]) fieldStencil[(size_t)y * w + x] = 0;
    }
    markRects = 0;
    return findMarkRects(whole, bands, 4) && findMarkRects(fieldStencil.data(), h, 1);
}

// The stencil of the window read back and turned into rectangles.
bool readMarks() {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, fieldWidth, fieldHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, fieldStencil.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (glGetError() != GL_NO_ERROR) return false;
    // the field marks with 1 only; its marks are laid later, under the
    // fighters' own, which relies on that (see layFieldMarks)
    for (uint8_t v : fieldStencil)
        if (v > 1) return false;
    return findMarks();
}

// The kept marks cut to the tiles of the window a small picture covers.
float cutCorners[MOST_MARK_RECTS * 4][2];
int cutRects = 0;

bool cutMarks(const SmallPicture& p) {
    cutRects = 0;
    const int t = p.tile;
    for (int i = 0; i < markRects; i++) {
        const float(*c)[2] = markCorners + i * 4;
        int x0 = (int)c[0][0], y0 = (int)c[0][1], x1 = (int)c[2][0], y1 = (int)c[2][1];
        int r0 = y0 / t, r1 = (y1 - 1) / t;
        int c0 = x0 / t, c1 = (x1 - 1) / t;
        if (r1 >= p.tilesUp) r1 = p.tilesUp - 1;
        if (c1 >= p.tilesAcross) c1 = p.tilesAcross - 1;
        for (int r = r0; r <= r1; r++) {
            int ya = y0 > r * t ? y0 : r * t, yb = y1 < (r + 1) * t ? y1 : (r + 1) * t;
            for (int k = c0; k <= c1; k++) {
                if (!p.covered[r][k]) continue;
                int end = k;
                while (end + 1 <= c1 && p.covered[r][end + 1]) end++;
                int xa = x0 > k * t ? x0 : k * t, xb = x1 < (end + 1) * t ? x1 : (end + 1) * t;
                if (!addRect(cutCorners, &cutRects, (float)xa, (float)ya, (float)xb, (float)yb)) return false;
                k = end;
            }
        }
    }
    return true;
}

// Quads over whole pixels of the window that write nothing but the stencil,
// and only where it is still unmarked.
void layMarks(const float (*corners)[2], int rects) {
    if (rects == 0) return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, fieldWidth, 0, fieldHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    GLboolean colourMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    GLint func = GL_ALWAYS, ref = 0, mask = 0xFF;
    glGetIntegerv(GL_STENCIL_FUNC, &func);
    glGetIntegerv(GL_STENCIL_REF, &ref);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &mask);
    bool texture = glIsEnabled(GL_TEXTURE_2D), blending = glIsEnabled(GL_BLEND);
    bool alphaTest = glIsEnabled(GL_ALPHA_TEST), depthTest = glIsEnabled(GL_DEPTH_TEST);
    bool stencil = glIsEnabled(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilFunc(GL_GREATER, 1, 0xFF);  // 1 where the stencil is 0
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glDrawArrays(GL_QUADS, 0, rects * 4);
    glStencilFunc((GLenum)func, ref, (GLuint)mask);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    if (texture) glEnable(GL_TEXTURE_2D);
    if (blending) glEnable(GL_BLEND);
    if (alphaTest) glEnable(GL_ALPHA_TEST);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    if (!stencil) glDisable(GL_STENCIL_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

bool marksPending = false;  // the frame's field was laid, its marks not yet

}  // namespace

bool keepBackdropByBlit = true;

int backdropSlot() {
    int level = (currentLevel >= 0 && currentLevel < levelCount && currentLevel < MAX_LEVELS) ? currentLevel : -1;
    return level >= 0 ? levelBackdropSlot[level] : SLOT_BACKGROUND1;
}

BackdropView currentBackdropView() {
    BackdropView v;
    v.cameraX = cameraX;
    v.cameraY = cameraY;
    v.cameraZoom = cameraZoom;
    v.screenShake = screenShake;
    v.strength = backdropAlpha;
    v.windowWidth = windowWidth;
    v.windowHeight = windowHeight;
    glGetFloatv(GL_PROJECTION_MATRIX, v.projection);
    glGetIntegerv(GL_VIEWPORT, v.viewport);
    v.slot = backdropSlot();
    v.uploads = textureUploads;
    v.blending = glIsEnabled(GL_BLEND) ? 1 : 0;
    v.alphaTest = glIsEnabled(GL_ALPHA_TEST) ? 1 : 0;
    return v;
}

bool backdropFillsWindow() { return backdropCoversWindow() || backdropKeptFor(currentBackdropView()); }

void drawBackdrop(bool windowCleared) {
    switch (backdropWay(currentBackdropView())) {
    case BACKDROP_FROM_KEPT:
        layKeptPicture();
        return;
    case BACKDROP_DRAW_AND_KEEP:
        drawTheUsualWay(windowCleared);
        if (!keepWindow()) forgetKeptBackdrop();
        return;
    case BACKDROP_DRAW:
        drawTheUsualWay(windowCleared);
        return;
    }
}

bool fieldKeepable() { return makeFieldStorage(); }

bool keepField() {
    if (!makeFieldStorage() || !blitFieldColours(true)) return false;
    glGetError();
    return readMarks();
}

bool layKeptField() {
    marksPending = false;
    if (!makeFieldStorage() || !blitFieldColours(false)) return false;
    marksPending = markRects > 0;
    return true;
}

void layFieldMarks(const SmallPicture* within) {
    if (!marksPending) return;
    marksPending = false;
    // the marks cut to the picture's tiles, or all of them when they do not fit
    if (within && cutMarks(*within)) layMarks(cutCorners, cutRects);
    else layMarks(markCorners, markRects);
    // the baseline vertex array again
    if (terrainOutline) glVertexPointer(3, GL_FLOAT, OUTLINE_STRIDE_FLOATS * sizeof(float), terrainOutline);
}

void dropFieldMarks() { marksPending = false; }
