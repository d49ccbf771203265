// Damage, death, scoring and the big attacks: the steps of the fighter update
// that the combat module provides (match/damage.cpp, match/beam.cpp).
// Player::update (match/update.cpp) calls them in its phase order.
#pragma once
class Player;
