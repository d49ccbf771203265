// The texture slots on the OpenGL side: the texture names, the upload of
// decoded pictures with their display lists, and the window read-back for
// screenshots.
#include <GL/gl.h>

#include <cstddef>
#include <cstdio>

#include "content/textures.h"
#include "core/seam.h"
#include "render/backdrop_cache.h"
#include "render/draw.h"
#include "render/gl_state.h"

unsigned int textureNames[512];
unsigned int textureLists[512];
float spriteOutline[512][8][2];
int spriteOutlineCount[512];
uint8_t spriteOpaque[512];

// The part of a picture a sprite needs to cover: every pixel outside it reads
// only texels of alpha 0 (with a texel of margin for linear filtering), which
// the alpha test throws away. Soft round pictures (smoke, explosions, lights)
// are mostly such texels, so drawing the outline instead of the whole square
// shows the same picture for far fewer pixels. The outline is the octagon of
// the texels' extents along the axes and diagonals, in texture coordinates,
// or their bounding rectangle when the octagon saves little.
static void findSpriteOutline(int slot, const uint8_t* rgba, int w, int h) {
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    float minS = 1e9f, maxS = -1e9f, minD = 1e9f, maxD = -1e9f;  // x + y, x - y
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            if (rgba[((std::size_t)j * w + i) * 4 + 3] == 0) continue;
            // a sample within a texel of this texel's centre may read it
            float x0 = i - 1.0f, x1 = i + 2.0f, y0 = j - 1.0f, y1 = j + 2.0f;
            if (x0 < minX) minX = x0;
            if (x1 > maxX) maxX = x1;
            if (y0 < minY) minY = y0;
            if (y1 > maxY) maxY = y1;
            if (x0 + y0 < minS) minS = x0 + y0;
            if (x1 + y1 > maxS) maxS = x1 + y1;
            if (x0 - y1 < minD) minD = x0 - y1;
            if (x1 - y0 > maxD) maxD = x1 - y0;
        }
    spriteOutlineCount[slot] = 4;
    float(*o)[2] = spriteOutline[slot];
    if (minX > maxX) {  // nothing visible: the whole square, as the display list
        minX = minY = 0;
        maxX = (float)w;
        maxY = (float)h;
    }
    if (minX < 0) minX = 0;
    if (minY < 0) minY = 0;
    if (maxX > w) maxX = (float)w;
    if (maxY > h) maxY = (float)h;
    // the diagonals never cut outside the rectangle's corners
    if (minS < minX + minY) minS = minX + minY;
    if (maxS > maxX + maxY) maxS = maxX + maxY;
    if (minD < minX - maxY) minD = minX - maxY;
    if (maxD > maxX - minY) maxD = maxX - minY;
    float rect = (maxX - minX) * (maxY - minY);
    float a = (minS - minX - minY), b = (maxX - minY - maxD), c = (maxS - maxX - maxY), d = (minX - maxY - minD);
    float cut = (a * a + b * b + c * c + d * d) / 2;  // the four corner triangles
    float pts[8][2];
    int n;
    if (cut > rect * 0.15f) {
        // counter-clockwise from the bottom edge's left end
        float oct[8][2] = {{minS - minY, minY}, {maxD + minY, minY}, {maxX, maxX - maxD}, {maxX, maxS - maxX},
                           {maxS - maxY, maxY}, {minD + maxY, maxY}, {minX, minX - minD}, {minX, minS - minX}};
        for (int k = 0; k < 8; k++) pts[k][0] = oct[k][0], pts[k][1] = oct[k][1];
        n = 8;
    } else {
        float r[4][2] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
        for (int k = 0; k < 4; k++) pts[k][0] = r[k][0], pts[k][1] = r[k][1];
        n = 4;
    }
    for (int k = 0; k < n; k++) {
        o[k][0] = pts[k][0] / w;
        o[k][1] = pts[k][1] / h;
    }
    spriteOutlineCount[slot] = n;
}

// How a picture's edges are sampled. Clamped to the edge texel where the
// driver can (1.2 and later, or the edge clamp extension): software
// renderers sample that mode on their fast path, while plain clamping mixes
// in the border colour and is filtered the slow way. The two differ only in
// the outermost half texel of a picture, which for the sprites is
// transparent either way.
static GLint edgeWrap() {
    static GLint wrap = 0;
    if (wrap != 0) return wrap;
    wrap = GL_CLAMP;
    const char* version = (const char*)glGetString(GL_VERSION);
    int major = 0, minor = 0;
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || (major == 1 && minor >= 2)))
        wrap = GL_CLAMP_TO_EDGE;
    else if (hasGlExtension("GL_EXT_texture_edge_clamp") || hasGlExtension("GL_SGIS_texture_edge_clamp"))
        wrap = GL_CLAMP_TO_EDGE;
    if (!version) wrap = 0;  // no context yet: ask again next time
    return wrap ? wrap : GL_CLAMP;
}

// Uploads a decoded picture into the slot's texture and compiles the slot's
// display list: the picture upright on the square -1..1 at z = 0.
static bool glCreateTexture(int slot, const uint8_t* rgba, int w, int h) {
    if (slot < 0 || slot >= MAX_TEXTURES || !rgba || w <= 0 || h <= 0) return false;
    // The names are made at start-up; a slot filled before that gets its own.
    if (textureNames[slot] == 0) glGenTextures(1, &textureNames[slot]);
    glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
    textureUploads++;  // a kept picture of the backdrop may show the old one
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    GLint wrap = edgeWrap();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)textureFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)textureFilter);
    findSpriteOutline(slot, rgba, w, h);
    uint8_t opaque = 1;
    for (long i = 3; i < (long)w * h * 4 && opaque; i += 4) opaque = rgba[i] == 255;
    spriteOpaque[slot] = opaque;

    if (textureLists[slot] == 0) textureLists[slot] = glGenLists(1);
    glNewList(textureLists[slot], GL_COMPILE);
    glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glEnd();
    glEndList();
    return glGetError() == GL_NO_ERROR;
}

// Reads the whole window as packed RGB rows, bottom row first.
static bool glReadWindow(uint8_t* rgb, int w, int h) {
    glFlush();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return glGetError() == GL_NO_ERROR;
}

void installTextureFrontEnd() {
    seam.createTexture = glCreateTexture;
    readWindowPixels = glReadWindow;
}

void callTextureList(int slot) {
    if (slot < 0 || slot >= MAX_TEXTURES || textureLists[slot] == 0) return;
    glCallList(textureLists[slot]);
}

void bindTexture(int slot) {
    if (slot < 0 || slot >= MAX_TEXTURES) return;
    glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
}
