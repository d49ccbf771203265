#include <benchmark/benchmark.h>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"

static void BM_UpdateFrameIdle(benchmark::State& state) {
    installFakeSeam();
    firstRunLoading = 0;
    for (auto _ : state) {
        advanceClock(1.0 / 60);
        updateFrame();
    }
}
BENCHMARK(BM_UpdateFrameIdle);
