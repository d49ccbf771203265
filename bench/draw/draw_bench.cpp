// Whole frames drawn in a real window: the game starts as it does for a
// player (settings, window, textures, levels, characters, sounds on the null
// device), a match runs on level 0, and every iteration is one real frame:
// updateFrame and drawFrame through the front end, then the buffer swap and a
// finish, so the figure is what a player sees. The clock moves 1/60 s per
// frame, so the simulation runs the same steps however fast the drawing is.
//
// Beside the game's scenes, the same window draws a plain reference scene
// (one 512 x 512 linear-filtered picture over the whole window and one
// blended quad over it), first and last. Absolute frame rates say little on a
// shared machine; each scene is reported as its rate over the reference's in
// the same run, with the frame's processor time split between the game's
// thread and the renderer's raster threads.
//
// Run it from the run folder on an 800 x 600 screen (bench/run.sh starts
// its own Xvfb for it).
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
// Under callgrind (started with --instr-atstart=no) only the measured frames
// are counted: the loading and each scene's warm-up run uninstrumented.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "render/backdrop_cache.h"
#include "render/draw.h"
#include "render/frontend.h"
#include "render/gl_state.h"
#include "render/effects_buffer_draw.h"
#include "render/light_buffer_draw.h"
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

// Processor time by thread kind, from the kernel's figures of each thread of
// this process: the game's own thread (the first), the renderer's raster
// threads (named "llvmpipe-N" by Mesa's software renderer), and the rest.
struct ThreadTimes {
    double game = 0, raster = 0, other = 0;
};

ThreadTimes threadTimes() {
    ThreadTimes t;
    static const double tick = (double)sysconf(_SC_CLK_TCK);
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return t;
    int self = (int)getpid();
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char path[64], line[512];
        std::snprintf(path, sizeof path, "/proc/self/task/%.20s/stat", e->d_name);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        // pid (name) state ... ; the name may hold spaces, so read from its closing bracket
        char* open = std::strchr(line, '(');
        char* close = std::strrchr(line, ')');
        if (!open || !close || close < open) continue;
        std::string name(open + 1, close);
        unsigned long utime = 0, stime = 0;
        // after ") ": state, then fields 4 .. 13, then utime (14) and stime (15)
        if (std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
            continue;
        double seconds = (utime + stime) / tick;
        if (std::atoi(e->d_name) == self) t.game += seconds;
        else if (name.compare(0, 8, "llvmpipe") == 0) t.raster += seconds;
        else t.other += seconds;
    }
    closedir(dir);
    return t;
}

// What each scene measured, for the table of ratios printed at the end.
struct SceneFigures {
    const char* name;
    double fps = 0;
    double gameMs = 0, rasterMs = 0, otherMs = 0;  // processor time per frame
    bool measured = false;
};
enum {
    SCENE_REFERENCE_FIRST,
    SCENE_IDLE,
    SCENE_AURAS,
    SCENE_BATTLE,
    SCENE_BATTLE_MOVING,
    SCENE_REFERENCE_LAST,
    SCENE_COUNT
};
SceneFigures scenes[SCENE_COUNT] = {{"reference (first)"}, {"idle field"},   {"powering up with auras"},
                                    {"heavy battle"},      {"battle, moving"}, {"reference (last)"}};
ThreadTimes sceneThreadsStart;
std::chrono::steady_clock::time_point sceneClockStart;
uint32_t sceneKeptStart = 0;  // backdrops laid from the kept picture before the scene
uint32_t sceneFieldsKeptStart = 0;  // fields laid from the kept one before the scene

void startMeasuring() {
    CALLGRIND_START_INSTRUMENTATION;
    processStart = processSeconds();
    sceneThreadsStart = threadTimes();
    sceneClockStart = std::chrono::steady_clock::now();
    sceneKeptStart = backdropFramesFromKept;
    sceneFieldsKeptStart = fieldFramesFromKept;
}

