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

// Bringing the window back: withdraw it, then map it again a moment later.
// The toolkit only draws again once the X server reports the window visible,
// and a plain show of a window that stayed mapped (no window manager, or one
// that ignored the iconify request) never produces that report.
void onShowTimer(int) { glutShowWindow(); }
void showWindow() {
    glutHideWindow();
    glutTimerFunc(100, onShowTimer, 0);
}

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
