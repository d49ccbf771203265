/*
 * Refills every free ki-ball record, renews fading explosions, adds blood and debris every fourth
 * frame, and pins both fighters' keys, health, ki and positions, so each call restores full load
 * whatever the last frame used up.
 */
#include "tests/support/heavy_battle.h"

#include "match/player.h"
#include "world/effects.h"
#include "world/projectiles.h"

void feedHeavyBattle(int frame, BattleHeights heights) {
    for (int i = 0; i < KI_BALL_COUNT; i++) {
        if (kiBalls[i].active) continue;
        // Odd records belong to player 2, even to player 1, and each pair shares an x: record 5 is
        // player 2 at -5.5 + 2 × 0.22 = -5.06.
        int owner = i % 2 ? 2 : 1;
        float x = -5.5f + (i / 2) * 0.22f;
        float y = owner == 1 ? 5.0f : 7.0f;
        spawnKiBall(0.2f, owner == 1 ? 0.01f : -0.01f, 0, x, y, 0, 1, owner);
    }
    for (int e = 0; e < EXPLOSION_COUNT; e++) {
        Explosion& ex = explosions[e];
        // Only explosions whose life has dropped below 120 are reset, to 200.
        if (ex.life < 120) {
            ex.life = 200;
            ex.x = -4.0f + e * 2.0f;
            ex.y = heights.explosions;
            ex.size = 1.5f;
            ex.owner = e % 2 + 1;
        }
    }
    if (frame % 4 == 0) {
        spawnBlood(1, 150);
        spawnBlood(2, 150);
        spawnDebris(1, 200, -2, 4.0f);
        spawnDebris(2, 200, 2, 4.0f);
    }
    Player& a = players[1];
    Player& b = players[2];
    a.keyAttack1 = 1;  // charging a ki ball
    b.keyKi = 1;       // powering up
    b.keyUp = 1;
    a.health = b.health = 150;
    a.ki = b.ki = 60;
    a.x = -3;
    a.y = heights.fighters;
    b.x = 3;
    b.y = heights.fighters;
}
