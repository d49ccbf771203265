#include <GL/freeglut.h>

#include "core/frame.h"
#include "core/seam.h"
#include "render/frontend.h"

void drawFrame() {
    displayFrameCount++;
    if (!frameUpdating) updateFrame();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glutSwapBuffers();
}

static void onIdle() { glutPostRedisplay(); }

void installFrontEnd() {
    seam.drawFrame = drawFrame;
    glutDisplayFunc(drawFrame);
    glutIdleFunc(onIdle);
}
