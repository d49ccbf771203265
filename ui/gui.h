// Menu windows and buttons: a GuiWindow is a movable textured panel holding a
// fixed list of GuiButtons. Everything is laid out in GUI units on the plane at
// depth -5: x from -2.75 to 2.75, y from -2.1 (bottom) to 2.1 (top).
//
// The logic (hit tests, clicks, drags, the sliding shown rectangle, hover)
// lives here in the game library; ui/gui_draw.cpp draws it.
#pragma once
#include <cstdint>

class GuiWindow;
typedef void (*GuiCallback)();

enum {
    GUI_CAPTION_SIZE = 180,
    GUI_MAX_BUTTONS = 12,   // the largest menu has nine
    GUI_VALUE_NICK = 22,    // the "nick:" button takes typed text
    GUI_VALUE_ADDRESS = 23  // the "ip:" button takes typed text
};

// Does nothing; for buttons whose only job is to open a window or take text.
void guiNothing();

class GuiButton {
public:
    GuiButton();
    void init(float left, float top, float right, float bottom, const char* caption,
              GuiCallback callback, GuiWindow* target);
    void setTexture(int slot) { textureSlot = slot; }
    void setValue(int v) { value = v; }
    void setEnabled(int flag) { enabled = flag ? 1 : 0; }
    void setTextSize(float size) { textSize = size; }
    void setCaption(const char* text);
    void setPosition(float x, float y) {
        posX = x;
        posY = y;
    }
    // Strictly inside on all four sides: a point on an edge is outside.
    bool contains(float x, float y) const;
    // Runs the callback, then opens the target window out of this button.
    void press();
    void draw();  // ui/gui_draw.cpp

    char caption[GUI_CAPTION_SIZE];
    uint8_t enabled;
    GuiCallback callback;
    GuiWindow* target;
    int32_t textureSlot;
    int32_t value;  // GUI_VALUE_NICK, GUI_VALUE_ADDRESS or -1
    uint8_t noBlend;
    float textSize;                  // glyph size of the caption (half GUI units), 0.06
    float left, top, right, bottom;  // relative to the owning window's position
    float posX, posY;                // the owning window's position
};

class GuiWindow {
public:
    GuiWindow();
    // Appends a copy; returns its index, or -1 when the window is full.
    int addButton(const GuiButton& b);
    GuiButton& button(int i) { return buttons[i]; }
    void setRect(float left, float top, float right, float bottom);
    void setPosition(float x, float y) {
        posX = x;
        posY = y;
    }
    void setShownRect(float left, float top, float right, float bottom);
    bool contains(float x, float y) const;
    // Presses the first button under the point; its index or -1.
    int click(float x, float y);
    void drag(float dx, float dy);
    // One frame of the shown rectangle sliding toward the target rectangle, at
    // 3 GUI units per second of real time.
    void slide();
    // Copies the window position into every button and notes the one under the
    // mouse as `hovered` (which is kept when the mouse leaves).
    void placeButtons();
    void draw(int highlighted);  // ui/gui_draw.cpp

    GuiButton buttons[GUI_MAX_BUTTONS];
    int32_t buttonCount;
    float targetLeft, targetTop, targetRight, targetBottom;
    uint8_t visible;
    float posX, posY;
    float shownLeft, shownTop, shownRight, shownBottom;
    GuiButton* hovered;
    GuiButton* selected;
    uint8_t fixed;
    int32_t backgroundSlot;
};

// ---- the GUI state ------------------------------------------------------------------
extern GuiWindow* currentWindow;  // the window under the mouse; the toolbar once built
extern uint8_t startMenuOpen;     // the main menu drops down from the toolbar

// Draws every menu window in its order (ui/gui_draw.cpp).
void drawGuiLayer();
