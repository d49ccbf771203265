// The terrain's hot paths: a crater with its cell rebuild, and the outline and
// smoothing lists rebuilt over the whole level (what every band upload does).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "content/levels.h"
#include "content/textures.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "world/terrain.h"

namespace {

std::vector<uint8_t> live, pristine;

// The first shipped level when the run folder has it, else rolling hills with
// floating islands, which have about as much edge as a real level.
void loadBenchLevel() {
    static bool done = false;
    if (done) return;
    done = true;
    live.assign(LEVEL_BYTES, 0);
    pristine.assign(LEVEL_BYTES, 0);
    bool loaded = false;
    if (FILE* f = std::fopen(TOV_GAME_DIR "/data/levels/level0.tga", "rb")) {
        std::vector<uint8_t> data;
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
        int w = 0, h = 0;
        uint8_t* rgba = decodeTga(data.data(), (long)data.size(), &w, &h);
        if (rgba && w == 512 && h == 512) {
            std::copy(rgba, rgba + 512 * 512 * 4, pristine.begin());
            loaded = true;
        }
        std::free(rgba);
    }
    if (!loaded) {
        for (int c = 0; c < 512; c++) {
            int ground = 150 + (int)(60 * std::sin(c / 40.0) + 20 * std::sin(c / 7.0));
            for (int r = 0; r < 512; r++) {
                bool island = r > 300 && r < 330 && (c / 64) % 2 == 0;
                uint8_t* p = &pristine[((size_t)r * 512 + c) * 4];
                p[0] = 120;
                p[1] = 90;
                p[2] = 60;
                p[3] = (r < ground || island) ? 255 : 0;
            }
        }
    }
    installFakeSeam();
    netActive = 0;
    levelCount = 1;
    currentLevel = 0;
    levelPixels[0] = live.data();
    levelPristine[0] = pristine.data();
    resetLevels();
}

}  // namespace

// paintDisc of radius 3 (33 pixels) with its cell rebuild, on fresh ground each
// time the level runs out of surface.
static void BM_PaintDiscRadius3(benchmark::State& state) {
    loadBenchLevel();
    resetLevels();
    int i = 0;
    for (auto _ : state) {
        float x = -4.5f + (i % 10);
        float y = 1.0f + (i / 10 % 5);
        paintDisc(x, y, 3.0f, 0, 0, 0, 0);
        if (++i == 50) {
            state.PauseTiming();
            resetLevels();
            i = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PaintDiscRadius3)->Unit(benchmark::kMicrosecond);

// Both vertex lists from the cells of the whole level.
static void BM_BuildEdgeListsWholeLevel(benchmark::State& state) {
    loadBenchLevel();
    resetLevels();
    for (auto _ : state) buildEdgeLists(1, 510, 1, 510);
    state.counters["outline"] = outlineCount;
    state.counters["smoothing"] = smoothingCount;
}
BENCHMARK(BM_BuildEdgeListsWholeLevel)->Unit(benchmark::kMicrosecond);

// The cells of the whole level (level reset and level change).
static void BM_RebuildEdgeCellsWholeLevel(benchmark::State& state) {
    loadBenchLevel();
    for (auto _ : state) rebuildEdgeCells(0, 0, 511, 511, 0);
}
BENCHMARK(BM_RebuildEdgeCellsWholeLevel)->Unit(benchmark::kMicrosecond);

// One isFree query (the collision test every moving thing makes).
static void BM_IsFree(benchmark::State& state) {
    loadBenchLevel();
    float x = -5.9f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(isFree(x, 2.0f));
        x += 0.01f;
        if (x > 5.9f) x = -5.9f;
    }
}
BENCHMARK(BM_IsFree);

// The cell rebuild of one radius-3 crater alone (its 70 x 70 square).
static void BM_RebuildEdgeCellsCraterSquare(benchmark::State& state) {
    loadBenchLevel();
    resetLevels();
    for (auto _ : state) rebuildEdgeCells(250 - 35, 150 - 35, 250 + 35, 150 + 35, 0);
}
BENCHMARK(BM_RebuildEdgeCellsCraterSquare)->Unit(benchmark::kMicrosecond);
