// A frame of heavy battle, headless: 100 ki balls in flight, five explosions,
// blood and debris raining, smoke rings filling, both fighters charging.
#include <benchmark/benchmark.h>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "world/effects.h"
#include "world/projectiles.h"

// Keeps the battle at full load: every free ball record flies again, the
// explosions stay alive, blood and debris keep coming.
static void feedBattle(int frame) {
    for (int i = 0; i < KI_BALL_COUNT; i++) {
        if (kiBalls[i].active) continue;
        int owner = i % 2 ? 2 : 1;
        float x = -5.5f + (i / 2) * 0.22f;
        float y = owner == 1 ? 5.0f : 7.0f;
        spawnKiBall(0.2f, owner == 1 ? 0.01f : -0.01f, 0, x, y, 0, 1, owner);
    }
    for (int e = 0; e < EXPLOSION_COUNT; e++) {
        Explosion& ex = explosions[e];
        if (ex.life < 120) {
            ex.life = 200;
            ex.x = -4.0f + e * 2.0f;
            ex.y = 1.0f;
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
    a.x = -3; a.y = 3;
    b.x = 3; b.y = 3;
}

static void BM_CombatHeavyBattleFrame(benchmark::State& state) {
    startArenaMatch();
    int frame = 0;
    for (int i = 0; i < 120; i++) {  // fill the rings first
        feedBattle(frame++);
        advanceClock(1.0 / 60);
        updateFrame();
    }
    for (auto _ : state) {
        feedBattle(frame++);
        advanceClock(1.0 / 60);
        updateFrame();
    }
    state.counters["balls"] = activeKiBallCount();
    state.counters["explosions"] = liveExplosionCount();
    state.counters["blood"] = liveBloodDrops(1) + liveBloodDrops(2);
    state.counters["debris"] = liveDebrisPieces(1) + liveDebrisPieces(2);
    state.counters["smoke"] = liveSmokePuffs(1) + liveSmokePuffs(2);
}
BENCHMARK(BM_CombatHeavyBattleFrame)->Unit(benchmark::kMicrosecond);

// The projectile pools alone at full load.
static void BM_CombatKiBallsAndExplosions(benchmark::State& state) {
    startArenaMatch();
    int frame = 0;
    for (auto _ : state) {
        feedBattle(frame++);
        updateKiBalls();
        updateExplosions();
    }
    state.counters["balls"] = activeKiBallCount();
}
BENCHMARK(BM_CombatKiBallsAndExplosions)->Unit(benchmark::kMicrosecond);
