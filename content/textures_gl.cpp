// The texture slots on the OpenGL side: the texture names, the upload of
// decoded pictures with their display lists, and the window read-back for
// screenshots.
#include <GL/gl.h>

#include "content/textures.h"
#include "core/seam.h"
#include "render/draw.h"
#include "render/gl_state.h"

unsigned int textureNames[512];
unsigned int textureLists[512];

// Uploads a decoded picture into the slot's texture and compiles the slot's
// display list: the picture upright on the square -1..1 at z = 0.
static bool glCreateTexture(int slot, const uint8_t* rgba, int w, int h) {
    if (slot < 0 || slot >= MAX_TEXTURES || !rgba || w <= 0 || h <= 0) return false;
    // The names are made at start-up; a slot filled before that gets its own.
    if (textureNames[slot] == 0) glGenTextures(1, &textureNames[slot]);
    glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)textureFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)textureFilter);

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
