// The window's callbacks and the front end's side of the seam.
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>

#include "core/app.h"
#include "core/frame.h"
#include "core/pool.h"
#include "core/seam.h"
#include "render/draw.h"
#include "render/frontend.h"
#include "render/gl_state.h"
#include "ui/input.h"

namespace {

// The frame loop runs as fast as frames are drawn: every idle moment asks
// for the next one.
void onIdle() { glutPostRedisplay(); }

void onStartTimer(int) {}

void onStatsTick(int value) {
    onStatsTimer(value);
    glutTimerFunc(1000, onStatsTick, 2);
}

// With TOV_MARK_FIRST_FRAME set, the first picture on screen (usually the
// first loading screen) is announced on the error stream, so the start-up
// time can be measured from outside (bench/frame_bench.cpp).
bool markFirstFrame = false;
void drawFrameMarked() {
    drawFrame();
    if (markFirstFrame) {
        markFirstFrame = false;
        std::fprintf(stderr, "first frame drawn\n");
    }
}

// Escape during a blocking transfer: the window's events are handled with
// the keys and clicks caught here, so the game behind the notice does not
// act on them (it acts on key releases too, so those are caught as well).
bool escapeSeen = false;
void catchKey(unsigned char key, int, int) {
    if (key == 27) escapeSeen = true;
}
void catchKeyUp(unsigned char, int, int) {}
void catchSpecial(int, int, int) {}
void catchClick(int, int, int, int) {}
bool pollEscape() {
    if (windowId <= 0) return false;
    escapeSeen = false;
    glutKeyboardFunc(catchKey);
    glutKeyboardUpFunc(catchKeyUp);
    glutSpecialFunc(catchSpecial);
    glutSpecialUpFunc(catchSpecial);
    glutMouseFunc(catchClick);
    glutMainLoopEvent();
    glutKeyboardFunc(onKeyDown);
    glutKeyboardUpFunc(onKeyUp);
    glutSpecialFunc(onSpecialDown);
    glutSpecialUpFunc(onSpecialUp);
    glutMouseFunc(onMouseButton);
    return escapeSeen;
}

void destroyWindow() {
    if (windowId > 0) glutDestroyWindow(windowId);
}

void releaseGraphics() {
    // After the window is gone there is no context left to delete in: the
    // driver has already released everything with it.
    if (!glXGetCurrentContext()) return;
    glDeleteTextures(512, textureNames);
    glDeleteTextures(1, &playfieldTexture);
    glDeleteTextures(1, &shadeRamp);
}

}  // namespace

void installFrontEnd() {
    seam.clock = seamMonotonicClock;
    markFirstFrame = std::getenv("TOV_MARK_FIRST_FRAME") != nullptr;
    seam.drawFrame = drawFrameMarked;
    seam.escapePressed = pollEscape;
    installTextureFrontEnd();
    installTerrainFrontEnd();
    installSoundFrontEnd();
    installInputFrontEnd();  // full screen, iconify, the pause resume, the web-page tick
    shutdownDestroyWindow = destroyWindow;
    shutdownReleaseGraphics = releaseGraphics;
}

void registerCallbacks() {
    glutSpecialFunc(onSpecialDown);
    glutSpecialUpFunc(onSpecialUp);
    glutKeyboardFunc(onKeyDown);
    glutKeyboardUpFunc(onKeyUp);
    glutPassiveMotionFunc(onMouseMove);
    glutMotionFunc(onMouseDrag);
    glutMouseFunc(onMouseButton);
    glutReshapeFunc(onReshape);
    glutDisplayFunc(drawFrameMarked);
    glutIdleFunc(onIdle);
    glutTimerFunc(3000, onStartTimer, 3);
    glutTimerFunc(1000, onStatsTick, 2);
}
