/*
 * Puts the match back at its opening state. It clears the ki balls and levels, then gives fighters
 * 1 and 2 their starting health, ki, place, facing, trail and keys, and resets each one's effects.
 * Last it resets the computer opponent, the capture flag and the shared effects.
 */
#include <cstdio>

#include "core/frame.h"
#include "match/damage.h"
#include "match/player.h"
#include "world/ai.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/projectiles.h"
#include "world/terrain.h"

// Puts both fighters and the match into their starting state.
void resetPlay() {
    clearKiBalls();
    resetLevels();
    intensity = 0;
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        p.power = 0.1f;
        p.grabActive = 0;
        p.state = STATE_FREE;
        p.knockedDown = 0;
        p.health = 150;
        // Ki follows power: with power 0.1 this gives 0.1 * 150 + 50 = 65.
        p.ki = p.power * 150 + 50;
        p.auraSize = 1.0f;
        // Fighter 1 starts at x -1 facing -1, and fighter 2 starts at x 1 facing 1.
        p.facing = i == 1 ? -1 : 1;
        p.x = i == 1 ? -1.0f : 1.0f;
        // Starts low; the loop below raises y in steps of 0.01 until isFree holds or y reaches
        // 9.9.
        p.y = -1.8f;
        while (!isFree(p.x, p.y) && p.y < 9.9f) p.y += 0.01f;
        p.kills = 0;
        deathsSeen[i] = 0;
        // Slots 1 to 39 all take the start position; slot 0 is not set here.
        for (int t = 1; t < 40; t++) {
            p.trail[t][0] = p.x;
            p.trail[t][1] = p.y;
        }
        p.holdTime = 0;
        p.transformed = 0;
        p.overdrive = 0;
        p.boosted = 0;
        p.spiritBlastTime = 0;
        p.beamBlastTime = 0;
        p.beamCharge = 0;
        p.spiritSize = 0;
        p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
        p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
        p.kiBallCharge = 0;
        p.deadTime = 0;
        p.corpseCount = 0;
        resetFighterEffects(i);
    }
    players[1].tumbleSpeed = 30;
    players[2].tumbleSpeed = 30;
    resetComputerOpponent();
    flagHolder = 0;
    flagX = 0;
    flagY = 0;
    matchOver = 0;
    resetRisingEnergy();
    resetChargeSparks(1);
    resetChargeSparks(2);
    std::printf("resetplay\n");
}
