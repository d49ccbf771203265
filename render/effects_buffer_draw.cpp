// The soft effects gathered in a picture of half the window's resolution and
// laid over the window (see render/effects_buffer_draw.h).
#include "render/effects_buffer_draw.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/frame.h"
#include "render/camera.h"
#include "render/light_buffer_draw.h"

namespace {

typedef void (*BlendFuncSeparateProc)(GLenum, GLenum, GLenum, GLenum);
BlendFuncSeparateProc blendFuncSeparate = nullptr;
const GLenum FRAMEBUFFER = 0x8D40, COLOR_ATTACHMENT0 = 0x8CE0, FRAMEBUFFER_COMPLETE = 0x8CD5;

enum {
    SCALE = EFFECTS_SCALE,
    MOST_TILES = 128,    // tiles per side of the window at most
    SMALLEST_TILE = 32,  // window pixels per side of a tile at least
};

FramebufferCalls fbo;
bool usable = false, broken = false;
GLuint framebuffer = 0, picture = 0;
int madeWidth = 0, madeHeight = 0;
int smallWidth = 0, smallHeight = 0;
int pictureWidth = 0, pictureHeight = 0;

int tile = SMALLEST_TILE, tilesAcross = 0, tilesUp = 0;
unsigned char covered[MOST_TILES][MOST_TILES];
bool anyCovered = false;
float projection[16];
GLboolean colourMask[4];

int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

bool makeStorage() {
    if (windowWidth <= 0 || windowHeight <= 0) return false;
    if (madeWidth == windowWidth && madeHeight == windowHeight) return true;
    smallWidth = (windowWidth + SCALE - 1) / SCALE;
    smallHeight = (windowHeight + SCALE - 1) / SCALE;
    int w = anyTextureSize ? smallWidth : powerOfTwoAtLeast(smallWidth);
    int h = anyTextureSize ? smallHeight : powerOfTwoAtLeast(smallHeight);
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (w > most || h > most) return false;
    if (!framebuffer) {
        fbo.gen(1, &framebuffer);
        glGenTextures(1, &picture);
    }
    glBindTexture(GL_TEXTURE_2D, picture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    fbo.bind(FRAMEBUFFER, framebuffer);
    fbo.texture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
    bool complete = fbo.check(FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
    fbo.bind(FRAMEBUFFER, 0);
    if (!complete) return false;
    pictureWidth = w;
    pictureHeight = h;
    madeWidth = windowWidth;
    madeHeight = windowHeight;
    tile = SMALLEST_TILE;
    while ((windowWidth + tile - 1) / tile > MOST_TILES || (windowHeight + tile - 1) / tile > MOST_TILES) tile *= 2;
    tilesAcross = (windowWidth + tile - 1) / tile;
    tilesUp = (windowHeight + tile - 1) / tile;
    return true;
}

bool toWindow(float x, float y, float* wx, float* wy) {
    float ex = x + cameraX, ey = y + screenShake + cameraY, ez = cameraZoom - 5;
    const float* m = projection;
    float cx = m[0] * ex + m[4] * ey + m[8] * ez + m[12];
    float cy = m[1] * ex + m[5] * ey + m[9] * ez + m[13];
    float cw = m[3] * ex + m[7] * ey + m[11] * ez + m[15];
    if (!(cw > 1e-6f)) return false;
    *wx = (cx / cw + 1) * 0.5f * windowWidth;
    *wy = (cy / cw + 1) * 0.5f * windowHeight;
    return true;
}

}  // namespace

bool gatherEffectsSmall = true;
bool gatheringEffects = false;

void startEffectsBuffer() {
    usable = framebufferCalls(&fbo);
    blendFuncSeparate = (BlendFuncSeparateProc)glXGetProcAddress((const GLubyte*)"glBlendFuncSeparate");
    if (!blendFuncSeparate)
        blendFuncSeparate = (BlendFuncSeparateProc)glXGetProcAddress((const GLubyte*)"glBlendFuncSeparateEXT");
    usable = usable && blendFuncSeparate;
}

bool beginEffectsBuffer() {
    if (!gatherEffectsSmall || !usable || broken || !glIsEnabled(GL_BLEND)) return false;
    if (!makeStorage()) {
        broken = true;
        return false;
    }
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    std::memset(covered, 0, sizeof covered);
    anyCovered = false;
    fbo.bind(FRAMEBUFFER, framebuffer);
    glViewport(0, 0, smallWidth, smallHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    // colours blend as always; the alpha keeps how much of the window is covered
    blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gatheringEffects = true;
    return true;
}

void coverEffectsBox(float x0, float y0, float x1, float y1) {
    float ax, ay, bx, by;
    if (!toWindow(x0, y0, &ax, &ay) || !toWindow(x1, y1, &bx, &by)) {
        // reaching behind the eye: the whole window
        ax = ay = 0;
        bx = (float)windowWidth;
        by = (float)windowHeight;
    }
    // a pixel of the small picture reaches SCALE window pixels around it through the stretch
    const float margin = SCALE + 1;
    float left = std::fmin(ax, bx) - margin, right = std::fmax(ax, bx) + margin;
    float bottom = std::fmin(ay, by) - margin, top = std::fmax(ay, by) + margin;
    if (!(right >= 0 && top >= 0 && left < windowWidth && bottom < windowHeight)) return;
    int c0 = left < 0 ? 0 : (int)left / tile, c1 = right >= windowWidth ? tilesAcross - 1 : (int)right / tile;
    int r0 = bottom < 0 ? 0 : (int)bottom / tile, r1 = top >= windowHeight ? tilesUp - 1 : (int)top / tile;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) covered[r][c] = 1;
    anyCovered = true;
}

void endEffectsBuffer() {
    gatheringEffects = false;
    fbo.bind(FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!anyCovered) return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    bool alphaTest = glIsEnabled(GL_ALPHA_TEST);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
    bool texturing = glIsEnabled(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, picture);
    glColor4f(1, 1, 1, 1);
    float toX = 2.0f / windowWidth, toY = 2.0f / windowHeight;
    float toS = (float)smallWidth / windowWidth / pictureWidth;
    float toT = (float)smallHeight / windowHeight / pictureHeight;
    glBegin(GL_QUADS);
    for (int r = 0; r < tilesUp; r++) {
        for (int c = 0; c < tilesAcross; c++) {
            if (!covered[r][c]) continue;
            int end = c;
            while (end + 1 < tilesAcross && covered[r][end + 1]) end++;
            float x0 = (float)(c * tile), x1 = (float)((end + 1) * tile);
            float y0 = (float)(r * tile), y1 = (float)((r + 1) * tile);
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
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (alphaTest) glEnable(GL_ALPHA_TEST);
    if (!texturing) glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