void keepFigures(benchmark::State& state, int scene) {
    CALLGRIND_STOP_INSTRUMENTATION;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sceneClockStart).count();
    ThreadTimes now = threadTimes();
    double frames = (double)state.iterations();
    if (frames <= 0 || seconds <= 0) return;
    SceneFigures& s = scenes[scene];
    s.fps = frames / seconds;
    s.gameMs = (now.game - sceneThreadsStart.game) * 1000 / frames;
    s.rasterMs = (now.raster - sceneThreadsStart.raster) * 1000 / frames;
    s.otherMs = (now.other - sceneThreadsStart.other) * 1000 / frames;
    s.measured = true;
    // the share of frames whose backdrop came from the picture kept while
    // the camera stood still (render/backdrop_cache.h)
    if (scene != SCENE_REFERENCE_FIRST && scene != SCENE_REFERENCE_LAST) {
        state.counters["backdrop_kept"] = (backdropFramesFromKept - sceneKeptStart) / frames;
        // and of frames whose whole field up to the ground came from the
        // one kept with its stencil marks
        state.counters["field_kept"] = (fieldFramesFromKept - sceneFieldsKeptStart) / frames;
    }
    state.counters["game_thread_ms"] = s.gameMs;
    state.counters["raster_threads_ms"] = s.rasterMs;
}

// ---- the reference scene ------------------------------------------------------
GLuint referenceTexture = 0;

void makeReferenceTexture() {
    static unsigned char pixels[512 * 512 * 4];
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            unsigned char* p = pixels + (y * 512 + x) * 4;
            p[0] = (unsigned char)(x / 2);
            p[1] = (unsigned char)(y / 2);
            p[2] = (unsigned char)(((x / 32) ^ (y / 32)) & 1 ? 200 : 60);
            p[3] = 255;
        }
    glGenTextures(1, &referenceTexture);
    glBindTexture(GL_TEXTURE_2D, referenceTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// One frame of the reference: the picture over the whole window, a
// half-transparent quad blended over it, the swap and a finish.
void referenceFrame() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    bool depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, referenceTexture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.2f, 0.3f, 0.8f, 0.5f);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    // back to the game's baseline
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(spriteTransparency);
    glEnable(GL_ALPHA_TEST);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glutSwapBuffers();
    glFinish();
}

// The game's options this run started with ("" for the defaults): each
// benchmark carries them as its label, and the pictures in their names.
std::string modeName;

void report(benchmark::State& state, const char* picture, int scene) {
    keepFigures(state, scene);
    if (!modeName.empty()) state.SetLabel("game options: " + modeName);
    std::string file = picture;  // "battle", "battle-soft"
    for (char c : modeName)
        if (std::isalnum((unsigned char)c)) file += c;
        else if (file.back() != '-') file += '-';
    savePicture(file.c_str());
    // the same moment again with the lights and the soft effects drawn
    // straight into the window, to compare the two pictures
    // (only where they are gathered small: with blending on)
    if (std::getenv("TOV_BENCH_SHOTS") && gatherLightsSmall && gatherEffectsSmall && glIsEnabled(GL_BLEND) &&
        scene != SCENE_REFERENCE_FIRST && scene != SCENE_REFERENCE_LAST) {
        gatherLightsSmall = gatherEffectsSmall = false;
        uint8_t updating = frameUpdating;
        frameUpdating = 1;  // draw without moving the game on
        drawFrame();
        glFinish();
        frameUpdating = updating;
        gatherLightsSmall = gatherEffectsSmall = true;
        file += "-straight";
        savePicture(file.c_str());
    }
    state.counters["all_threads_ms"] = (processSeconds() - processStart) * 1000 / (double)state.iterations();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void measureReference(benchmark::State& state, int scene) {
    for (int f = 0; f < 10; f++) referenceFrame();
    startMeasuring();
    for (auto _ : state) referenceFrame();
    report(state, scene == SCENE_REFERENCE_FIRST ? "reference" : "reference-last", scene);
}

// The table at the end: each scene's rate over the reference's (the mean of
// its two runs, or the one that ran), and where the processor time went.
void printRatios() {
    double sum = 0, work = 0;
    int n = 0;
    for (int s : {SCENE_REFERENCE_FIRST, SCENE_REFERENCE_LAST})
        if (scenes[s].measured) {
            sum += scenes[s].fps;
            work += scenes[s].gameMs + scenes[s].rasterMs + scenes[s].otherMs;
            n++;
        }
    double reference = n > 0 ? sum / n : 0, referenceWork = n > 0 ? work / n : 0;
    std::printf("\nDrawn frames%s%s, as ratios to the reference scene of this run (%.1f fps):\n",
                modeName.empty() ? "" : " with ", modeName.c_str(), reference);
    std::printf("  %-24s %8s %7s   %-40s %s\n", "scene", "fps", "ratio",
                "processor ms per frame: game thread, raster threads, other", "work ratio");
    for (const SceneFigures& s : scenes) {
        if (!s.measured) continue;
        double sceneWork = s.gameMs + s.rasterMs + s.otherMs;
        std::printf("  %-24s %8.1f %7.3f   %6.2f %6.2f %6.2f %27.3f\n", s.name, s.fps,
                    n > 0 ? s.fps / reference : 0.0, s.gameMs, s.rasterMs, s.otherMs,
                    sceneWork > 0 ? referenceWork / sceneWork : 0.0);
    }
    // The work ratio (the reference's processor time per frame over the
    // scene's) moves far less than the rates when other programs share the
    // processors; the rates' ratio is the one a player sees.
    std::fflush(stdout);
}

}  // namespace

