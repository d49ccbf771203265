// The frame driver's figures:
//   BM_UpdateFrameIdle      one updateFrame of an idle match, headless (target: < 20 us)
//   BM_StartToFirstFrame    process start to the first picture on screen, under Xvfb
//                           (target: < 0.5 s); also reports the time until loading ends
// Run from the run folder (make bench does), so the content is there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "tests/support/game_process.h"
#include "ui/settings.h"

namespace {

double monotonic() { return seamMonotonicClock(); }

// Loads the content once (the first frame's work) with the console silenced.
bool loadContentOnce() {
    // Returns the same clock the program's own frame timing uses, so start-up times are read on
    // that clock.
    static int loaded = -1;
    // Holds -1 until the first call, then 1 or 0, so later benchmarks reuse the answer instead of
    // loading again.
    if (loaded >= 0) return loaded == 1;
    installFakeSeam();
    setDefaultSettings();
    // Flushing first sends output already buffered to the real console before fd 1 is pointed at
    // /dev/null.
    std::fflush(stdout);
    int saved = dup(1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    // Content counts as present only when this level file is readable from the working folder;
    // without it no frame is run.
    bool haveData = access("data/levels/level0.tga", R_OK) == 0;
    if (haveData) {
        firstRunLoading = 1;
        updateFrame();
    }
    // Cleared in both cases, so the benchmarks start with it at 0.
    firstRunLoading = 0;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(devnull);
    loaded = haveData ? 1 : 0;
    return haveData;
}

}  // namespace

static void BM_UpdateFrameIdle(benchmark::State& state) {
    bool content = loadContentOnce();
    installFakeSeam();
    // Puts the match in a plain local state: no network, pause, freeze, level change or character
    // selection.
    netActive = netConnected = 0;
    paused = 0;
    gameRunning = 1;
    freezeRequest = 0;
    levelChangeFrames = 0;
    selectingCharacters = 0;
    std::fflush(stdout);
    int saved = dup(1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    resetPlay();
    warmup = 0;
    // frameStart is set from the fake clock just before the timed loop, which moves that clock on
    // by 1/60 s ahead of each frame.
    frameStart = fake.now;
    for (auto _ : state) {
        advanceClock(1.0 / 60);
        updateFrame();
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(devnull);
    state.SetLabel(content ? "levels and characters loaded" : "no content in the working folder");
}
BENCHMARK(BM_UpdateFrameIdle);

static void BM_StartToFirstFrame(benchmark::State& state) {
    GameRun run;
    if (!startXvfb(run, 13, 19)) {
        state.SkipWithError("no free X display");
        return;
    }
    if (!makeRunFolder(run)) {
        stopGame(run);
        state.SkipWithError("cannot copy the run folder");
        return;
    }
    // The loading time is averaged only over runs that printed the loaded line.
    double loadingTotal = 0;
    int loadings = 0;
    for (auto _ : state) {
        double start = monotonic();
        if (!startGame(run, {}, {"TOV_MARK_FIRST_FRAME=1"})) {
            state.SkipWithError("cannot start tov");
            break;
        }
        double first = -1, loaded = -1;
        // Polls every 2 ms for up to 30 s; the loaded line is looked for only after the first
        // frame has been seen.
        while (monotonic() - start < 30) {
            std::string err = readStderr(run);
            if (first < 0 && err.find("first frame drawn\n") != std::string::npos)
                first = monotonic() - start;
            if (first >= 0 && readStdout(run).find("TOV up and running.\n") != std::string::npos) {
                loaded = monotonic() - start;
                break;
            }
            usleep(2000);
        }
        stopProcess(run.gamePid);
        run.gamePid = -1;
        if (first < 0) {
            state.SkipWithError("no frame was drawn");
            break;
        }
        // With manual time, an iteration counts only the seconds to the first frame, for example
        // 0.31 s shown as 310 ms.
        state.SetIterationTime(first);
        if (loaded >= 0) {
            loadingTotal += loaded;
            loadings++;
        }
    }
    if (loadings) state.counters["until_loaded_s"] = loadingTotal / loadings;
    stopGame(run);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
