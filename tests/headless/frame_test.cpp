// The frame update driver: the time model, warm-up, slow motion, pause,
// screen shake, the random source, the statistics tick and the first-frame
// loading, all on the fake seam's hand-driven clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/terrain.h"

namespace {

// Counts overlapping matches, because each search resumes one character past the last hit. For
// example, "aa" in "aaa" counts 2. The warm-up test uses it to count the "resetplay" lines a frame
// prints.
int countOf(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) n++;
    return n;
}

// A quiet match between two idle fighters, on the fake clock, with the
// previous frame ending "now".
void idleMatch() {
    // Every test that calls this starts from the same global state, because all these flags are
    // globals shared across tests in the one process.
    installFakeSeam();
    setDefaultSettings();
    firstRunLoading = 0;
    gameRunning = 1;
    freezeRequest = 0;
    frameUpdating = 0;
    paused = 0;
    levelChangeFrames = 0;
    netActive = netConnected = 0;
    selectingCharacters = 0;
    // resetPlay prints a "resetplay" line, so its output is captured and thrown away; the next
    // capture then holds only what later frames print.
    testing::internal::CaptureStdout();
    resetPlay();
    testing::internal::GetCapturedStdout();
    // These are set after resetPlay, so each test starts from them whatever resetPlay leaves
    // behind.
    warmup = 0;
    slowFactor = 1;
    slowRequest = 0;
    screenShake = 0;
    intensity = 0;
    uploadTime = 0;
    // The previous frame is made to end at the fake clock's present time, so a first frame of dt
    // seconds measures exactly dt.
    frameStart = fake.now;
}

