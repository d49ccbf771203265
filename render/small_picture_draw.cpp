// Pictures of the window at a lower resolution (see render/small_picture_draw.h).
#include "render/small_picture_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "render/camera.h"
#include "render/framebuffer_gl.h"

namespace {

bool usable = false;   // entry points found
bool anySize = false;  // textures of any size (else powers of two)

}  // namespace

// Both flags are set once here and read by every later call. usable needs one of the two
// framebuffer extensions and also all four entry points that lookUpFramebuffers filled in.
void startSmallPictures() {
    lookUpFramebuffers();
    anySize = glListsExactly("GL_ARB_texture_non_power_of_two");
    usable = (glListsExactly("GL_ARB_framebuffer_object") || glListsExactly("GL_EXT_framebuffer_object")) &&
             genFramebuffers && bindFramebuffer && framebufferTexture2D && checkFramebufferStatus;
}

bool smallPicturesUsable() { return usable; }

// The storage is reused while the window size is unchanged. The made size is recorded only on
// success, so after a refusal the next call tries again. The small size rounds up: a 1366x768
// window at scale 4 gives 342x192, held in a 512x256 texture where only powers of two are allowed.
bool makeSmallPicture(SmallPicture& p) {
    if (!usable || windowWidth <= 0 || windowHeight <= 0) return false;
    if (p.madeWidth == windowWidth && p.madeHeight == windowHeight) return true;
    p.smallWidth = (windowWidth + p.scale - 1) / p.scale;
    p.smallHeight = (windowHeight + p.scale - 1) / p.scale;
    // exactly the size in use where the driver allows: the stretch's
    // filtering at the window's edges then repeats the edge, as inside
    int w = anySize ? p.smallWidth : powerOfTwoAtLeast(p.smallWidth);
    int h = anySize ? p.smallHeight : powerOfTwoAtLeast(p.smallHeight);
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (w > most || h > most) return false;
    // The framebuffer and texture names are made only once. A resize only respecifies the
    // texture's storage and reattaches it.
    if (!p.framebuffer) {
        genFramebuffers(1, &p.framebuffer);
        glGenTextures(1, &p.picture);
    }
    glBindTexture(GL_TEXTURE_2D, p.picture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    bindFramebuffer(FRAMEBUFFER, p.framebuffer);
    framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, p.picture, 0);
    bool complete = checkFramebufferStatus(FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
    bindFramebuffer(FRAMEBUFFER, 0);
    if (!complete) return false;
    p.pictureWidth = w;
    p.pictureHeight = h;
    p.madeWidth = windowWidth;
    p.madeHeight = windowHeight;
    p.tile = p.smallestTile;
    // Tiles start at smallestTile and double until neither side needs more than
    // SMALL_PICTURE_MOST_TILES. A 2560-wide window with 16-pixel tiles would need 160, so tiles
    // become 32 pixels and 80 across.
    while ((windowWidth + p.tile - 1) / p.tile > SMALL_PICTURE_MOST_TILES ||
           (windowHeight + p.tile - 1) / p.tile > SMALL_PICTURE_MOST_TILES)
        p.tile *= 2;
    p.tilesAcross = (windowWidth + p.tile - 1) / p.tile;
    p.tilesUp = (windowHeight + p.tile - 1) / p.tile;
    return true;
}

void drawIntoSmallPicture(const SmallPicture* p) {
    if (p) {
        bindFramebuffer(FRAMEBUFFER, p->framebuffer);
        // Only the used corner of the texture is drawn into. The rest of a larger power-of-two
        // texture lies outside the viewport.
        glViewport(0, 0, p->smallWidth, p->smallHeight);
    } else {
        bindFramebuffer(FRAMEBUFFER, 0);
        glViewport(0, 0, windowWidth, windowHeight);
    }
}

void startCoveringSmallPicture(SmallPicture& p) {
    // The projection is kept so coverSmallPictureBox maps boxes through the same projection the
    // gathered drawing used, even if the projection changes afterwards.
    glGetFloatv(GL_PROJECTION_MATRIX, p.projection);
    std::memset(p.covered, 0, sizeof p.covered);
    p.anyCovered = false;
}

void coverSmallPictureBox(SmallPicture& p, float x0, float y0, float x1, float y1, bool wholeWhenBehind) {
    float ax, ay, bx, by;
    if (!fieldToWindow(p.projection, x0, y0, &ax, &ay) || !fieldToWindow(p.projection, x1, y1, &bx, &by)) {
        if (!wholeWhenBehind) return;
        ax = ay = 0;
        bx = (float)windowWidth;
        by = (float)windowHeight;
    }
    // a pixel of the small picture reaches scale window pixels around it
    // through the stretch's filtering
    const float margin = (float)(p.scale + 1);
    // With scale 4 the margin is 5 pixels. With 16-pixel tiles, a box from x 100 to 130 then
    // covers columns 5 to 8 (95/16 and 135/16).
    float left = std::fmin(ax, bx) - margin, right = std::fmax(ax, bx) + margin;
    float bottom = std::fmin(ay, by) - margin, top = std::fmax(ay, by) + margin;
    // A box wholly outside the window covers nothing. A side reaching past the window is clamped
    // to the first or last tile.
    if (!(right >= 0 && top >= 0 && left < windowWidth && bottom < windowHeight)) return;
    int c0 = left < 0 ? 0 : (int)left / p.tile, c1 = right >= windowWidth ? p.tilesAcross - 1 : (int)right / p.tile;
    int r0 = bottom < 0 ? 0 : (int)bottom / p.tile, r1 = top >= windowHeight ? p.tilesUp - 1 : (int)top / p.tile;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) p.covered[r][c] = 1;
    p.anyCovered = true;
}

