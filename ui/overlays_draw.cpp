// Everything drawn over any screen after the play field, each under its own
// condition, in this order: the menu, the status message, the match result,
// the waiting-for-an-opponent lines, the select screen, the chat lines, the
// loading notice, the pause notice, the mouse pointer and the loading bar.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "render/draw.h"
#include "render/quads_draw.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/select.h"

namespace {

// The cursor position is in plane coordinates, and size is the glyph size.
void textAt(float x, float y, const char* text, float size) {
    setTextCursor(x, y);
    drawText(text, size);
}

void drawMenuBackground() {
    // The menu screen replaces whatever the play field drew, clearing colour, stencil and depth.
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    toPlane();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    bindTexture(SLOT_LOGO);
    // The logo covers the whole plane, -3 to 3 across and 2.25 to -2.25 down, the same extent as
    // the winner's banner.
    texturedRect(-3, 2.25f, 3, -2.25f);
    drawGuiLayer();
    char version[80];
    // buildNumber is split at the thousands without zero padding; for example, 1234 gives "1.234"
    // and 1005 gives "1.5".
    std::snprintf(version, sizeof version, "TOV %s version %i.%i", TOV_PLATFORM, buildNumber / 1000,
                  buildNumber % 1000);
    glColor4f(1, 1, 1, 1);
    textAt(-1.35f, -1, version, 0.04f);
}

void drawStatusMessage() {
    if (messageTime <= 0 || !messageLine) return;
    glDisable(GL_TEXTURE_2D);
    // The message fades as messageTime falls below 50; for example, 25 gives alpha 0.5.
    glColor4f(0, 1, 0, messageTime / 50.0f);
    textAt(-1.35f, 1, messageLine, 0.04f);
    glColor4f(1, 1, 1, 1);
}

void drawMatchResult() {
    bool capture = gameMode == 1;
    float v1 = capture ? players[1].holdTime : (float)players[1].kills;
    float v2 = capture ? players[2].holdTime : (float)players[2].kills;
    // Capture mode compares hold times, other modes compare kills; equal values give winner 0, a
    // draw shown without a banner.
    int winner = v1 > v2 ? 1 : v1 < v2 ? 2 : 0;
    char line[240];
    if (winner) {
        // The banner: the winner's colour washed over the whole view.
        const float* c = players[winner].playerColour;
        toPlane();
        glDisable(GL_TEXTURE_2D);
        glColor4f(c[0], c[1], c[2], 0.5f);
        glBegin(GL_QUADS);
        glVertex2f(-3, -2.25f);
        glVertex2f(3, -2.25f);
        glVertex2f(3, 2.25f);
        glVertex2f(-3, 2.25f);
        glEnd();
        std::snprintf(line, sizeof line, "%s has won the match!",
                      players[winner].name ? players[winner].name : "");
    } else {
        std::snprintf(line, sizeof line, "the match is a draw!");
    }
    // drawCentredLine draws on the row set in lineNumber: the result goes on row -5 and the two
    // players' lines on rows -3 and -2.
    lineNumber = -5;
    drawCentredLine(line);
    for (int i = 1; i <= 2; i++) {
        const char* name = players[i].name ? players[i].name : "";
        if (capture) std::snprintf(line, sizeof line, "%s's time %i", name, (int)players[i].holdTime);
        else std::snprintf(line, sizeof line, "%s's kills %i", name, players[i].kills);
        lineNumber = i == 1 ? -3 : -2;
        drawCentredLine(line);
    }
}

void drawWaitingForOpponent() {
    lineNumber = -18;
    drawCentredLine("W8ING FOR FRAGGMEAT");
    lineNumber = -17;
    drawCentredLine("ESCAPE TO CANCEL");
}

void drawChatEntry() {
    char line[120];
    std::snprintf(line, sizeof line, "say:%s", chatInput);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 0, 1);
    textAt(-1.35f, 0.95f, line, 0.04f);
    glColor4f(1, 1, 1, 1);
}

void drawChatHistory() {
    // The chat-line source may be unset; the three lines are drawn 0.04 apart upward from -0.6,
    // and null lines are skipped.
    if (!inputNet.chatLine) return;
    glColor4f(1, 1, 0, 1);
    for (int i = 0; i < 3; i++) {
        const char* line = inputNet.chatLine(i);
        if (line) textAt(-1.35f, i * 0.04f - 0.6f, line, 0.03f);
    }
    glColor4f(1, 1, 1, 1);
}

void drawMousePointer() {
    toPlane();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 0.8f);
    bindTexture(SLOT_MOUSE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(mouseX - 0.3f, mouseY - 0.3f);
    glTexCoord2f(1, 0);
    glVertex2f(mouseX + 0.3f, mouseY - 0.3f);
    glTexCoord2f(1, 1);
    glVertex2f(mouseX + 0.3f, mouseY + 0.3f);
    glTexCoord2f(0, 1);
    glVertex2f(mouseX - 0.3f, mouseY + 0.3f);
    glEnd();
    glColor4f(1, 1, 1, 1);
}

void drawLoadingBar() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LINE_SMOOTH);
    toPlane();
    // Progress is clamped to 0 to 1, and the white line runs from -1 to 2 * progress - 1; for
    // example, 0.25 ends at -0.5.
    float progress = loadingProgress < 0 ? 0 : loadingProgress > 1 ? 1 : loadingProgress;
    glLineWidth(10);
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    glBegin(GL_LINES);
    glVertex2f(-1.1f, -1);
    glVertex2f(1.1f, -1);
    glEnd();
    glLineWidth(6);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_LINES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINES);
    glVertex2f(-1, -1);
    glVertex2f(2 * progress - 1, -1);
    glEnd();
    glLineWidth(1);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

void drawOverlays() {
    // A nonzero paused means the menu screen is up.
    bool menuOpen = paused != 0;
    // During first-run loading the menu background is skipped, so the loading bar is drawn without
    // it.
    if (menuOpen && !firstRunLoading) drawMenuBackground();
    if (!menuOpen) drawStatusMessage();
    if (matchOver && !menuOpen) drawMatchResult();
    if (hosting) drawWaitingForOpponent();
    if (selectingCharacters) drawCharacterSelect();
    if (browserOpen && !loadingScreenActive) drawBrowser();
    if (chatTyping) drawChatEntry();
    if (netActive && netConnected) drawChatHistory();
    if (loadingScreenActive) drawNotice(noticeText, noticeValue);
    if (!gameRunning && !menuOpen) drawNotice("pause", 0);
    // The pointer is drawn after everything except the loading bar, so it lies over the menu and
    // the browser.
    if (browserOpen || menuOpen) drawMousePointer();
    if (firstRunLoading) drawLoadingBar();
    // The colour is reset to white so the next drawing starts untinted.
    glColor4f(1, 1, 1, 1);
}
