// The computer opponent's frame decision, with the beam aim's fall prediction.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "world/ai.h"

static void BM_ComputerOpponentBeamAim(benchmark::State& state) {
    installFakeSeam();
    for (int i = 1; i <= 2; i++) {
        std::memset(static_cast<void*>(&players[i]), 0, sizeof(Player));
        players[i].power = 0.1f;
        players[i].ki = 30;
        players[i].state = STATE_FREE;
    }
    players[1].x = -3;
    players[2].x = 3;
    players[2].y = 3;
    paused = 0;
    framesPerTick = 3;
    for (auto _ : state) {
        // a knocked-down foe falling from high up: the full fall prediction runs
        players[1].beamCharge = 0.1f;
        players[1].beamX = -3;
        players[2].knockedDown = 1;
        aiBeamHold = 0;
        updateComputerOpponent();
        benchmark::DoNotOptimize(players[1].keyAttack2);
    }
}
BENCHMARK(BM_ComputerOpponentBeamAim);

static void BM_ComputerOpponentDuel(benchmark::State& state) {
    installFakeSeam();
    for (int i = 1; i <= 2; i++) {
        std::memset(static_cast<void*>(&players[i]), 0, sizeof(Player));
        players[i].power = 0.1f;
        players[i].ki = 65;
        players[i].state = STATE_FREE;
    }
    players[1].x = -1;
    players[2].x = 1;
    paused = 0;
    framesPerTick = 3;
    for (auto _ : state) {
        updateComputerOpponent();
        benchmark::DoNotOptimize(players[1].keyAttack1);
    }
}
BENCHMARK(BM_ComputerOpponentDuel);

// The hard computer over a stretch of play: its own frames advance the
// simulation clock by 1/60 s, so its ground grid (rebuilt four times a
// second, the walking distances the frame after) is paid for in the average
// as it is in a match. The arena has a wall between the fighters.
#include "tests/support/combat_arena.h"
#include "world/terrain.h"

static void BM_HardComputerFrame(benchmark::State& state) {
    startArenaMatch();
    arenaWall(0, -0.3f, 0.3f, 3.0f);
    placeFighter(1, -3, -1);
    placeFighter(2, 3, -1);
    players[1].ki = players[2].ki = 65;
    resetHardOpponent();
    for (auto _ : state) {
        simTime += 1.0 / 60;
        updateHardOpponent(1);
        benchmark::DoNotOptimize(players[1].keyAttack1);
    }
}
BENCHMARK(BM_HardComputerFrame);