// Runs frames of dt seconds and returns what they printed.
std::string framesPrinting(int n, double dt) {
    // Only what these frames print is captured, so that output is kept apart from output printed
    // earlier in the test.
    testing::internal::CaptureStdout();
    runFrames(n, dt);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// With a tick of 1/20 s, framesPerTick is slow × fps / 20. For example, 144 fps in slow motion 10
// gives 72 frames per tick, while realFramesPerTick stays at 7.2. At 5 fps a tick lasts only a
// quarter of a frame.
TEST(FrameTime, FramesPerTick) {
    struct {
        double fps;
        float slow;
    } cases[] = {{60, 1}, {60, 2}, {20, 1}, {30, 1}, {144, 10}, {5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, slow motion " << c.slow);
        idleMatch();
        // Paused, as with the menu open, so the match stays still while the time model still runs.
        paused = 1;
        // The first frame sets frameTime from frameStart, and slowFactor changes only after it, so
        // the second frame's values show the new factor.
        runFrames(1, 1.0 / c.fps);
        slowFactor = c.slow;
        runFrames(1, 1.0 / c.fps);
        // a tick is 1/20 s: at 60 fps a tick spans 3 frames, slow motion stretches it
        EXPECT_NEAR(framesPerTick, c.slow * c.fps / 20.0, 1e-6);
        EXPECT_NEAR(realFramesPerTick, c.fps / 20.0, 1e-6);
        EXPECT_NEAR(frameTime, 1.0 / c.fps, 1e-9);
        // a rate of 0.6 per tick moves 0.6 / framesPerTick per frame
        if (c.fps == 60 && c.slow == 1) {
            EXPECT_NEAR(0.6 / framesPerTick, 0.2, 1e-6);
        }
    }
    slowFactor = 1;
}

// A frame of 25 ms with 5 ms of upload time pending should count only 20 ms.
TEST(FrameTime, UploadTimeComesOffTheNextFrame) {
    idleMatch();
    paused = 1;
    uploadTime = 0.005;
    advanceClock(0.025);
    // Read before the call, because the expected value uses the upload time that was pending when
    // the frame began.
    double before = uploadTime;
    updateFrame();
    EXPECT_NEAR(frameTime, 0.025 - before, 1e-9);
}

// At 60 fps and above, warm-up drops one per frame, so 60 reaches 1 after 59 frames. At low rates
// it drops by more: at 10 fps, 60 reaches 1 after 20 frames, about 3 per frame.
TEST(FrameWarmup, CountsDownToResetPlay) {
    struct {
        double fps;
        int start;
        int framesToOne;
    } cases[] = {{60, 60, 59}, {100, 60, 59}, {60, 2, 1}, {10, 60, 20}, {15, 60, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps from " << c.start);
        idleMatch();
        runFrames(1, 1.0 / c.fps);  // settles the frame time
        warmup = c.start;
        int framesToOne = -1, resets = 0;
        // The bound of 2·start+2 frames ends the loop even if warm-up never reaches 0; the loop
        // otherwise stops once it does.
        for (int f = 1; f <= 2 * c.start + 2 && warmup > 0; f++) {
            std::string out = framesPrinting(1, 1.0 / c.fps);
            resets += countOf(out, "resetplay\n");
            // The frame that leaves warm-up at 1 must already have printed the one resetPlay line.
            if (warmup == 1) {
                framesToOne = f;
                EXPECT_EQ(resets, 1);  // resetPlay ran in the frame that reached 1
            }
        }
        EXPECT_EQ(framesToOne, c.framesToOne);
        EXPECT_EQ(resets, 1) << "the match starts at every frame rate";
        EXPECT_EQ(warmup, 0);
        // above 20 fps exactly one per frame
        if (c.fps > 20) {
            EXPECT_EQ(framesToOne, c.start - 1);
        }
    }
}

// While paused, 40 frames leave warm-up untouched.
TEST(FrameWarmup, HeldWhileTheMenuIsOpen) {
    idleMatch();
    paused = 1;
    warmup = 30;
    runFrames(40, 1.0 / 60);
    EXPECT_EQ(warmup, 30);
}

TEST(FrameSlowMotion, EasesInAtSixteenAndOutAtFourPerSecond) {
    idleMatch();
    paused = 1;
    // This frame only settles the frame time, so the ramp below starts from a known frameTime.
    runFrames(1, 1.0 / 60);
    // requests held for a quarter of a second: 16 per second up from 1
    for (int f = 0; f < 15; f++) {
        slowRequest = 20;
        runFrames(1, 1.0 / 60);
    }
    EXPECT_NEAR(slowFactor, 1 + 16 * 0.25, 1e-3);
    for (int f = 0; f < 45; f++) {
        slowRequest = 20;
        runFrames(1, 1.0 / 60);
    }
    EXPECT_FLOAT_EQ(slowFactor, 10);  // held at the ceiling
    // the last request still lasts 19 frames, then it falls at 4 per second
    runFrames(19, 1.0 / 60);
    EXPECT_EQ(slowRequest, 0);
    EXPECT_FLOAT_EQ(slowFactor, 10);
    runFrames(30, 1.0 / 60);
    EXPECT_NEAR(slowFactor, 10 - 4 * 0.5, 1e-3);
    // the ramp is in real time: the same half second at 30 fps
    runFrames(15, 1.0 / 30);
    EXPECT_NEAR(slowFactor, 10 - 4 * 1.0, 1e-3);
    runFrames(120, 1.0 / 60);
    EXPECT_FLOAT_EQ(slowFactor, 1);  // and never below 1
}

TEST(FramePause, StandsStillUntilResumed) {
    idleMatch();
    runFrames(2, 1.0 / 60);
    // The shake is set before stopping, so the test can show it does not decay while the game
    // stands still.
    screenShake = 0.05f;
    gameRunning = 0;
    float spin = spinAngle, shake = screenShake;
    float x1 = players[1].x, y2 = players[2].y;
    int32_t counter = frameCounter;
    warmup = 20;
    // The first frame after gameRunning drops still counts, and it sets frameUpdating.
    runFrames(1, 1.0 / 60);
    EXPECT_EQ(frameUpdating, 1);  // from now on the display callback does not call updateFrame
    EXPECT_EQ(frameCounter, counter + 1);
    // even a call that comes anyway moves nothing
    runFrames(1, 1.0 / 60);
    EXPECT_EQ(spinAngle, spin);
    EXPECT_EQ(screenShake, shake);
    EXPECT_EQ(warmup, 20);
    EXPECT_EQ(players[1].x, x1);
    EXPECT_EQ(players[2].y, y2);
    // the pause key: the one call 40 ms after it runs to the end, and its
    // frame time spans the whole pause
    gameRunning = 1;
    // frameStart did not move during the stop, so the resuming frame spans all 10 seconds, and
    // warm-up starts falling again.
    advanceClock(10.0);
    updateFrame();
    EXPECT_NEAR(frameTime, 10.0, 1e-6);
    EXPECT_EQ(frameUpdating, 0);
    EXPECT_LT(warmup, 20);
    warmup = 0;
}

// freezeRequest alone turns gameRunning off. The flags are put back afterwards because later tests
// share them.
TEST(FramePause, FreezeRequestStopsTheGame) {
    idleMatch();
    freezeRequest = 1;
    runFrames(1, 1.0 / 60);
    EXPECT_EQ(gameRunning, 0);
    EXPECT_EQ(frameUpdating, 1);
    freezeRequest = 0;
    gameRunning = 1;
    frameUpdating = 0;
}

// Each frame takes 0.004 off the size of the shake and flips its sign. For example, 0.05 gives
// 0.046, then −0.042, and so on, until the shake becomes exactly 0.
TEST(FrameEffects, ScreenShakeAlternatesAndDiesAway) {
    for (float start : {0.05f, -0.05f, 0.5f, 0.012f}) {
        SCOPED_TRACE(start);
        idleMatch();
        paused = 1;
        screenShake = start;
        // This is the expected size plus one step. A start above 0.1 is expected to come out at
        // 0.1 on the first frame, so 0.5 gives 0.1, then 0.096.
        float prev = std::fabs(start) > 0.1f ? 0.1f + 0.004f : std::fabs(start);
        int sign = start > 0 ? 1 : -1;
        for (int f = 0; f < 40; f++) {
            runFrames(1, 1.0 / 60);
            if (screenShake == 0) break;
            // one step closer to zero, on the other side
            EXPECT_NEAR(std::fabs(screenShake), prev - 0.004f, 1e-5);
            EXPECT_EQ(screenShake > 0 ? 1 : -1, -sign);
            sign = screenShake > 0 ? 1 : -1;
            prev = std::fabs(screenShake);
        }
        EXPECT_EQ(screenShake, 0);
        // The last nonzero size seen is within one step of 0.01, so the shake goes to zero from
        // about that size.
        EXPECT_LE(prev, 0.01f + 0.004f + 1e-6);
    }
}

TEST(FrameEffects, SpinAngleGrowsTenPerTickAndWraps) {
    idleMatch();
    paused = 1;
    runFrames(1, 1.0 / 60);
    spinAngle = 0;
    // At 60 fps, three frames make one tick, and one tick adds 10.
    runFrames(3, 1.0 / 60);  // one tick
    EXPECT_NEAR(spinAngle, 10, 1e-4);
    spinAngle = 358;
    // 358 plus a third of a tick would pass 360. The test expects exactly 0, not 1.33, so the
    // angle is reset rather than wrapped modulo 360.
    runFrames(1, 1.0 / 60);
    EXPECT_EQ(spinAngle, 0);
}

// randomInt(n) returns from 0 to n inclusive. Only the generator's top raw value of 32767 gives n,
// with randomFraction at 1. In 2^20 draws that is expected about 32 times; the bound allows up to
// 128.
TEST(FrameRandom, RangeAndFraction) {
    // The generator state is saved and put back, so other tests see the sequence they would have
    // seen anyway.
    uint32_t saved = randomState;
    int seenMax = 0, seenZero = 0;
    int buckets[3] = {};
    const int draws = 1 << 20;
    for (int i = 0; i < draws; i++) {
        int v = randomInt(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        if (v == 3) {
            EXPECT_EQ(randomFraction, 1.0f);  // only at the generator's maximum
            seenMax++;
        } else {
            buckets[v]++;
        }
        if (randomFraction == 0.0f) seenZero++;
    }
    // 3 comes about once in 32768 draws; 0, 1 and 2 almost uniformly
    EXPECT_GT(seenMax, 0);
    EXPECT_LT(seenMax, 4 * draws / 32768);
    EXPECT_GT(seenZero, 0);
    // Each of 0, 1 and 2 must come within 1% of the draws, about 10,486, of a third.
    for (int b : buckets) EXPECT_NEAR(b, draws / 3.0, draws * 0.01);
    // n = 0 may only give 0, and raw values must stay within 0 to 32767 for every n.
    for (int n : {0, 1, 100, 1000, 32767}) {
        for (int i = 0; i < 1000; i++) {
            int v = randomInt(n);
            ASSERT_GE(v, 0);
            ASSERT_LE(v, n);
            int raw = randomRaw();
            ASSERT_GE(raw, 0);
            ASSERT_LE(raw, 32767);
        }
    }
    randomState = saved;
}

TEST(FrameRandom, SameSequenceFromTheSameState) {
    uint32_t saved = randomState;
    int first[50], second[50];
    randomState = 1;  // where every run starts: the generator is never seeded
    for (int& v : first) v = randomInt(1000);
    randomState = 1;
    for (int& v : second) v = randomInt(1000);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    int distinct = 0;
    for (int i = 1; i < 50; i++) distinct += first[i] != first[i - 1];
    // At least 41 of the 49 neighbouring pairs must differ, so the same state does not just repeat
    // one value.
    EXPECT_GT(distinct, 40);
    randomState = saved;
}

TEST(FrameRandomDeathTest, EveryRunStartsAtTheSameState) {
    // a fresh copy of this program (re-executed, not forked) starts unseeded
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "state %u\n", (unsigned)randomState);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "state 1\n");
    GTEST_FLAG_SET(death_test_style, "fast");
}

TEST(FrameStats, FpsLineOnceASecond) {
    installFakeSeam();
    netActive = netConnected = 0;
    displayFrameCount = 37;
    frameCounter = 40;
    testing::internal::CaptureStdout();
    // One call prints the count of displayed frames and zeroes both counters.
    onStatsTimer(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "fps: 37\n");
    EXPECT_EQ(displayFrameCount, 0);
    EXPECT_EQ(frameCounter, 0);

    netActive = netConnected = 1;
    displayFrameCount = 60;
    recvUpds = 50;
    recvKeys = 4;
    recvMols = 2;
    // That is 50 updates × 112 + 4 keys × 5 + 2 mols × 24 = 5,668 bytes, plus 30. The printed line
    // names those 30 as dropped, so the dropped figure is what the three counts do not cover.
    int32_t bytes = 50 * 112 + 4 * 5 + 2 * 24 + 30;
    recvBytes = bytes;
    testing::internal::CaptureStdout();
    onStatsTimer(2);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "fps: 60, MOLS:2, UPDS:50, KEYS:4, good for %i bytes of traffic with 30 bytes "
                  "dropped.\n",
                  bytes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(recvUpds, 0);
    EXPECT_EQ(recvKeys, 0);
    EXPECT_EQ(recvMols, 0);
    EXPECT_EQ(recvBytes, 0);
    netActive = netConnected = 0;
}

TEST(FrameDeterminism, SameClockSameMatch) {
    float x[2][3], y[2][3], ki[2][3];
    // Slots 1 and 2 are the fighters. The whole array is copied after the first run's idleMatch
    // and copied back in the second run, so both runs start from identical fighters.
    static Player start[3];
    for (int run = 0; run < 2; run++) {
        idleMatch();
        if (run == 0) std::memcpy((void*)start, (void*)players, sizeof start);
        else std::memcpy((void*)players, (void*)start, sizeof start);
        randomState = 12345;
        players[1].keyRight = 1;
        players[2].keyUp = 1;
        // Every third frame lasts 1/45 s instead of 1/60 s, so both runs go through the same
        // uneven clock.
        for (int f = 0; f < 90; f++) runFrames(1, f % 3 ? 1.0 / 60 : 1.0 / 45);
        for (int p = 1; p <= 2; p++) {
            x[run][p] = players[p].x;
            y[run][p] = players[p].y;
            ki[run][p] = players[p].ki;
        }
        players[1].keyRight = 0;
        players[2].keyUp = 0;
    }
    for (int p = 1; p <= 2; p++) {
        // Exact equality, not closeness: the same clock and seed must give bit-for-bit the same
        // positions and ki.
        EXPECT_EQ(x[0][p], x[1][p]);
        EXPECT_EQ(y[0][p], y[1][p]);
        EXPECT_EQ(ki[0][p], ki[1][p]);
    }
}

// In a death test's child: its console on the error stream, the fake seam,
// a game folder of its own, and the first frame, which loads everything.
static void loadGameInChild() {
    // stdout is flushed first, so buffered text goes out before stdout is pointed at stderr, which
    // the death test matches against.
    std::fflush(stdout);
    dup2(2, 1);
    installFakeSeam();
    // Exit code 98 marks a game folder that could not be made, which differs from both a pass and
    // the test's own exits.
    if (enterTempGameDir().empty()) std::_Exit(98);
    setDefaultSettings();
    // firstRunLoading makes this first updateFrame do the full loading path. autoConnect is
    // cleared so loading does not start a connection.
    firstRunLoading = 1;
    autoConnect = 0;
    updateFrame();
}

TEST(FrameLoadingDeathTest, FirstFrameLoadsEverythingInOrder) {
    // The sounds must load in this fixed order, and the fake seam's list of loaded samples must
    // match it. Loading also ends with the GUI shown, the loading screen gone and firstRunLoading
    // cleared.
    EXPECT_EXIT(
        {
            loadGameInChild();
            std::printf("after: firstRunLoading=%d guiVisible=%d loadingScreen=%d\n",
                        firstRunLoading, guiVisible, loadingScreenActive);
            std::printf("samples:");
            for (const std::string& s : fake.samplesLoaded) std::printf(" %s", s.c_str());
            std::printf("\n");
            std::fflush(stdout);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "Checking for original levels\n.*"
        "Loading sounds:\n"
        "\tLoading: data/sound/fire.wav\n\tLoading: data/sound/explosion1.wav\n"
        "\tLoading: data/sound/explosion2.wav\n\tLoading: data/sound/explosion3.wav\n"
        "\tLoading: data/sound/hit.wav\n\tLoading: data/sound/tier.wav\n"
        "\tLoading: data/sound/zanzoken.wav\n\tLoading: data/sound/elec.wav\n"
        "\tLoading: data/sound/kame.wav\n\tLoading: data/sound/use.wav\n"
        "\tLoading: data/sound/boost.wav\n\tLoading: data/sound/kiuse.wav\n"
        ".*TOV up and running\\.\n"
        "after: firstRunLoading=0 guiVisible=1 loadingScreen=0\n"
        "samples: data/sound/fire.wav data/sound/explosion1.wav data/sound/explosion2.wav "
        "data/sound/explosion3.wav data/sound/hit.wav data/sound/tier.wav "
        "data/sound/zanzoken.wav data/sound/elec.wav data/sound/kame.wav data/sound/use.wav "
        "data/sound/boost.wav data/sound/kiuse.wav\n");
}

TEST(FrameResetPlayDeathTest, FightersStandReadyOnTheGround) {
    EXPECT_EXIT(
        {
            loadGameInChild();  // loads the levels and characters
            players[1].x = 3;
            players[2].health = 5;
            players[1].keyKi = 1;
            players[2].kills = 4;
            matchOver = 1;
            intensity = 200;
            resetPlay();
            int bad = 0;
            for (int p = 1; p <= 2; p++) {
                const Player& f = players[p];
                float x = p == 1 ? -1.0f : 1.0f;
                // A fighter counts as on the ground when its own point is free and either it is at
                // the floor height of −1.8 or the point 0.01 below it is not free.
                bool onGround = isFree(f.x, f.y) && (f.y <= -1.8f + 1e-4f || !isFree(f.x, f.y - 0.01f));
                // Besides position, resetPlay must restore health 150, ki 65, power 0.1, the free
                // state, zero kills, released keys, facing away from the middle, tumble speed 30,
                // and a trail filled with the current position.
                if (f.x != x || !onGround || f.health != 150 || std::fabs(f.ki - 65) > 1e-3f ||
                    std::fabs(f.power - 0.1f) > 1e-6f || f.state != STATE_FREE || f.kills != 0 ||
                    f.keyKi || f.facing != (p == 1 ? -1 : 1) || f.tumbleSpeed != 30 ||
                    f.trail[1][0] != f.x || f.trail[39][1] != f.y) {
                    std::printf("fighter %d: x %g y %g health %g ki %g power %g state %d\n", p, f.x,
                                f.y, f.health, f.ki, f.power, f.state);
                    bad++;
                }
            }
            if (matchOver || intensity != 0) bad++;
            std::printf("resetPlay checks: %s\n", bad ? "failed" : "ok");
            std::fflush(stdout);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "resetplay\n.*resetPlay checks: ok\n");
}
