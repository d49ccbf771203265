// The ground lights gathered in a small picture and stretched over the window
// (see render/light_buffer_draw.h).
#include "render/light_buffer_draw.h"

#include <GL/gl.h>

#include "render/backdrop_draw.h"
#include "render/small_picture_draw.h"

namespace {

// A quarter of the window's width and height; tiles of 16 window pixels at least.
SmallPicture lights = {4, 16};
bool broken = false;  // the driver refused the buffer: lights go straight

}  // namespace

bool gatherLightsSmall = true;

void startLightBuffer() { startSmallPictures(); }

bool beginLightBuffer() {
    if (!gatherLightsSmall || !smallPicturesUsable() || broken || !glIsEnabled(GL_BLEND)) return false;
    if (!makeSmallPicture(lights)) {
        broken = true;
        return false;
    }
    startCoveringSmallPicture(lights);
    drawIntoSmallPicture(&lights);
    glDisable(GL_STENCIL_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    return true;
}

void coverLightBox(float x0, float y0, float x1, float y1) { coverSmallPictureBox(lights, x0, y0, x1, y1, false); }

void endLightBuffer() {
    drawIntoSmallPicture(nullptr);
    glEnable(GL_STENCIL_TEST);
    if (!lights.anyCovered) return;
    layFieldMarks(&lights);  // the kept field's marks, where the lights will be laid
    laySmallPicture(lights, GL_ONE, GL_ONE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}