static void BM_DrawReferenceScene(benchmark::State& state) { measureReference(state, SCENE_REFERENCE_FIRST); }

static void BM_DrawIdlePlayField(benchmark::State& state) {
    freshMatch(false);
    startMeasuring();
    for (auto _ : state) oneFrame();
    report(state, "idle", SCENE_IDLE);
}

static void BM_DrawModelsPoweringUpWithAuras(benchmark::State& state) {
    freshMatch(true);
    for (int f = 0; f < 60; f++) {
        holdPowerUp();
        oneFrame();
    }
    startMeasuring();
    for (auto _ : state) {
        holdPowerUp();
        oneFrame();
    }
    state.counters["aura"] = players[1].auraSize;
    report(state, "auras", SCENE_AURAS);
}

static void BM_DrawHeavyBattle(benchmark::State& state) {
    freshMatch(true);
    int frame = 0;
    for (int f = 0; f < 120; f++) {
        feedBattle(frame++);
        oneFrame();
    }
    startMeasuring();
    for (auto _ : state) {
        feedBattle(frame++);
        oneFrame();
    }
    state.counters["balls"] = activeKiBallCount();
    state.counters["explosions"] = liveExplosionCount();
    state.counters["smoke"] = liveSmokePuffs(1) + liveSmokePuffs(2);
    state.counters["blood"] = liveBloodDrops(1) + liveBloodDrops(2);
    state.counters["debris"] = liveDebrisPieces(1) + liveDebrisPieces(2);
    report(state, "battle", SCENE_BATTLE);
}

// The same battle with both fighters swaying sideways together, so the
// camera follows them every frame (as in a real fight): no frame can lay
// the backdrop or the field from a kept picture.
static void BM_DrawHeavyBattleCameraMoving(benchmark::State& state) {
    freshMatch(true);
    int frame = 0;
    auto feedSwaying = [&frame]() {
        feedBattle(frame);
        float sway = 0.8f * std::sin(frame * 0.05f);
        players[1].x += sway;
        players[2].x += sway;
        frame++;
    };
    for (int f = 0; f < 120; f++) {
        feedSwaying();
        oneFrame();
    }
    startMeasuring();
    for (auto _ : state) {
        feedSwaying();
        oneFrame();
    }
    report(state, "battle-moving", SCENE_BATTLE_MOVING);
}

static void BM_DrawReferenceSceneAgain(benchmark::State& state) { measureReference(state, SCENE_REFERENCE_LAST); }

// Each scene runs for its minimum time, or, with TOV_BENCH_FRAMES set, for
// exactly that many frames: the same moment of the game every run, so the
// pictures of two builds (TOV_BENCH_SHOTS) can be compared pixel by pixel.
void registerScenes() {
    struct Scene {
        const char* name;
        void (*run)(benchmark::State&);
        double seconds;
    };
    static const Scene list[] = {
        {"BM_DrawReferenceScene", BM_DrawReferenceScene, 2.0},
        {"BM_DrawIdlePlayField", BM_DrawIdlePlayField, 3.0},
        {"BM_DrawModelsPoweringUpWithAuras", BM_DrawModelsPoweringUpWithAuras, 3.0},
        {"BM_DrawHeavyBattle", BM_DrawHeavyBattle, 3.0},
        {"BM_DrawHeavyBattleCameraMoving", BM_DrawHeavyBattleCameraMoving, 3.0},
        {"BM_DrawReferenceSceneAgain", BM_DrawReferenceSceneAgain, 2.0},
    };
    const char* frames = std::getenv("TOV_BENCH_FRAMES");
    long fixed = frames ? std::strtol(frames, nullptr, 10) : 0;
    for (const Scene& scene : list) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(scene.name, scene.run);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (fixed > 0) b->Iterations(fixed);
        else b->MinTime(scene.seconds);
    }
}

int main(int argc, char** argv) {
    registerScenes();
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
    makeReferenceTexture();
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    benchmark::Shutdown();
    return 0;
}
