// Replay figures:
//   BM_ReplayThreeMinuteMatch   a 3-minute scripted duel (60 frames a second) replayed
//                               headless through the real frame update (target: < 1 s)
//   BM_ReplayFileSize           bytes per minute of play of each scripted match, and of
//                               the duel paced at 144 frames a second (target: < 10 KB)
//   BM_RecordingCostPerFrame    what recording adds to a frame: the intake hook with its
//                               key diff, frame time coding and file buffer (target: < 5 us)
// Run from the run folder (make bench does), so the content is there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/frame.h"
#include "replay/replay.h"
#include "match/player.h"
#include "tests/support/replay_scripts.h"
#include "ui/input.h"

namespace {

// Runs `f` with the game's console output sent to /dev/null.
template <typename F>
auto quietly(F f) {
    std::fflush(stdout);
    int saved = dup(1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    auto result = f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(devnull);
    return result;
}

std::string tempFile(const char* name) {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tovbench.replay.XXXXXX";
        if (char* d = mkdtemp(tmpl)) dir = d;
    }
    return dir + "/" + name;
}

long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

}  // namespace

static void BM_ReplayThreeMinuteMatch(benchmark::State& state) {
    std::string path = tempFile("three-minutes.tovreplay");
    bool ok = quietly([&] { return loadReplayContent() && recordScriptedMatch(SCRIPT_DUEL, path.c_str(), 180); });
    if (!ok) {
        state.SkipWithError("no content or the match could not be recorded");
        return;
    }
    uint32_t frames = 0;
    bool same = true;
    for (auto _ : state) same = quietly([&] { return replayFileMatches(path.c_str(), &frames); }) && same;
    if (!same) state.SkipWithError("the replay did not match");
    state.counters["frames"] = frames;
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["times_real_time"] =
        benchmark::Counter(180.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayThreeMinuteMatch)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ReplayFileSize(benchmark::State& state) {
    int script = (int)state.range(0);
    double fps = (double)state.range(1);
    std::string path = tempFile("size.tovreplay");
    long bytes = -1;
    for (auto _ : state) {
        bytes = quietly([&] {
            scriptFpsOverride = fps;
            bool ok = loadReplayContent() && recordScriptedMatch(script, path.c_str(), 60);
            scriptFpsOverride = 0;
            return ok ? fileSize(path) : -1L;
        });
    }
    if (bytes < 0) {
        state.SkipWithError("no content or the match could not be recorded");
        return;
    }
    state.SetLabel(std::string(replayScriptNames[script]) + (fps > 0 ? " at " + std::to_string((int)fps) + " fps" : ""));
    state.counters["bytes_per_minute"] = (double)bytes;
}
BENCHMARK(BM_ReplayFileSize)
    ->Args({SCRIPT_DUEL, 0})
    ->Args({SCRIPT_COMPUTER, 0})
    ->Args({SCRIPT_SIDES, 0})
    ->Args({SCRIPT_DUEL, 144})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

static void BM_RecordingCostPerFrame(benchmark::State& state) {
    std::string path = tempFile("cost.tovreplay");
    bool ok = quietly([&] { return loadReplayContent() && replayBeginRecording(path.c_str()); });
    if (!ok) {
        state.SkipWithError("no content or the recording could not start");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        // a key changes now and then, the frame time jitters as a real clock's does
        if (frame % 20 == 0) pressAction(2, KEY_LEFT);
        if (frame % 20 == 10) releaseAction(2, KEY_LEFT);
        frameTime = 1.0 / 60 + ((frame * 7919) % 100) * 1e-5;
        replayFrameInput();
        replayFrameDone();
        frame++;
    }
    quietly([&] { return replayEndRecording(); });
    state.counters["file_bytes"] = (double)fileSize(path);
}
BENCHMARK(BM_RecordingCostPerFrame)->Unit(benchmark::kNanosecond);
