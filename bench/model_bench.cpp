// The model side of a frame: updateModel of one generated fighter, and the
// first frame's character loading with both models of two fighters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "content/characters.h"
#include "content/md2.h"
#include "content/textures.h"
#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"

namespace {

// The character loaders print a line per key; the figures are about the work.
struct QuietStdout {
    int saved;
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(1);
        std::freopen("/dev/null", "w", stdout);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

bool enterGameDir() { return chdir(TOV_GAME_DIR) == 0; }

}  // namespace

static void BM_UpdateModelOfOneFighter(benchmark::State& state) {
    installFakeSeam();
    settings.useModels = 1;
    slowFactor = 1;
    if (!enterGameDir()) {
        state.SkipWithError("no run folder");
        return;
    }
    Md2Model model;
    {
        QuietStdout quiet;
        loadModelFile("./data/models/char0/normal.mdl", &model);
    }
    if (model.frameCount == 0) {
        state.SkipWithError("no generated mesh");
        return;
    }
    setAnimation(&model, "flyidd");
    for (auto _ : state) {
        advanceClock(1.0 / 60);
        updateModel(&model, 0.5f, 1.0f, 1.0f);
        benchmark::DoNotOptimize(model.vertices[0]);
    }
    state.counters["triangles"] = model.triangleCount;
}
BENCHMARK(BM_UpdateModelOfOneFighter)->Unit(benchmark::kMicrosecond);

static void BM_LoadCharactersAndTwoFighters(benchmark::State& state) {
    installFakeSeam();
    settings.useModels = 1;
    if (!enterGameDir()) {
        state.SkipWithError("no run folder");
        return;
    }
    characterTextureLoader = loadTexture;
    for (auto _ : state) {
        QuietStdout quiet;
        // A fresh table and texture list each time, as at the first frame.
        characterCount = 0;
        std::memset(characters, 0, sizeof characters);
        textureCount = -1;
        std::memset(textureSums, 0, sizeof textureSums);
        loadCharacters();
        selectCharacter(1, 0);
        selectCharacter(2, 1);
        benchmark::DoNotOptimize(players[2].modelSsj);
    }
    state.counters["characters"] = characterCount;
}
BENCHMARK(BM_LoadCharactersAndTwoFighters)->Unit(benchmark::kMillisecond);
