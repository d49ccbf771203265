// The games found on the local network in the "join net" window.
#include "ui/lan_rows.h"

#include <cstdio>

#include "core/app.h"
#include "net/lan.h"
#include "net/net.h"
#include "ui/browser.h"
#include "ui/gui.h"
#include "ui/menus.h"

namespace {

// The join window's size without rows, and with them: as wide as the plane
// allows, so that a row's name, level, build and ping fit on one line.
constexpr float JOIN_LEFT = -1.2f, JOIN_RIGHT = 1.2f, JOIN_BOTTOM = 1.0f;
constexpr float WIDE_LEFT = -2.2f, WIDE_RIGHT = 2.2f;
constexpr float ROW_LEFT = -2.1f, ROW_RIGHT = 2.1f;
constexpr float FIRST_ROW_TOP = 0.95f, ROW_HEIGHT = 0.2f;
// The plane's edges the window stays inside (the toolbar stays above it).
constexpr float PLANE_LEFT = -2.75f, PLANE_RIGHT = 2.75f, PLANE_BOTTOM = -2.05f;

bool searchWanted() {
    if (netActive && netConnected) return false;  // a running match asks nobody
    return (menusBuilt && joinWindow.visible) || browserOpen;
}

}  // namespace

void lanRowCaption(int game, char* out, int size) {
    if (game < 0 || game >= lanGameCount) {
        if (size > 0) out[0] = 0;
        return;
    }
    const LanGame& g = lanGames[game];
    std::snprintf(out, size, "%.12s  level %i  build %i  ping %i", g.name, g.levelNumber, g.build, g.ping);
}

void refreshJoinRows() {
    if (!menusBuilt) return;
    GuiWindow& w = joinWindow;
    int rows = lanGameCount < LAN_MAX_GAMES ? lanGameCount : LAN_MAX_GAMES;
    if (rows > GUI_MAX_BUTTONS - JOIN_FIRST_ROW) rows = GUI_MAX_BUTTONS - JOIN_FIRST_ROW;
    for (int i = 0; i < rows; i++) {
        GuiButton& b = w.buttons[JOIN_FIRST_ROW + i];
        char caption[GUI_CAPTION_SIZE];
        lanRowCaption(i, caption, sizeof caption);
        float top = FIRST_ROW_TOP - JOIN_ROW_PITCH * i;
        if (b.callback != menuJoinLanRow || b.top != top) {
            b.init(ROW_LEFT, top, ROW_RIGHT, top - ROW_HEIGHT, caption, menuJoinLanRow, nullptr);
            b.setTextSize(JOIN_ROW_TEXT);
            b.setPosition(w.posX, w.posY);
        } else {
            b.setCaption(caption);
        }
        b.setEnabled(lanGames[i].build == buildNumber);  // another build: greyed
    }
    // a row that went away takes the pointers to it along
    for (int i = JOIN_FIRST_ROW + rows; i < w.buttonCount; i++) {
        if (w.hovered == &w.buttons[i]) w.hovered = nullptr;
        if (w.selected == &w.buttons[i]) w.selected = nullptr;
    }
    w.buttonCount = JOIN_FIRST_ROW + rows;
    if (rows == 0) {
        w.setRect(JOIN_LEFT, 2, JOIN_RIGHT, JOIN_BOTTOM);
        return;
    }
    float bottom = FIRST_ROW_TOP - JOIN_ROW_PITCH * rows;
    w.setRect(WIDE_LEFT, 2, WIDE_RIGHT, bottom);
    // grown, the window stays on the plane
    if (w.posY + bottom < PLANE_BOTTOM) w.posY = PLANE_BOTTOM - bottom;
    if (w.posX + WIDE_LEFT < PLANE_LEFT) w.posX = PLANE_LEFT - WIDE_LEFT;
    if (w.posX + WIDE_RIGHT > PLANE_RIGHT) w.posX = PLANE_RIGHT - WIDE_RIGHT;
}

void updateLanSearch() {
    if (!searchWanted()) {
        if (lanSocket >= 0) lanSearchStop();
    } else if (lanSocket < 0) {
        lanSearchStart();
    } else {
        lanSearchStep();
    }
    if (menusBuilt && (joinWindow.buttonCount > JOIN_FIRST_ROW || lanGameCount > 0)) refreshJoinRows();
}

void menuJoinLanRow() {
    GuiButton* b = joinWindow.selected;
    int game = b ? (int)(b - &joinWindow.buttons[JOIN_FIRST_ROW]) : -1;
    if (game < 0 || game >= lanGameCount) return;
    const LanGame& g = lanGames[game];
    if (connectAddress) {
        std::snprintf(connectAddress, 180, "%s", g.address);
        char caption[GUI_CAPTION_SIZE];
        std::snprintf(caption, sizeof caption, "ip:%s", connectAddress);
        joinWindow.buttons[0].setCaption(caption);
    }
    joinListedGame(g.build, g.levelChecksum, g.address);
}
