// A frame of heavy battle, headless: 100 ki balls in flight, five explosions,
// blood and debris raining, smoke rings filling, both fighters charging.
#include <benchmark/benchmark.h>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "tests/support/heavy_battle.h"
#include "world/effects.h"
#include "world/projectiles.h"

static void feedBattle(int frame) { feedHeavyBattle(frame, {1.0f, 3.0f}); }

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
