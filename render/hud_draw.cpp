// The bitmap font and the heads-up display drawn over the play field.
//
// Text sits on the plane at depth -5 with an identity model-view; a text
// position (x, y) in half units shows at (2x, 2y) in overlay units, because
// the glyph routine adds it once in the translation and once in the vertices.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "net/sync.h"
#include "render/draw.h"
#include "render/quads_draw.h"
#include "render/gl_state.h"
#include "render/hud_text.h"
#include "ui/select.h"

void setTextCursor(float x, float y) {
    textX = x;
    textY = y;
}

// Inside a run of glyphs (the HUD's text between two bars) the plane's
// matrix is set and the font bound once, and each glyph's corners go where
// the glyph's own translation would put them: the renderer gets the whole
// run as one batch instead of a draw (and a matrix change) per glyph.
static bool glyphRun = false;

static void beginGlyphRun() {
    toPlane();
    glEnable(GL_TEXTURE_2D);
    bindTexture(currentFontSlot);
    glyphRun = true;
}

// Texturing ends off, as drawText leaves it.
static void endGlyphRun() {
    glyphRun = false;
    glDisable(GL_TEXTURE_2D);
}

void drawGlyph(float x, float y, int code, float s) {
    code &= 255;
    float u = glyphU[code], v = glyphV[code];
    float dx = 0, dy = 0;  // the translation, when it is not in the matrix
    if (glyphRun) {
        dx = x;
        dy = y;
    } else {
        glLoadIdentity();
        glTranslatef(x, y, -5);
        bindTexture(currentFontSlot);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(u + 0.0035f, v);
    glVertex2f((x - s) + dx, (y - s) + dy);
    glTexCoord2f(u + 0.0612f, v);
    glVertex2f((x + s) + dx, (y - s) + dy);
    glTexCoord2f(u + 0.0612f, v + 0.0622f);
    glVertex2f((x + s) + dx, (y + s) + dy);
    glTexCoord2f(u + 0.0035f, v + 0.0622f);
    glVertex2f((x - s) + dx, (y + s) + dy);
    glEnd();
}

void drawText(const char* text, float size) {
    if (!text) return;
    if (!glyphRun) glEnable(GL_TEXTURE_2D);
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        drawGlyph(textX, textY, *p, size * 1.1f);
        textX += size;
    }
    if (!glyphRun) glDisable(GL_TEXTURE_2D);
}

void drawPowerLevel(int fighter) {
    if (fighter < 1 || fighter > 2) return;
    const Player& p = players[fighter];
    char number[40];
    int length = formatPowerLevel(p.power, p.boosted, number, sizeof number);
    float x = fighter == 1 ? -1.3f : 1.35f - 0.05f * length;
    for (int i = 0; i < length; i++, x += 0.05f) drawGlyph(x, -0.75f, (unsigned char)number[i], 0.055f);
    glColor4f(1, 1, 1, 1);
}

namespace {

// A centred line on line `line`, through the menus' centred-line routine.
void hudCentredLine(const char* text, int line) {
    lineNumber = line;
    drawCentredLine(text);
}

// A bar of bar.tga from x0 to x1 between y0 (lower edge) and y1.
void barQuad(float x0, float x1, float y0, float y1) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.5f, 1);
    glVertex2f(x0, y0);
    glTexCoord2f(0.5f, 1);
    glVertex2f(x1, y0);
    glTexCoord2f(0.5f, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(0.5f, 0);
    glVertex2f(x0, y1);
    glEnd();
}

void barNumber(float value, float barCentre, float y) {
    char number[32];
    std::snprintf(number, sizeof number, "%i", (int)value);
    textX = barNumberX(barCentre, (int)std::strlen(number));
    textY = y;
    beginGlyphRun();
    drawText(number, 0.04f);
    endGlyphRun();
    glEnable(GL_TEXTURE_2D);
}

void healthBar(int fighter) {
    const Player& p = players[fighter];
    float h = p.health;
    float rgb[3];
    healthBarColour(h, rgb);
    toPlane();
    glEnable(GL_TEXTURE_2D);
    bindTexture(SLOT_BAR);
    glColor4f(rgb[0], rgb[1], rgb[2], 1);
    float length = h / 100;
    if (fighter == 1) barQuad(-2.7f, length - 2.7f, -2.1f, -1.7f);
    else barQuad(2.7f - length, 2.7f, -2.1f, -1.7f);
    glColor4f(1, 1, 1, 1);
    barNumber(h, fighter == 1 ? length / 2 - 2.7f : 2.7f - length / 2, -0.95f);
}

