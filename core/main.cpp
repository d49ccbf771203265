// The program's entry point: prepares the process, reads the settings, opens
// the window and hands control to the toolkit's main loop for good. Nothing
// heavy is loaded here: the first frame loads the content (core/frame.cpp),
// so the window shows at once.
#include <GL/freeglut.h>

#include <cstdio>

#include "core/app.h"
#include "core/frame.h"
#include "replay/replay.h"
#include "render/draw.h"
#include "render/frontend.h"
#include "render/gl_state.h"
#include "ui/pads.h"

int main(int argc, char** argv) {
    // The console is the game's log: one line at a time, even into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Terminate handler, build number, version file, banner, add-ons, pool
    // buffers, glyph tables, settings files and the command-line option. The
    // toolkit starts only after that, so "--help", "--pack", "--exit" and a
    // missing settings file end the program without needing a display.
    startUpBeforeWindow(argc, argv);
    // Every local match is recorded into replays/ (replay/replay.h).
    replayAutoRecord = 1;

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    buildFigureShapes();
    // Game pads come through SDL (only its pad subsystems; the window stays
    // the toolkit's). With --debug this prints pad 1's number of buttons.
    startPads();

    glutInitWindowPosition(10, 10);
    windowWidth = 800;
    windowHeight = 600;
    glutInitWindowSize(windowWidth, windowHeight);
    windowId = glutCreateWindow("TovarokglGAME");

    registerCallbacks();
    installFrontEnd();
    glutSetWindow(windowId);
    startGraphicsAndSound();

    // One press and one release per held key, without switching auto-repeat
    // off for the whole X server (it would stay off if the game died).
    glutIgnoreKeyRepeat(1);
    glutSetCursor(GLUT_CURSOR_NONE);
    glPointSize(2.0f);
    glutFullScreen();

    glutMainLoop();
    return 0;
}
