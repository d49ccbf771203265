// Drawing of the server browser: the logo behind everything, the list panel
// with its rows and buttons on the right, the level picture, and the chat
// panel in the chat font on the left. Text positions are in half GUI units.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "content/levels.h"
#include "content/textures.h"
#include "core/app.h"
#include "match/player.h"
#include "net/master.h"
#include "net/net.h"
#include "render/draw.h"
#include "render/quads_draw.h"
#include "ui/browser.h"
#include "ui/input.h"

namespace {

// Draws a translucent grey rectangle and leaves texturing disabled.
void panel(float left, float bottom, float right, float top) {
    toPlane();
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.2f, 0.2f, 0.2f, 0.8f);
    plainRect(left, bottom, right, top);
}

bool mouseInside(float left, float bottom, float right, float top) {
    return mouseX > left && mouseX < right && mouseY > bottom && mouseY < top;
}

// A button face (or a picture) with its caption centred, tinted under the mouse.
void button(float left, float bottom, float right, float top, const char* caption, int slot, bool noBlend) {
    toPlane();
    if (noBlend) {
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }
    if (mouseInside(left, bottom, right, top)) glColor4f(0.5882353f, 1, 0.19607843f, 1);
    else glColor4f(1, 1, 1, 0.8f);
    glEnable(GL_TEXTURE_2D);
    bindTexture(slot);
    texturedRect(left, top, right, bottom);
    // Re-enables what was turned off for the picture, with spriteTransparency as the blend
    // capability.
    if (noBlend) {
        glEnable(spriteTransparency);
        glEnable(GL_ALPHA_TEST);
    }
    if (caption && caption[0]) {
        glColor4f(1, 1, 1, 1);
        int length = (int)std::strlen(caption);
        setTextCursor((left + right) / 4 + 0.03f - 0.03f * length, (top + bottom) / 4);
        drawText(caption, 0.06f);
    }
}

// Row r is drawn at half of 1.8 - 0.1r, the top of the band onRow tests. The "servers found" line
// takes the place of the row after the last one.
void drawList() {
    char text[128];
    int rows = browserRowCount();
    for (int r = 0; r < rows; r++) {
        float rgb[3];
        browserRowColour(r, rgb);
        browserRowText(r, text, sizeof text);
        glColor4f(rgb[0], rgb[1], rgb[2], 1);
        setTextCursor(0.6f, (1.8f - 0.1f * r) / 2);
        drawText(text, 0.03f);
    }
    // The selection is clamped each frame, after the rows have been drawn.
    clampSelectedRow();
    std::snprintf(text, sizeof text, "%i servers found", rows);
    glColor4f(1, 1, 1, 1);
    setTextCursor(0.6f, (1.8f - 0.1f * rows) / 2);
    drawText(text, 0.03f);
}

void drawChat() {
    panel(-2.6f, -1.9f, 1, 1.9f);
    int oldFont = currentFontSlot;
    currentFontSlot = SLOT_FONTCHAT;
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < CHAT_ROOM_LINES; i++) {
        const char* line = chatRoomLines[i];
        float rgb[3];
        chatLineColour(line, rgb);
        glColor4f(rgb[0], rgb[1], rgb[2], 1);
        // Eleven lines per GUI unit, in half units like the other text.
        float x = -1.275f, y = (1.8f - i / 11.0f) / 2;
        for (int k = 0; k < CHAT_ROOM_WIDTH && line[k]; k++) {
            unsigned char c = (unsigned char)line[k];
            // The colour marks are skipped without advancing x; characters below 28 are not drawn
            // but still take a place.
            if (c == '>' || c == '#') continue;  // the colour marks are not drawn
            if (c > 27) drawGlyph(x, y, c, 0.044f);
            x += 0.039f;
        }
    }
    glColor4f(1, 1, 1, 1);
    char input[128];
    std::snprintf(input, sizeof input, ">%s", roomInput);
    float x = -1.275f;
    // The input line is drawn unfiltered, so its leading '>' is drawn.
    for (int k = 0; k < CHAT_ROOM_WIDTH && input[k]; k++, x += 0.039f) drawGlyph(x, -0.9f, (unsigned char)input[k], 0.044f);
    // Restores the font the rest of the frame uses.
    currentFontSlot = oldFont;
}

}  // namespace

// Drawing order sets what overlaps what: the logo first, then panels, buttons and the level
// picture (only for a valid currentLevel), the list, the chat panel, and the players button over
// the chat panel.
void drawBrowser() {
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    toPlane();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    bindTexture(SLOT_LOGO);
    texturedRect(-3, 2.25f, 3, -2.25f);

    panel(1.1f, 0.2f, 2.6f, 1.9f);
    panel(1.1f, -1.9f, 2.6f, -0.5f);
    button(1.1f, -0.1f, 2.6f, 0.1f, "join", SLOT_BUTTON, false);
    button(1.1f, -0.4f, 2.6f, -0.2f, "refresh", SLOT_BUTTON, false);
    button(1.2f, -1.8f, 2.5f, -1.6f, hosting ? "stop host" : "host game", SLOT_BUTTON, false);
    if (currentLevel >= 0 && currentLevel < levelCount)
        button(1.2f, -1.5f, 2.5f, -0.6f, nullptr, levelImageSlot[currentLevel], true);

    drawList();
    drawChat();
    button(-2.5f, 1.6f, -1.5f, 1.8f, "players", SLOT_BUTTON, false);
    // Leaves texturing on with a white colour for whatever draws next.
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}
