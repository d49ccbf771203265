// The character select screen: a grid of the loaded characters' pictures with
// player 1's cursor in green and player 2's in red.
#include <GL/gl.h>

#include <cstdio>

#include "content/characters.h"
#include "match/player.h"
#include "render/draw.h"
#include "render/quads_draw.h"
#include "ui/select.h"

namespace {

// Outlines the square of side 2*half centred on (cx, cy) as a closed line loop, in whatever colour
// and line width the caller set.
void cursorFrame(float cx, float cy, float half) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(cx - half, cy - half);
    glVertex2f(cx + half, cy - half);
    glVertex2f(cx + half, cy + half);
    glVertex2f(cx - half, cy + half);
    glEnd();
}

// An index outside the character table, or a slot that is not loaded, gives an empty name, so the
// "VS" line still prints.
const char* nameUnderCursor(int player) {
    int i = players[player].characterIndex;
    if (i < 0 || i >= MAX_CHARACTERS || !characters[i].loaded) return "";
    return characters[i].name;
}

}  // namespace

void drawCharacterSelect() {
    glLoadIdentity();
    glTranslatef(0, 0, -5);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 0.5f);
    plainRect(-2.7f, -2, 2.7f, 2);

    // Singular wording once either player has bound a character.
    bool someoneChose = players[1].characterChosen || players[2].characterChosen;
    lineNumber = -18;
    drawCentredLine(someoneChose ? "select your character" : "select your characters");
    char line[120];
    std::snprintf(line, sizeof line, "%s VS %s", nameUnderCursor(1), nameUnderCursor(2));
    lineNumber = -16;
    drawCentredLine(line);

    const float half = 0.3f;
    // Twenty cells in four rows of five, cell 0 at top left; for example i=7 gives row 2, column
    // 2, so its centre is (0, -0.07).
    for (int i = 0; i < 20; i++) {
        int row = 3 - i / 5, column = i % 5;
        float cx = (float)(column - 2), cy = row / 1.4f - 1.5f;
        // Each cell resets the transform and texturing, because the previous cell may have left
        // texturing on after its picture.
        glLoadIdentity();
        glTranslatef(0, 0, -5);
        glDisable(GL_TEXTURE_2D);
        glColor4f(0, 0, 0, 0.5f);
        plainRect(cx - half, cy - half, cx + half, cy + half);
        if (!characters[i].loaded) continue;
        glLineWidth(10);
        // A cursor is drawn only while that player is still choosing.
        if (players[1].characterIndex == i && !players[1].characterChosen) {
            glColor4f(0, 1, 0, 1);
            cursorFrame(cx, cy, half);
        }
        if (players[2].characterIndex == i && !players[2].characterChosen) {
            glColor4f(1, 0, 0, 1);
            cursorFrame(cx, cy, half);
        }
        glLineWidth(1);
        // A negative picture index leaves the cell with only its dark backing.
        if (characters[i].picture < 0) continue;
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        bindTexture(characters[i].picture);
        texturedRect(cx - half, cy + half, cx + half, cy - half);
    }
    // Leaves texturing on and the colour white for whatever draws next.
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}
