// The fighter update of both players, headless: one frame's updatePlayer (1)
// and updatePlayer (2) at 60 frames per second on a level with ground, while
// both fighters fly, charge, fire, power up and strike from a fixed script.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "content/characters.h"
#include "content/levels.h"
#include "content/md2.h"
#include "content/textures.h"
#include "core/frame.h"
#include "match/player.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/projectiles.h"

namespace {

std::vector<uint8_t> benchLive(LEVEL_BYTES), benchCopy(LEVEL_BYTES);

// A floor with a hill in the middle.
void installBenchLevel() {
    const float pixel = 12.0f / 512.0f;
    for (int row = 0; row < 512; row++) {
        float y = (row + 1.5f) * pixel - 2.1f;
        for (int col = 0; col < 512; col++) {
            float x = (col + 0.5f) * pixel - 6.0f;
            bool solid = y < -1.9f || (x > -1 && x < 1 && y < 0);
            benchCopy[(size_t)row * 2048 + col * 4 + 3] = solid ? 255 : 0;
        }
    }
    benchLive = benchCopy;
    levelPixels[0] = benchLive.data();
    levelPristine[0] = benchCopy.data();
    levelCount = 1;
    currentLevel = 0;
}

// up, down, left, right, attack1, attack2, ki; each row lasts 20 frames.
const uint8_t kKeys[][2][7] = {
    {{1, 0, 0, 1, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0, 0}},
    {{0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0}},
    {{1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0}},
    {{0, 1, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 1}},
    {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0}},
    {{0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 1, 0, 0}},
    {{0, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}},
};
const int kRows = (int)(sizeof kKeys / sizeof kKeys[0]);

void startBenchMatch() {
    installFakeSeam();
    installBenchLevel();
    firstRunLoading = 0;
    paused = 0;
    warmup = 0;
    settings.computerOpponent = 0;
    settings.showParticles = 1;
    settings.showBlood = 1;
    resetPlay();
    players[1].power = 1.5f;
    players[2].power = 3.2f;  // sparks and bolts as well
    slowFactor = 1;
    framesPerTick = 3;
    realFramesPerTick = 3;
}

}  // namespace

// Plays the key script through both fighters' updates.
static void playFighterScript(benchmark::State& state) {
    int frame = 0;
    for (auto _ : state) {
        int row = (frame / 20) % kRows;
        setHeldKeys(players[1], kKeys[row][0]);
        setHeldKeys(players[2], kKeys[row][1]);
        advanceClock(1.0 / 60);
        updatePlayer(1);
        updatePlayer(2);
        // Keep the match going: no one stays dead or exhausted for long.
        if (++frame % 600 == 0) {
            state.PauseTiming();
            for (int i = 1; i <= 2; i++) {
                players[i].health = 150;
                players[i].ki = players[i].power * 150 + 50;
            }
            clearKiBalls();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Without models: the simulation alone.
static void BM_FighterUpdateBothPlayers(benchmark::State& state) {
    startBenchMatch();
    playFighterScript(state);
    levelCount = 0;
    levelPixels[0] = nullptr;
    levelPristine[0] = nullptr;
}
BENCHMARK(BM_FighterUpdateBothPlayers);

// With the generated characters and their models loaded and USEMODELS on:
// the same plus each fighter's model animation step (the interpolated vertex
// buffer of the model it shows).
static void BM_FighterUpdateBothPlayersWithModels(benchmark::State& state) {
    static bool loaded = false;
    if (!loaded) {
        if (chdir(TOV_GAME_DIR) != 0) {
            state.SkipWithError("no run folder");
            return;
        }
        installFakeSeam();
        settings.useModels = 1;
        // The loaders print a line per key; the figures are about the work.
        std::fflush(stdout);
        int savedOut = dup(1);
        if (!std::freopen("/dev/null", "w", stdout)) return;
        characterTextureLoader = loadTexture;
        loadCharacters();
        selectCharacter(1, 0);
        selectCharacter(2, 1);
        std::fflush(stdout);
        dup2(savedOut, 1);
        close(savedOut);
        loaded = players[1].model && players[2].model && players[1].model->frameCount > 0;
    }
    if (!loaded) {
        state.SkipWithError("no generated models");
        return;
    }
    installFakeSeam();
    installBenchLevel();
    firstRunLoading = 0;
    settings.useModels = 1;
    paused = 0;
    warmup = 0;
    settings.computerOpponent = 0;
    resetPlay();
    players[1].power = 1.5f;
    players[2].power = 3.2f;
    slowFactor = 1;
    framesPerTick = 3;
    realFramesPerTick = 3;
    playFighterScript(state);
    levelCount = 0;
    levelPixels[0] = nullptr;
    levelPristine[0] = nullptr;
}
BENCHMARK(BM_FighterUpdateBothPlayersWithModels);
