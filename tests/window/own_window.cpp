/*
 * Starts one Xvfb and one GLUT window on the first call. It then gives the window the game's
 * texture front end and baseline GL state. A static object's destructor stops that Xvfb when the
 * process ends.
 */
#include "tests/window/own_window.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <string>

#include "render/draw.h"
#include "render/gl_state.h"
#include "tests/support/game_process.h"

namespace {

GameRun* xserver = nullptr;
int openWidth = 0, openHeight = 0;

struct CloseAtExit {
    ~CloseAtExit() {
        if (xserver) stopGame(*xserver);
    }
} closeAtExit;

}  // namespace

bool openOwnWindow(int width, int height, int displayFrom, int displayTo, const char* title) {
    static int state = 0;  // 0 not tried, 1 open, -1 failed
    // The state is set to -1 before any step, so a failure anywhere makes every later call return
    // false. After a success, only the same size returns true.
    if (state) return state > 0 && width == openWidth && height == openHeight;
    state = -1;
    xserver = new GameRun;
    if (!startXvfb(*xserver, displayFrom, displayTo)) return false;
    std::string display = ":" + std::to_string(xserver->display);
    setenv("DISPLAY", display.c_str(), 1);
    int argc = 1;
    char name[] = "tov_window_tests";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowSize(width, height);
    glutCreateWindow(title);
    installTextureFrontEnd();
    startGraphicsAndSound();  // the baseline state every drawer starts from
    onReshape(width, height);
    openWidth = width;
    openHeight = height;
    state = 1;
    return true;
}
