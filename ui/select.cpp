// The character select step: cursors on a grid of up to 20 characters, five
// to a row.
#include "ui/select.h"

#include "content/characters.h"
#include "match/player.h"

int32_t lineNumber = 0;

// A player who does not choose is marked as already chosen, so only the other player's cursor
// moves.
void startCharacterSelect(int player1Chooses, int player2Chooses) {
    selectingCharacters = 1;
    players[1].characterChosen = player1Chooses ? 0 : 1;
    players[2].characterChosen = player2Chooses ? 0 : 1;
}

// Up and down move five places, one grid row. The index is clamped to 0..last, so from 3 with four
// characters, down gives 8, which is clamped back to 3. Attack or ki confirms only when characters
// exist, and selection ends once both players have chosen.
void updateCharacterSelect() {
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        if (p.characterChosen) continue;
        if (p.keyUp) p.characterIndex -= 5;
        if (p.keyDown) p.characterIndex += 5;
        if (p.keyLeft) p.characterIndex -= 1;
        if (p.keyRight) p.characterIndex += 1;
        int last = characterCount > 0 ? characterCount - 1 : 0;
        if (p.characterIndex > last) p.characterIndex = last;
        if (p.characterIndex < 0) p.characterIndex = 0;
        if ((p.keyAttack1 || p.keyAttack2 || p.keyKi) && characterCount > 0) {
            selectCharacter(i, p.characterIndex);
            p.characterChosen = 1;
            if (players[1].characterChosen && players[2].characterChosen) selectingCharacters = 0;
        }
        // Each press moves the cursor one step.
        p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
        p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
    }
}