void laySmallPicture(const SmallPicture& p, unsigned sourceFactor, unsigned destinationFactor) {
    // the small picture over the covered tiles, in window pixels
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The alpha test's state is read before it is changed, so it can be put back as found after
    // the quads.
    bool alphaTest = glIsEnabled(GL_ALPHA_TEST);
    GLint alphaFunc = GL_ALWAYS;
    GLfloat alphaRef = 0;
    if (p.layDropsClear) {
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
        glAlphaFunc(GL_GREATER, 0);
        glEnable(GL_ALPHA_TEST);
    } else if (alphaTest) {
        glDisable(GL_ALPHA_TEST);
    }
    glBlendFunc(sourceFactor, destinationFactor);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, p.picture);
    glColor4f(1, 1, 1, 1);
    // With identity matrices, a window pixel x maps to clip space as x*2/width - 1. Texture
    // coordinates go only through the used part: at 1366 wide, with 342 of 512 texels used, the
    // right edge samples s = 342/512.
    float toX = 2.0f / windowWidth, toY = 2.0f / windowHeight;
    float toS = (float)p.smallWidth / windowWidth / p.pictureWidth;
    float toT = (float)p.smallHeight / windowHeight / p.pictureHeight;
    glBegin(GL_QUADS);
    for (int r = 0; r < p.tilesUp; r++) {
        for (int c = 0; c < p.tilesAcross; c++) {
            if (!p.covered[r][c]) continue;
            // Neighbouring covered tiles in a row are merged into one quad, and the loop resumes
            // after the run. The last row and column are clipped to the window.
            int end = c;
            while (end + 1 < p.tilesAcross && p.covered[r][end + 1]) end++;
            float x0 = (float)(c * p.tile), x1 = (float)((end + 1) * p.tile);
            float y0 = (float)(r * p.tile), y1 = (float)((r + 1) * p.tile);
            if (x1 > windowWidth) x1 = (float)windowWidth;
            if (y1 > windowHeight) y1 = (float)windowHeight;
            glTexCoord2f(x0 * toS, y0 * toT);
            glVertex2f(x0 * toX - 1, y0 * toY - 1);
            glTexCoord2f(x1 * toS, y0 * toT);
            glVertex2f(x1 * toX - 1, y0 * toY - 1);
            glTexCoord2f(x1 * toS, y1 * toT);
            glVertex2f(x1 * toX - 1, y1 * toY - 1);
            glTexCoord2f(x0 * toS, y1 * toT);
            glVertex2f(x0 * toX - 1, y1 * toY - 1);
            c = end;
        }
    }
    glEnd();
    if (p.layDropsClear) {
        glAlphaFunc((GLenum)alphaFunc, alphaRef);
        if (!alphaTest) glDisable(GL_ALPHA_TEST);
    } else if (alphaTest) {
        glEnable(GL_ALPHA_TEST);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
