// The window and its callbacks; fills the seam with the real front end.
#include <GL/freeglut.h>

#include "core/frame.h"
#include "core/seam.h"
#include "render/draw.h"
#include "render/frontend.h"

static void onIdle() { glutPostRedisplay(); }

void installFrontEnd() {
    seam.drawFrame = drawFrame;
    installTextureFrontEnd();
    installTerrainFrontEnd();
    installSoundFrontEnd();
    glutDisplayFunc(drawFrame);
    glutIdleFunc(onIdle);
}

// ---- shared OpenGL state (filled by startGraphicsAndSound) ----------------------
#include "render/gl_state.h"
unsigned int playfieldTexture = 0;
unsigned int shadeRamp = 0;
float* outlineVertices = nullptr;
unsigned int textureFilter = GL_LINEAR;
unsigned int spriteTransparency = GL_BLEND;
int soundOutput = 1;
ActiveTextureProc activeTextureArb = nullptr, clientActiveTextureArb = nullptr;
void startGraphicsAndSound() {}   // not built yet
bool hasGlExtension(const char*) { return true; }
void onReshape(int, int) {}
const char* soundErrorText(int) { return "Unknown error"; }
