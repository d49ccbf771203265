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
