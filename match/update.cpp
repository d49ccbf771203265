// Player::update: the per-frame behaviour of one fighter, phase by phase.
#include "match/player.h"
// not built yet: the fighter module replaces this
void Player::update(int) {
    if (!opponent) return;
}
