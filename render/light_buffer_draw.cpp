// The ground lights gathered in a small picture and stretched over the window
// (see render/light_buffer_draw.h).
#include "render/light_buffer_draw.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/frame.h"
#include "render/camera.h"

namespace {

// The framebuffer object entry points (the same for the core names and the
// older extension's, and the same enums).
typedef void (*GenFramebuffersProc)(GLsizei, GLuint*);
typedef void (*BindFramebufferProc)(GLenum, GLuint);
typedef void (*FramebufferTexture2DProc)(GLenum, GLenum, GLenum, GLuint, GLint);
typedef GLenum (*CheckFramebufferStatusProc)(GLenum);
GenFramebuffersProc genFramebuffers = nullptr;
BindFramebufferProc bindFramebuffer = nullptr;
FramebufferTexture2DProc framebufferTexture2D = nullptr;
CheckFramebufferStatusProc checkFramebufferStatus = nullptr;
const GLenum FRAMEBUFFER = 0x8D40, COLOR_ATTACHMENT0 = 0x8CE0, FRAMEBUFFER_COMPLETE = 0x8CD5;

enum {
    SCALE = 4,           // window pixels per side of a pixel of the small picture
    MOST_TILES = 128,    // tiles of the stretch per side of the window at most
    SMALLEST_TILE = 16,  // window pixels per side of a tile at least
};

bool usable = false;          // entry points found
bool anySize = false;         // textures of any size (else powers of two)
bool broken = false;          // the driver refused the buffer: lights go straight
GLuint framebuffer = 0, picture = 0;
int madeWidth = 0, madeHeight = 0;      // the window size the storage is for
int smallWidth = 0, smallHeight = 0;    // the part of the picture in use
int pictureWidth = 0, pictureHeight = 0;

// Where the gathered lights reached, in tiles of the window.
int tile = SMALLEST_TILE, tilesAcross = 0, tilesUp = 0;
unsigned char covered[MOST_TILES][MOST_TILES];
bool anyCovered = false;
float projection[16];

// Whole words of the driver's extension list only.
bool listsExactly(const char* list, const char* name) {
    if (!list) return false;
    size_t len = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len)
        if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == 0)) return true;
    return false;
}

int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// Storage for the window's size; false when the driver refuses it.
bool makeStorage() {
    if (windowWidth <= 0 || windowHeight <= 0) return false;
    if (madeWidth == windowWidth && madeHeight == windowHeight) return true;
    smallWidth = (windowWidth + SCALE - 1) / SCALE;
    smallHeight = (windowHeight + SCALE - 1) / SCALE;
    // exactly the size in use where the driver allows: the stretch's
    // filtering at the window's edges then repeats the edge, as inside
    int w = anySize ? smallWidth : powerOfTwoAtLeast(smallWidth);
    int h = anySize ? smallHeight : powerOfTwoAtLeast(smallHeight);
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (w > most || h > most) return false;
    if (!framebuffer) {
        genFramebuffers(1, &framebuffer);
        glGenTextures(1, &picture);
    }
    glBindTexture(GL_TEXTURE_2D, picture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    bindFramebuffer(FRAMEBUFFER, framebuffer);
    framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
    bool complete = checkFramebufferStatus(FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
    bindFramebuffer(FRAMEBUFFER, 0);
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

// A world point of the play field in window pixels; false behind the eye.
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

bool gatherLightsSmall = true;

void startLightBuffer() {
    const char* list = (const char*)glGetString(GL_EXTENSIONS);
    const char* suffix = nullptr;
    if (listsExactly(list, "GL_ARB_framebuffer_object")) suffix = "";
    else if (listsExactly(list, "GL_EXT_framebuffer_object")) suffix = "EXT";
    if (!suffix) return;
    anySize = listsExactly(list, "GL_ARB_texture_non_power_of_two");
    char name[64];
    auto look = [&](const char* base) {
        std::strcpy(name, base);
        std::strcat(name, suffix);
        return glXGetProcAddress((const GLubyte*)name);
    };
    genFramebuffers = (GenFramebuffersProc)look("glGenFramebuffers");
    bindFramebuffer = (BindFramebufferProc)look("glBindFramebuffer");
    framebufferTexture2D = (FramebufferTexture2DProc)look("glFramebufferTexture2D");
    checkFramebufferStatus = (CheckFramebufferStatusProc)look("glCheckFramebufferStatus");
    usable = genFramebuffers && bindFramebuffer && framebufferTexture2D && checkFramebufferStatus;
    anyTextureSize = anySize;
}

bool anyTextureSize = false;

bool framebufferCalls(FramebufferCalls* calls) {
    if (!usable) return false;
    calls->gen = genFramebuffers;
    calls->bind = bindFramebuffer;
    calls->texture2D = framebufferTexture2D;
    calls->check = checkFramebufferStatus;
    return true;
}

bool beginLightBuffer() {
    if (!gatherLightsSmall || !usable || broken || !glIsEnabled(GL_BLEND)) return false;
    if (!makeStorage()) {
        broken = true;
        return false;
    }
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    std::memset(covered, 0, sizeof covered);
    anyCovered = false;
    bindFramebuffer(FRAMEBUFFER, framebuffer);
    glViewport(0, 0, smallWidth, smallHeight);
    glDisable(GL_STENCIL_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    return true;
}

void coverLightBox(float x0, float y0, float x1, float y1) {
    float ax, ay, bx, by;
    if (!toWindow(x0, y0, &ax, &ay) || !toWindow(x1, y1, &bx, &by)) return;
    // a pixel of the small picture reaches SCALE window pixels around it
    // through the stretch's filtering
    const float margin = SCALE + 1;
    float left = std::fmin(ax, bx) - margin, right = std::fmax(ax, bx) + margin;
    float bottom = std::fmin(ay, by) - margin, top = std::fmax(ay, by) + margin;
    if (right < 0 || top < 0 || left >= windowWidth || bottom >= windowHeight) return;
    int c0 = left < 0 ? 0 : (int)left / tile, c1 = right >= windowWidth ? tilesAcross - 1 : (int)right / tile;
    int r0 = bottom < 0 ? 0 : (int)bottom / tile, r1 = top >= windowHeight ? tilesUp - 1 : (int)top / tile;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) covered[r][c] = 1;
    anyCovered = true;
}

void endLightBuffer() {
    bindFramebuffer(FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glEnable(GL_STENCIL_TEST);
    if (!anyCovered) return;
    // the small picture over the covered tiles, in window pixels
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    bool alphaTest = glIsEnabled(GL_ALPHA_TEST);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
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
    if (alphaTest) glEnable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
