// Whole frames drawn in a real window: the game starts as it does for a
// player (settings, window, textures, levels, characters, sounds on the null
// device), a match runs on level 0, and every iteration is one real frame:
// updateFrame and drawFrame through the front end, then the buffer swap and a
// finish, so the figure is what a player sees. The clock moves 1/60 s per
// frame, so the simulation runs the same steps however fast the drawing is.
//
// Run it from the run folder on an 800 x 600 screen (bench/run.sh starts
// its own Xvfb for it).
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "render/draw.h"
#include "render/frontend.h"
#include "render/gl_state.h"
#include "tests/support/heavy_battle.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/projectiles.h"

namespace {

double benchNow = 100.0;
double benchClock() { return benchNow; }

// One frame as the main loop runs it, with the picture finished.
void oneFrame() {
    benchNow += 1.0 / 60;
    drawFrame();
    glFinish();
}

// A fresh match on level 0 with the menu closed and no warm-up; both
// fighters placed in the open air of the middle of the level.
void freshMatch(bool models) {
    settings.useModels = models ? 1 : 0;
    paused = 0;
    guiVisible = 0;
    currentLevel = 0;
    resetPlay();
    warmup = 0;
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        p.x = i == 1 ? -0.7f : 0.7f;
        p.y = 3.0f;
        p.velX = p.velY = 0;
        p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
        p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
    }
    for (int f = 0; f < 30; f++) oneFrame();
}

void holdPowerUp() {
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        p.keyKi = p.keyUp = 1;
        p.y = 3.0f;
        p.velX = p.velY = 0;
        p.health = 150;
    }
}

// The battle above the middle of level 0 (tests/support/heavy_battle.h).
void feedBattle(int frame) { feedHeavyBattle(frame, {4.0f, 6.0f}); }

// With TOV_BENCH_SHOTS set to a folder, the last picture of each benchmark
// is written there as a PPM, to look at what was measured.
void savePicture(const char* name) {
    const char* folder = std::getenv("TOV_BENCH_SHOTS");
    if (!folder) return;
    static unsigned char px[800 * 600 * 3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, px);
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s.ppm", folder, name);
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fprintf(f, "P6\n800 600\n255\n");
    for (int y = 599; y >= 0; y--) std::fwrite(px + y * 800 * 3, 1, 800 * 3, f);
    std::fclose(f);
}

// Processor time of the whole process, the renderer's threads included: on a
// machine of two cores, a frame can never take less than half of it.
double processSeconds() { return (double)std::clock() / CLOCKS_PER_SEC; }
double processStart = 0;

// The game's options this run started with ("" for the defaults): each
// benchmark carries them as its label, and the pictures in their names.
std::string modeName;

void report(benchmark::State& state, const char* picture) {
    if (!modeName.empty()) state.SetLabel("game options: " + modeName);
    std::string file = picture;  // "battle", "battle-soft"
    for (char c : modeName)
        if (std::isalnum((unsigned char)c)) file += c;
        else if (file.back() != '-') file += '-';
    savePicture(file.c_str());
    state.counters["all_threads_ms"] = (processSeconds() - processStart) * 1000 / (double)state.iterations();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

static void BM_DrawIdlePlayField(benchmark::State& state) {
    freshMatch(false);
    processStart = processSeconds();
    for (auto _ : state) oneFrame();
    report(state, "idle");
}
BENCHMARK(BM_DrawIdlePlayField)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

static void BM_DrawModelsPoweringUpWithAuras(benchmark::State& state) {
    freshMatch(true);
    for (int f = 0; f < 60; f++) {
        holdPowerUp();
        oneFrame();
    }
    processStart = processSeconds();
    for (auto _ : state) {
        holdPowerUp();
        oneFrame();
    }
    state.counters["aura"] = players[1].auraSize;
    report(state, "auras");
}
BENCHMARK(BM_DrawModelsPoweringUpWithAuras)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

static void BM_DrawHeavyBattle(benchmark::State& state) {
    freshMatch(true);
    int frame = 0;
    for (int f = 0; f < 120; f++) {
        feedBattle(frame++);
        oneFrame();
    }
    processStart = processSeconds();
    for (auto _ : state) {
        feedBattle(frame++);
        oneFrame();
    }
    state.counters["balls"] = activeKiBallCount();
    state.counters["explosions"] = liveExplosionCount();
    state.counters["smoke"] = liveSmokePuffs(1) + liveSmokePuffs(2);
    report(state, "battle");
}
BENCHMARK(BM_DrawHeavyBattle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // What the benchmark library leaves are the game's own options, given to
    // its start-up as a player would give them (say "--soft", the software
    // graphics made for renderers without a graphics card).
    enum { MOST_OPTIONS = 8 };
    char name[] = "tov";
    char* gameArgs[MOST_OPTIONS + 2] = {name};
    int gameArgc = 1;
    for (int i = 1; i < argc && gameArgc <= MOST_OPTIONS; i++) {
        if (!modeName.empty()) modeName += " ";
        modeName += argv[i];
        gameArgs[gameArgc++] = argv[i];
    }
    gameArgs[gameArgc] = nullptr;
    startUpBeforeWindow(gameArgc, gameArgs);
    glutInit(&gameArgc, gameArgs);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    buildFigureShapes();
    windowWidth = 800;
    windowHeight = 600;
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(windowWidth, windowHeight);
    windowId = glutCreateWindow("TovarokglGAME");
    installFrontEnd();
    seam.clock = benchClock;
    startGraphicsAndSound();
    onReshape(windowWidth, windowHeight);
    glutIgnoreKeyRepeat(1);
    glPointSize(2.0f);
    // the first frame loads everything
    for (int f = 0; f < 3 && firstRunLoading; f++) oneFrame();
    if (firstRunLoading) {
        std::fprintf(stderr, "the content did not load\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
