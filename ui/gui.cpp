// Menu windows and buttons: hit tests, clicks, drags and the sliding panel.
#include "ui/gui.h"

#include <cstdio>

#include "content/textures.h"
#include "core/frame.h"
#include "ui/input.h"

// The window that receives clicks, drags and typed text. press() moves it to the window a button
// opens. onMouseMove moves it to a visible pickable window under the mouse, or to the toolbar.
GuiWindow* currentWindow = nullptr;
uint8_t startMenuOpen = 0;

// This is the default callback, so press() can call its callback without a null check.
void guiNothing() {}

// ---- GuiButton ---------------------------------------------------------------------

GuiButton::GuiButton()
    : enabled(1), callback(guiNothing), target(nullptr), textureSlot(SLOT_BUTTON), value(-1),
      noBlend(0), textSize(0.06f), left(0), top(0), right(0), bottom(0), posX(0), posY(0) {
    // An empty caption marks a button that init() has not set up yet. drawNotice relies on this.
    caption[0] = 0;
}

// Resets every field except posX and posY, so a reused button loses any texture, value, size or
// noBlend set earlier.
void GuiButton::init(float l, float t, float r, float b, const char* text, GuiCallback cb,
                     GuiWindow* win) {
    setCaption(text);
    left = l;
    top = t;
    right = r;
    bottom = b;
    callback = cb ? cb : guiNothing;
    target = win;
    enabled = 1;
    textureSlot = SLOT_BUTTON;
    noBlend = 0;
    textSize = 0.06f;
    value = -1;
}

void GuiButton::setCaption(const char* text) {
    // The text is cut to 179 characters and always ends in a terminator; a null text gives an
    // empty caption.
    std::snprintf(caption, sizeof caption, "%s", text ? text : "");
}

bool GuiButton::contains(float x, float y) const {
    float rx = x - posX, ry = y - posY;
    // y grows upward, so top is the larger edge. With left -0.5 and right 0.5 in a window at posX
    // 1, the button covers x from 0.5 to 1.5.
    return left < rx && rx < right && bottom < ry && ry < top;
}

void GuiButton::press() {
    // The callback runs first, so it still sees the previous currentWindow.
    callback();
    if (!target) return;
    target->visible = 1;
    currentWindow = target;
    // The new window grows out of this button: its shown rectangle starts on
    // the button's rectangle as seen from the target's position.
    float dx = target->posX - posX, dy = target->posY - posY;
    // For a button at posX 0 with left -0.5, and a target at posX 1: dx is 1, so shownLeft is
    // -1.5. Adding the target's posX gives -0.5, the button's own edge.
    target->setShownRect(left - dx, top - dy, right - dx, bottom - dy);
}

// ---- GuiWindow -----------------------------------------------------------------------

GuiWindow::GuiWindow()
    : buttonCount(0), targetLeft(0), targetTop(0), targetRight(0), targetBottom(0), visible(0),
      posX(0), posY(0), shownLeft(0), shownTop(0), shownRight(0), shownBottom(0),
      hovered(nullptr), selected(nullptr), fixed(0), backgroundSlot(SLOT_MENU_BG) {}

int GuiWindow::addButton(const GuiButton& b) {
    // When the window is full, the button is dropped and nothing changes.
    if (buttonCount >= GUI_MAX_BUTTONS) return -1;
    buttons[buttonCount] = b;
    return buttonCount++;
}

void GuiWindow::setRect(float l, float t, float r, float b) {
    targetLeft = l;
    targetTop = t;
    targetRight = r;
    targetBottom = b;
}

void GuiWindow::setShownRect(float l, float t, float r, float b) {
    shownLeft = l;
    shownTop = t;
    shownRight = r;
    shownBottom = b;
}

// Tests the target rectangle, not the shown one, so a window that is still growing takes clicks
// over its whole final area.
bool GuiWindow::contains(float x, float y) const {
    float rx = x - posX, ry = y - posY;
    return targetLeft < rx && rx < targetRight && targetBottom < ry && ry < targetTop;
}

int GuiWindow::click(float x, float y) {
    if (!visible) return -1;
    for (int i = 0; i < buttonCount; i++) {
        // Hit tests use the window's own position, whatever the last draw copied in.
        buttons[i].setPosition(posX, posY);
        if (buttons[i].contains(x, y)) {
            selected = &buttons[i];
            // The loop returns right after the press, so when buttons overlap only the first in
            // order is pressed.
            buttons[i].press();
            return i;
        }
    }
    return -1;
}

void GuiWindow::drag(float dx, float dy) {
    if (fixed || !visible) return;
    posX += dx;
    posY += dy;
    // The buttons jump with the mouse; the panel stays put and slides after them.
    shownLeft -= dx;
    shownRight -= dx;
    shownTop -= dy;
    shownBottom -= dy;
}

void GuiWindow::slide() {
    // With realFramesPerTick at 2, each edge moves 0.075 per frame.
    float step = (float)(0.15 / realFramesPerTick);
    float* shown[4] = {&shownTop, &shownBottom, &shownLeft, &shownRight};
    const float target[4] = {targetTop, targetBottom, targetLeft, targetRight};
    // Both tests run in one pass, so an edge that steps past its target is stepped back in the
    // same frame. Edges settle on their target or less than one step below it.
    for (int i = 0; i < 4; i++) {
        if (*shown[i] < target[i]) *shown[i] += step;
        if (*shown[i] > target[i]) *shown[i] -= step;
    }
}

void GuiWindow::placeButtons() {
    for (int i = 0; i < buttonCount; i++) {
        buttons[i].setPosition(posX, posY);
        // The loop keeps going after a hit, so when buttons overlap the last one under the mouse
        // becomes hovered.
        if (buttons[i].contains(mouseX, mouseY)) hovered = &buttons[i];
    }
}
