#include "ui/select.h"
#include "match/player.h"
// not built yet
void updateCharacterSelect() {}
void startCharacterSelect(int a, int b) {
    selectingCharacters = 1;
    players[1].characterChosen = a ? 0 : 1;
    players[2].characterChosen = b ? 0 : 1;
}
