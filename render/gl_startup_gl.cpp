// Graphics and sound start-up, and the reshape callback.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>

#include "content/levels.h"
#include "content/sound_al.h"
#include "core/app.h"
#include "core/pool.h"
#include "render/draw.h"
#include "render/gl_state.h"
#include "render/effects_buffer_draw.h"
#include "render/light_buffer_draw.h"

// The command line picks these without a GL header (core/app.h).
static_assert(TOV_GL_NEAREST == GL_NEAREST && TOV_GL_LINEAR == GL_LINEAR, "filter enums");
static_assert(TOV_GL_BLEND == GL_BLEND && TOV_GL_ALPHA_TEST == GL_ALPHA_TEST, "capability enums");

unsigned int playfieldTexture = 0;
unsigned int shadeRamp = 0;
float* outlineVertices = nullptr;
ActiveTextureProc activeTextureArb = nullptr, clientActiveTextureArb = nullptr;

// The light ramp of the cel-shaded models: dark, middle, then full light.
static const GLubyte kShadeRamp[16] = {120, 120, 150, 150, 150, 160, 160, 255,
                                       255, 255, 255, 255, 255, 255, 255, 255};

bool hasGlExtension(const char* name) {
    return extensionListHas((const char*)glGetString(GL_EXTENSIONS), name);
}

void startGraphicsAndSound() {
    // 1. - 2. the driver
    std::fprintf(stderr, "Setting up opengl.\n");
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* vendor = (const char*)glGetString(GL_VENDOR);
    std::printf("GL version: %.1f.\n", version ? std::atof(version) : 0.0);
    std::printf("Vendor: %s\n", vendor ? vendor : "");
    // 3. the model renderer needs multitexturing
    if (!hasGlExtension("GL_ARB_MULTI_TEXTURE")) {
        std::printf("No multitexture support!\n");
        shutdown(0);
    }
    // 4.
    activeTextureArb =
        (ActiveTextureProc)glXGetProcAddress((const GLubyte*)"glActiveTextureARB");
    clientActiveTextureArb =
        (ActiveTextureProc)glXGetProcAddress((const GLubyte*)"glClientActiveTextureARB");
    // the ground lights' small picture, where the driver has framebuffer objects
    startLightBuffer();
    // and the soft effects' one
    startEffectsBuffer();
    // 5. the outline vertex array
    outlineVertices = (float*)poolAlloc((size_t)OUTLINE_VERTEX_COUNT * OUTLINE_VERTEX_BYTES);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_DITHER);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glVertexPointer(3, GL_FLOAT, OUTLINE_VERTEX_BYTES, outlineVertices);
    // 6. depth testing only where a drawer picks another function
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    // 7. both buffers start black
    glClearColor(0, 0, 0, 1);
    for (int i = 0; i < 2; i++) {
        glClear(GL_COLOR_BUFFER_BIT);
        glutSwapBuffers();
    }
    // 8. the rest of the baseline
    glShadeModel(GL_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(spriteTransparency);
    glCullFace(GL_BACK);
    glAlphaFunc(GL_GREATER, 0);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_LINE_SMOOTH);
    // 9. sound
    startSoundOutput();
    // 10. every texture name the game will use
    glGenTextures(512, textureNames);
    glGenTextures(1, &playfieldTexture);
    glGenTextures(1, &shadeRamp);
    // 11. the shade ramp
    std::printf("Initialising data space for 1.\n");
    glBindTexture(GL_TEXTURE_1D, shadeRamp);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, (GLint)textureFilter);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, (GLint)textureFilter);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 16, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, kShadeRamp);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    // 12. the play field's storage; the terrain code fills it once a level is loaded
    glBindTexture(GL_TEXTURE_2D, playfieldTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)textureFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)textureFilter);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, levelPixels[0]);
}

void onReshape(int width, int height) {
    windowWidth = width;
    windowHeight = height;
    std::fprintf(stderr, "Setting GL window: %ix%i\n", width, height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 4.0 / 3.0, 0.1, 15.0);  // fixed 4/3, whatever the window's shape
    glMatrixMode(GL_MODELVIEW);
}
