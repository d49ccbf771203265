// drawFrame: the display callback; updates the game, then draws one frame.
#include <GL/freeglut.h>

#include "core/frame.h"
#include "render/draw.h"
#include "render/frontend.h"

void drawFrame() {
    displayFrameCount++;
    if (!frameUpdating) updateFrame();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawOverlays();
    glutSwapBuffers();
}