void kiBar(int fighter) {
    const Player& p = players[fighter];
    float m = p.kiMax > 0 ? p.kiMax : 1;
    float length = p.ki / m * 1.5f;
    toPlane();
    glEnable(GL_TEXTURE_2D);
    bindTexture(SLOT_BAR);
    if (p.transformed) glColor4f(1, 1, 0, 1);
    else glColor4f(0, 0, 1, 1);
    if (fighter == 1) barQuad(-2.7f, length - 2.7f, -1.9f, -1.5f);
    else barQuad(2.7f - length, 2.7f, -1.9f, -1.5f);
    if (p.transformed) glColor4f(0, 0, 0, 1);
    else glColor4f(1, 1, 1, 1);
    barNumber(p.ki, fighter == 1 ? length / 2 - 2.7f : 2.7f - length / 2, -0.85f);
    glColor4f(1, 1, 1, 1);
}

// A blue line over the gauge's span with a white line growing from the bottom
// (or a green line when full).
void gauge(float x, float top, bool full) {
    glBegin(GL_LINES);
    if (full) {
        glColor3f(0, 1, 0);
        glVertex2f(x, -1.5f);
        glVertex2f(x, -2.0f);
    } else {
        glColor3f(0, 0, 1);
        glVertex2f(x, -1.5f);
        glVertex2f(x, -2.0f);
        glColor3f(1, 1, 1);
        glVertex2f(x, -1.5f);
        glVertex2f(x, top);
    }
    glEnd();
}

void lagGraph() {
    glLoadIdentity();
    glTranslatef(0, -2.05f, -5);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(3);
    glBegin(GL_LINES);
    for (int i = 0; i < LAG_HISTORY_SIZE; i++) {
        float x = i / 100.0f - 0.2f;
        float v = lagHistory[i];
        glColor3f(1, 0, 0);
        glVertex2f(x, 0);
        glVertex2f(x, 0.2f);
        glColor3f(v / 2, 1, 0);
        glVertex2f(x, 0);
        glVertex2f(x, v / 10);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
    if (players[1].peerTyping || players[2].peerTyping) hudCentredLine("!!THE OTHER PLAYER IS WRITING!!", -7);
    if ((netSide == 2 && !players[1].peerChosen) || (netSide == 1 && !players[2].peerChosen))
        hudCentredLine("!!THE OTHER PLAYER IS SELECTING!!", -7);
}

}  // namespace

void drawHud() {
    glEnable(spriteTransparency);

    // 1, 2: health
    healthBar(1);
    healthBar(2);

    // 3: power levels, red for the weaker fighter (one run of glyphs with
    // the scores of 5, unless the lag graph comes between)
    beginGlyphRun();
    for (int f = 1; f <= 2; f++) {
        if (players[f].power < players[f == 1 ? 2 : 1].power) glColor4f(1, 0, 0, 1);
        else glColor4f(1, 1, 1, 1);
        drawPowerLevel(f);
    }

    // 4: the network lag graph and the peer's notices
    if (netActive && netConnected) {
        endGlyphRun();
        lagGraph();
        beginGlyphRun();
    }

    // 5: scores
    glColor4f(1, 1, 0, 1);
    for (int f = 1; f <= 2; f++) {
        int score = gameMode == 1 ? (int)players[f].holdTime : players[f].kills;
        char text[32];
        std::snprintf(text, sizeof text, f == 1 ? "%i " : " %i", score);
        textX = f == 1 ? -1.3f : 1.35f - 0.05f * (float)std::strlen(text);
        textY = -0.67f;
        drawText(text, 0.05f);
    }
    endGlyphRun();
    glColor4f(1, 1, 1, 1);

    // 6, 7: ki
    kiBar(1);
    kiBar(2);

    // 8: recovery and Spirit-charge gauges
    toPlane();
    glDisable(GL_TEXTURE_2D);
    glLineWidth(10);
    for (int f = 1; f <= 2; f++) {
        const Player& p = players[f];
        float x = f == 1 ? -2.7f : 2.7f;
        if (p.knockedDown) gauge(x, p.recovery / 180 - 2, p.recovery >= 90);
        if (p.state == STATE_SPIRIT) gauge(x, p.spiritSize / 6 - 2, false);
    }
    glColor4f(1, 1, 1, 1);

    // 9: the warm-up countdown
    glEnable(GL_TEXTURE_2D);
    if (!paused && warmup > 0) {
        char line[64];
        formatWarmup(warmup, line, sizeof line);
        glColor4f(1, 1, 1, 1);
        hudCentredLine(line, 0);
        glEnable(GL_TEXTURE_2D);
    }
    glLineWidth(1);
}
