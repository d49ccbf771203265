// Content figures: the whole first-frame load (graphics, the eight levels,
// the sounds) with the recording seam, one level decode, and the generator.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/levels.h"
#include "content/sound.h"
#include "content/textures.h"
#include "tests/support/fake_seam.h"

namespace {

bool inGameDir() { return chdir(TOV_GAME_DIR) == 0; }

const char* sampleFiles[] = {"fire", "explosion1", "explosion2", "explosion3", "hit", "tier",
                             "zanzoken", "elec", "kame", "use", "boost", "kiuse"};

}  // namespace

// Everything the first frame loads from disk. The seam records instead of
// uploading to OpenGL; every sample file is read in full as a stand-in for
// the sound layer's own decoding.
static void BM_FirstFrameLoad(benchmark::State& state) {
    if (!inGameDir()) {
        state.SkipWithError("no run folder");
        return;
    }
    installFakeSeam();
    std::FILE* devnull = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        textureCount = -1;
        std::memset(textureSums, 0, sizeof textureSums);
        std::FILE* saved = stdout;
        stdout = devnull;  // the loaders log every file
        checkShippedLevels();
        loadGraphics();
        loadSounds();
        for (const char* s : sampleFiles) {
            std::string path = std::string("data/sound/") + s + ".wav";
            benchmark::DoNotOptimize(fileChecksum(path.c_str(), 0));
        }
        stdout = saved;
        benchmark::DoNotOptimize(levelCount);
    }
    std::fclose(devnull);
    state.counters["textures"] = textureCount + 1;
    state.counters["levels"] = levelCount;
}
BENCHMARK(BM_FirstFrameLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_DecodeLevel(benchmark::State& state) {
    if (!inGameDir()) {
        state.SkipWithError("no run folder");
        return;
    }
    std::FILE* f = std::fopen("data/levels/level1.tga", "rb");
    if (!f) {
        state.SkipWithError("no level");
        return;
    }
    std::vector<uint8_t> bytes(4 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* px = decodeTga(bytes.data(), (long)bytes.size(), &w, &h);
        benchmark::DoNotOptimize(px);
        std::free(px);
    }
}
BENCHMARK(BM_DecodeLevel)->Unit(benchmark::kMillisecond);

// The content generator as the build runs it (wall time; its own CPU time
// is reported as child_cpu_s).
static void BM_Generator(benchmark::State& state) {
    char tmpl[] = "/tmp/tovgenbench.XXXXXX";
    char* dir = mkdtemp(tmpl);
    if (!dir) {
        state.SkipWithError("no temp folder");
        return;
    }
    std::string cmd = std::string(TOV_BINARY_DIR) + "/tools/content/tov-content " + dir + "/data >/dev/null 2>&1";
    double cpu = 0;
    for (auto _ : state) {
        rusage before, after;
        getrusage(RUSAGE_CHILDREN, &before);
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("generator failed");
        getrusage(RUSAGE_CHILDREN, &after);
        cpu += (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
               (after.ru_stime.tv_sec - before.ru_stime.tv_sec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    }
    state.counters["child_cpu_s"] = cpu / state.iterations();
    std::string rm = std::string("rm -rf '") + dir + "'";
    (void)std::system(rm.c_str());
}
BENCHMARK(BM_Generator)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
