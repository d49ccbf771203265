#include <GL/gl.h>
#include "render/draw.h"
// not built yet: the texture module replaces this
unsigned int textureNames[512];
unsigned int textureLists[512];
void installTextureFrontEnd() {}
void callTextureList(int) {}
void bindTexture(int) {}
