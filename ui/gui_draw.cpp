// Drawing of the menu windows and buttons, the notice panel and centred lines.
// Everything lies on the GUI plane at depth -5; text positions are in half
// GUI units (the glyph routine places them twice).
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/frame.h"
#include "net/net.h"
#include "render/draw.h"
#include "render/quads_draw.h"
#include "render/gl_state.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/menus.h"
#include "ui/replays.h"
#include "ui/select.h"

// ---- buttons and windows -------------------------------------------------------------------

void GuiButton::draw() {
    toPlane();
    // Blending and alpha testing are off only for this button's quad; the lines after the quad
    // turn them back on.
    if (noBlend) {
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }
    // The hover colour is decided by the same strict hit test that click() uses.
    if (contains(mouseX, mouseY)) glColor4f(0.5882353f, 1, 0.19607843f, 1);
    else glColor4f(1, 1, 1, 0.8f);
    glEnable(GL_TEXTURE_2D);
    bindTexture(textureSlot);
    texturedRect(left + posX, top + posY, right + posX, bottom + posY);
    if (noBlend) {
        glEnable(spriteTransparency);
        glEnable(GL_ALPHA_TEST);
    }
    // enabled only changes the caption colour here; click() does not test it.
    if (enabled) glColor4f(1, 1, 1, 1);
    else glColor4f(0.1f, 0.1f, 0.1f, 1);
    int length = (int)std::strlen(caption);
    // Text positions are in half GUI units, so the centre is halved. The start is that centre
    // minus textSize/2 for each character after the first. For "ok" centred at 0 with size 0.06,
    // the text starts at 0.03 - 0.06 = -0.03.
    setTextCursor(((left + right) / 2 + posX) / 2 + textSize / 2 - textSize / 2 * length,
                  ((top + bottom) / 2 + posY) / 2);
    drawText(caption, textSize);
    // The colour is reset so that later drawing is not tinted.
    glColor4f(1, 1, 1, 1);
}

void GuiWindow::draw(int highlighted) {
    if (!visible) return;
    toPlane();
    glEnable(GL_TEXTURE_2D);
    // The highlighted panel is brighter and also less transparent, because alpha takes the same
    // value.
    float c = highlighted ? 0.8f : 0.6f;
    glColor4f(c, c, c, c);
    bindTexture(backgroundSlot);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(shownLeft + posX, shownBottom + posY);
    glTexCoord2f(1, 0);
    glVertex2f(shownRight + posX, shownBottom + posY);
    glTexCoord2f(1, 1);
    glVertex2f(shownRight + posX, shownTop + posY);
    glTexCoord2f(0, 1);
    glVertex2f(shownLeft + posX, shownTop + posY);
    glEnd();
    // The slide and the hover update advance once per draw, and only while the window is visible.
    slide();
    placeButtons();
    // Buttons are drawn after placeButtons, so they use the window's current position.
    for (int i = 0; i < buttonCount; i++) buttons[i].draw();
    glEnable(GL_TEXTURE_2D);
}

void drawGuiLayer() {
    if (!guiVisible || browserOpen || !menusBuilt) return;
    GuiWindow* const others[7] = {&gameWindow, &optionsWindow, &internetWindow,
                                  &hostWindow, &joinWindow,    &keysWindow, &replaysWindow};
    // The current window is left out here and drawn afterwards, highlighted, so it lies over the
    // other windows.
    for (GuiWindow* w : others)
        if (w != currentWindow) w->draw(0);
    // The main menu and the toolbar are excluded because they are always drawn last, with the
    // toolbar on top.
    if (currentWindow && currentWindow != &mainMenuWindow && currentWindow != &toolbarWindow)
        currentWindow->draw(1);
    if (showStartMenu()) mainMenuWindow.draw(1);
    toolbarWindow.draw(0);
}

// ---- text lines and the notice panel --------------------------------------------------------

void drawCentredLine(const char* text) {
    char line[200];
    // A space is put in front of the text, and the length counts it.
    std::snprintf(line, sizeof line, " %s", text ? text : "");
    int length = (int)std::strlen(line);
    if (awaitingKey) glColor4f(1, 0, 0, 1);
    else glColor4f(1, 1, 1, 1);
    // Each line is centred on x 0 and sits 0.06 below the one before it: lineNumber 2 gives y
    // -0.47.
    setTextCursor(-(length / 2.0f) * 0.06f, -0.35f - lineNumber * 0.06f);
    drawText(line, 0.06f);
    glColor4f(1, 1, 1, 1);
}

void drawNotice(const char* text, int value) {
    // The next left click only brings the windows back (see onMouseButton).
    guiVisible = 0;  // the windows hide while a notice shows
    if (firstRunLoading) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    toPlane();
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 0.5f);
    plainRect(-3, -0.7f, 3, 0.4f);
    lineNumber = 0;
    if (value == 1) {
        // The button is static and is set up once, detected by its empty caption; its position is
        // set again on every call.
        static GuiButton okButton;
        if (okButton.caption[0] == 0) okButton.init(-0.5f, 0.1f, 0.5f, -0.1f, "ok", guiNothing, nullptr);
        okButton.setPosition(0, -0.4f);
        okButton.draw();
    }
    char line[101];
    // The notice is cut to 100 characters.
    std::snprintf(line, sizeof line, "%s", text ? text : "");
    int length = (int)std::strlen(line);
    glColor4f(1, 1, 1, 1);
    setTextCursor(-(length / 2.0f) * 0.08f, 0);
    drawText(line, 0.08f);
    glEnable(GL_TEXTURE_2D);
}
