// The soft effects gathered in a picture of half the window's resolution and
// laid over the window (see render/effects_buffer_draw.h).
#include "render/effects_buffer_draw.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include "render/small_picture_draw.h"

namespace {

typedef void (*BlendFuncSeparateProc)(GLenum, GLenum, GLenum, GLenum);
BlendFuncSeparateProc blendFuncSeparate = nullptr;

// Half the window's width and height; tiles of 32 window pixels at least.
SmallPicture effects = {EFFECTS_SCALE, 32};
bool broken = false;  // the driver refused the buffer: effects go straight
GLboolean colourMask[4];

}  // namespace

bool gatherEffectsSmall = true;
bool gatheringEffects = false;

void startEffectsBuffer() {
    // Laid with the alpha test: the picture starts clear and black, and the
    // gathering's blending (its alpha adding up the coverage) leaves a
    // pixel's colour black while its alpha stays 0, so its clear pixels
    // would add nothing ("one" for its colours).
    effects.layDropsClear = true;
    blendFuncSeparate = (BlendFuncSeparateProc)glXGetProcAddress((const GLubyte*)"glBlendFuncSeparate");
    if (!blendFuncSeparate)
        blendFuncSeparate = (BlendFuncSeparateProc)glXGetProcAddress((const GLubyte*)"glBlendFuncSeparateEXT");
}

bool beginEffectsBuffer() {
    if (!gatherEffectsSmall || !smallPicturesUsable() || !blendFuncSeparate || broken || !glIsEnabled(GL_BLEND))
        return false;
    if (!makeSmallPicture(effects)) {
        broken = true;
        return false;
    }
    startCoveringSmallPicture(effects);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    drawIntoSmallPicture(&effects);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    // colours blend as always; the alpha keeps how much of the window is covered
    blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gatheringEffects = true;
    return true;
}

// reaching behind the eye: the whole window
void coverEffectsBox(float x0, float y0, float x1, float y1) { coverSmallPictureBox(effects, x0, y0, x1, y1, true); }

void endEffectsBuffer() {
    gatheringEffects = false;
    drawIntoSmallPicture(nullptr);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!effects.anyCovered) return;
    bool texturing = glIsEnabled(GL_TEXTURE_2D);
    laySmallPicture(effects, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!texturing) glDisable(GL_TEXTURE_2D);
}
