// The program's entry point: prepares the process, reads the settings, opens
// the window and hands control to the toolkit's main loop for good.
#include <GL/freeglut.h>

#include <cstdio>
#include <exception>

#include "core/app.h"
#include "core/frame.h"
#include "core/pool.h"
#include "core/seam.h"
#include "render/frontend.h"
#include "ui/settings.h"

int main(int argc, char** argv) {
    std::set_terminate(onTerminate);
    fillGlyphTables();
    setDefaultSettings();
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowPosition(10, 10);
    glutInitWindowSize(windowWidth, windowHeight);
    windowId = glutCreateWindow("TovarokglGAME");
    installFrontEnd();
    glutMainLoop();
    return 0;
}
