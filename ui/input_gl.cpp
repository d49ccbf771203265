// The input's part of the front end: what the handlers ask of the window
// toolkit (full screen, iconify and show, the 40 ms resume of the pause key)
// and the one-second tick of the "open website" request.
#include <GL/freeglut.h>

#include "core/app.h"
#include "core/frame.h"
#include "render/draw.h"
#include "ui/input.h"
#include "ui/menus.h"

namespace {

void setFullScreen(int on) {
    if (on) {
        glutPositionWindow(0, 0);
        glutFullScreen();
    } else {
        windowWidth = 800;
        windowHeight = 600;
        glutReshapeWindow(windowWidth, windowHeight);
        glutPositionWindow(10, 10);
    }
}

void iconify() { glutIconifyWindow(); }
void showWindow() { glutShowWindow(); }

void onResumeTimer(int) { updateFrame(); }
void resumeAfterPause() { glutTimerFunc(40, onResumeTimer, 0); }

void onWebPageTimer(int) {
    tickOpenSiteRequest();
    glutTimerFunc(1000, onWebPageTimer, 0);
}

}  // namespace

void installInputFrontEnd() {
    inputFrontEnd.setFullScreen = setFullScreen;
    inputFrontEnd.iconify = iconify;
    inputFrontEnd.showWindow = showWindow;
    inputFrontEnd.resumeAfterPause = resumeAfterPause;
    glutTimerFunc(1000, onWebPageTimer, 0);
}
