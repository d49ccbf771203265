// The fighter update through the real frame update with a controlled clock:
// flight, collision, dash, vanish, push-out, the ki economy, burst,
// transformation, the close strike, and a recorded-input replay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/levels.h"
#include "content/md2.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/movement.h"
#include "match/moves.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/terrain.h"


namespace {

// ---- a test level -----------------------------------------------------------------
// A level of our own: a floor below y -1.9, and optionally a hill and a wall.
// The pixel (col, row) is tested for the points of world row row + 1 (the
// terrain's one-row offset), so it covers y from (row + 1) x 12/512 - 2.1.
enum LevelShape { LEVEL_FLOOR = 0, LEVEL_HILL = 1, LEVEL_WALL = 2 };
constexpr float HILL_TOP = 0.0f;   // hill: |x| < 1, up to y 0
constexpr float WALL_LEFT = 2.5f;  // wall: x from 2.5 to 3.5, full height
constexpr float PIXEL = 12.0f / 512.0f;

std::vector<uint8_t> levelLive(LEVEL_BYTES), levelCopy(LEVEL_BYTES);

bool solidAt(int shape, float x, float y) {
    if (y < -1.9f) return true;
    if ((shape & LEVEL_HILL) && std::fabs(x) < 1.0f && y < HILL_TOP) return true;
    if ((shape & LEVEL_WALL) && x >= WALL_LEFT && x < WALL_LEFT + 1.0f) return true;
    return false;
}

struct SavedLevels {
    int32_t count;
    uint8_t* live;
    uint8_t* pristine;
    int32_t current;
};

void installLevel(int shape) {
    for (int row = 0; row < 512; row++) {
        float y = (row + 1.5f) * PIXEL - 2.1f;
        for (int col = 0; col < 512; col++) {
            float x = (col + 0.5f) * PIXEL - 6.0f;
            uint8_t* px = &levelCopy[(size_t)row * 2048 + col * 4];
            px[0] = 90;
            px[1] = 70;
            px[2] = 40;
            px[3] = solidAt(shape, x, y) ? 255 : 0;
        }
    }
    levelLive = levelCopy;
    levelPixels[0] = levelLive.data();
    levelPristine[0] = levelCopy.data();
    levelCount = 1;
    currentLevel = 0;
}

// A fighter at rest at a place of the test's choosing.
void parkInAir(Player& p, float x, float y) {
    p.x = x;
    p.y = y;
    p.velX = p.velY = 0;
    for (int t = 0; t < 40; t++) {
        p.trail[t][0] = x;
        p.trail[t][1] = y;
    }
}

class FighterTest : public ::testing::Test {
protected:
    // The level list as other tests left it, put back afterwards.
    SavedLevels saved{levelCount, levelPixels[0], levelPristine[0], currentLevel};

    // Also used to start afresh between the cases of a table.
    void SetUp() override {
        installFakeSeam();
        firstRunLoading = 0;
        paused = 0;
        warmup = 0;
        gameRunning = 1;
        freezeRequest = 0;
        selectingCharacters = 0;
        levelChangeFrames = 0;
        matchOver = 0;
        gameMode = 0;
        netActive = netConnected = 0;
        hosting = 0;
        settings.computerOpponent = 0;
        settings.showParticles = 0;
        settings.showBlood = 0;
        uncappedPower = 0;
        slowFactor = 1;
        slowRequest = 0;
        intensity = 0;
        fighterSize = 0.15f;
        installLevel(LEVEL_FLOOR);
        for (int i = 1; i <= 2; i++) {
            Player& p = players[i];
            char* name = p.name;
            Md2Model *model = p.model, *modelSsj = p.modelSsj;
            p = Player{};
            p.name = name;
            p.model = model;
            p.modelSsj = modelSsj;
        }
        resetPlay();
        frameStart = fake.now;  // the next frame lasts exactly its dt
        uploadTime = 0;
    }

    void TearDown() override {
        levelCount = saved.count;
        levelPixels[0] = saved.live;
        levelPristine[0] = saved.pristine;
        currentLevel = saved.current;
        paused = 1;
    }

    // Another level shape; resetPlay restores the live pixels from the copy.
    void useLevel(int shape) {
        installLevel(shape);
        resetPlay();
        frameStart = fake.now;
    }

    // Frames of dt seconds each through the real frame update.
    static void frames(int n, double dt) { runFrames(n, dt); }
};

Player& P1() { return players[1]; }
Player& P2() { return players[2]; }

// ---- flight -------------------------------------------------------------------------

struct TopSpeedCase {
    float power;
    bool boosted;
    float expected;
    float tolerance;
};

TEST_F(FighterTest, TopSpeedGrowsWithPowerUpToTheCap) {
    const TopSpeedCase cases[] = {
        {0.1f, false, 0.046f, 1e-6f},
        {1.0f, false, 0.1f, 1e-6f},
        {1.72f, false, 0.14333333f, 2e-4f},  // the cap is reached at 1.7222
        {1.75f, false, 0.14333333f, 1e-6f},
        {20.0f, false, 0.14333333f, 1e-6f},
        {0.1f, true, 0.046f * 1.7f, 1e-6f},
        {1.75f, true, 0.24366666f, 1e-6f},
        {40.0f, true, 0.24366666f, 1e-6f},
    };
    for (const TopSpeedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "power " << c.power << " boosted " << c.boosted);
        Player& p = P2();
        p.power = c.power;
        p.boosted = c.boosted;
        EXPECT_NEAR(topSpeed(p), c.expected, c.tolerance);
    }
}

struct AccelerationCase {
    double fps;
    float power;
    bool boosted;
};

// Acceleration is a quarter of the top speed per frame, whatever the frame
// rate: four frames from rest reach the top speed, and holding on stays there.
TEST_F(FighterTest, FourFramesToTopSpeedAtAnyFrameRate) {
    const AccelerationCase cases[] = {
        {20, 0.1f, false}, {60, 0.1f, false}, {20, 5.0f, false}, {60, 5.0f, false}, {60, 5.0f, true},
    };
    for (const AccelerationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, power " << c.power << " boosted " << c.boosted);
        SetUp();
        Player& p = P2();
        parkInAir(p, -4.0f, 3.0f);
        parkInAir(P1(), 4.0f, 3.0f);
        p.power = c.power;
        p.ki = kiCeiling(p);
        p.boosted = c.boosted;
        p.keyRight = 1;
        float top = topSpeed(p);
        frames(3, 1.0 / c.fps);
        EXPECT_LT(p.velX, top - top / 8) << "not yet at top speed after three frames";
        frames(1, 1.0 / c.fps);
        EXPECT_NEAR(p.velX, top, 1e-5f);
        frames(10, 1.0 / c.fps);
        EXPECT_NEAR(p.velX, top, top / 4 + 1e-5f) << "held within one step of the top speed";
        EXPECT_GT(p.x, -4.0f);
    }
}

// Letting go in the air slows the fighter by friction until the stop threshold.
TEST_F(FighterTest, AirFrictionStopsAReleasedFighter) {
    Player& p = P2();
    parkInAir(p, -3.0f, 3.0f);
    parkInAir(P1(), 4.0f, 3.0f);
    p.keyUp = 1;
    frames(6, 1.0 / 60);
    float flying = p.velY;
    EXPECT_GT(flying, 0.0f);
    p.keyUp = 0;
    frames(1, 1.0 / 60);
    EXPECT_LT(p.velY, flying);
    EXPECT_GT(p.velY, 0.0f);
    frames(120, 1.0 / 60);
    EXPECT_EQ(p.velY, 0.0f);
}

// Pressing into solid ground keeps the velocity: the fighter creeps only along
// the free look-ahead points and never enters the ground.
TEST_F(FighterTest, AWallKeepsTheVelocity) {
    struct WallCase {
        int shape;
        float startX, startY;
        int key;  // 0 down into the floor, 1 right into the wall
    };
    const WallCase cases[] = {{LEVEL_FLOOR, -3.0f, -1.6f, 0}, {LEVEL_WALL, 2.2f, 3.0f, 1}};
    for (const WallCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape);
        useLevel(c.shape);
        Player& p = P2();
        parkInAir(p, c.startX, c.startY);
        parkInAir(P1(), -5.0f, 5.0f);
        if (c.key == 0) p.keyDown = 1;
        else p.keyRight = 1;
        frames(90, 1.0 / 60);
        float top = topSpeed(p);
        EXPECT_TRUE(isFree(p.x, p.y)) << "the centre never enters the ground";
        if (c.key == 0) {
            EXPECT_NEAR(p.velY, -top, 1e-5f) << "the velocity stays while blocked";
            EXPECT_LT(p.y, -1.9f + fighterSize / 2 + 0.03f) << "pressed against the floor";
        } else {
            EXPECT_NEAR(p.velX, top, 1e-5f) << "the velocity stays while blocked";
            // the wall's edge lies within a pixel of WALL_LEFT
            EXPECT_LT(p.x, WALL_LEFT + PIXEL);
            EXPECT_GT(p.x, WALL_LEFT - top - PIXEL) << "pressed against the wall";
        }
    }
}

// ---- dash and push-out ------------------------------------------------------------------

// A double tap down over the hill puts the fighter into it; the push-out of the
// same frame lifts it by 0.01 steps until its feet are at the surface.
TEST_F(FighterTest, ADashIntoAHillIsPushedOut) {
    struct DashCase {
        int shape;
        float startY;
        float surface;  // top of the ground below the fighter
    };
    const DashCase cases[] = {{LEVEL_FLOOR, -1.0f, -1.9f}, {LEVEL_HILL, 0.9f, HILL_TOP}};
    for (const DashCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape);
        useLevel(c.shape);
        Player& p = P2();
        parkInAir(p, 0.3f, c.startY);
        parkInAir(P1(), -5.0f, 5.0f);
        float kiBefore = p.ki;
        p.keyDown = 1;
        frames(1, 1.0 / 60);
        p.keyDown = 0;
        frames(2, 1.0 / 60);
        ASSERT_GT(p.y, c.startY - 0.1f) << "no dash yet";
        p.keyDown = 1;
        frames(1, 1.0 / 60);
        // c.startY - 1.3 lies inside the ground: the feet were lifted out to
        // the surface (the frame's own flight may sink them by a hair again;
        // the next push-out takes care of that).
        float feet = p.y - fighterSize / 2;
        EXPECT_TRUE(isFree(p.x, p.y));
        EXPECT_NEAR(feet, c.surface, 0.04f) << "y " << p.y;
        EXPECT_LT(p.ki, kiBefore - 9) << "the dash cost 10 ki";
        p.keyDown = 0;
        frames(30, 1.0 / 60);
        EXPECT_TRUE(isFree(p.x, p.y - fighterSize / 2)) << "feet free once at rest";
        EXPECT_NEAR(p.y - fighterSize / 2, c.surface, 0.04f);
    }
}

struct TapCase {
    const char* what;
    uint8_t first[4];  // up, down, left, right held in the first press
    bool firstAttack;  // attack2 held with the first press
    double gap;        // seconds between the release and the second press
    uint8_t second[4];
    bool secondAttack;
    float expectDX, expectDY;
};

TEST_F(FighterTest, DashDoubleTapRules) {
    const TapCase cases[] = {
        {"left twice", {0, 0, 1, 0}, false, 0.05, {0, 0, 1, 0}, false, -1.3f, 0},
        {"right twice", {0, 0, 0, 1}, false, 0.15, {0, 0, 0, 1}, false, 1.3f, 0},
        {"up twice", {1, 0, 0, 0}, false, 0.1, {1, 0, 0, 0}, false, 0, 1.3f},
        {"gap too long", {0, 0, 1, 0}, false, 0.25, {0, 0, 1, 0}, false, 0, 0},
        {"left then right", {0, 0, 1, 0}, false, 0.05, {0, 0, 0, 1}, false, 0, 0},
        {"attack in the first press", {0, 0, 1, 0}, true, 0.05, {0, 0, 1, 0}, false, 0, 0},
        {"attack in the second press", {0, 0, 1, 0}, false, 0.05, {0, 0, 1, 0}, true, 0, 0},
        {"diagonal twice", {1, 0, 0, 1}, false, 0.05, {1, 0, 0, 1}, false, 1.3f, 1.3f},
        {"diagonal then up", {1, 0, 0, 1}, false, 0.05, {1, 0, 0, 0}, false, 0, 1.3f},
    };
    const double dt = 1.0 / 60;
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Player& p = P2();
        parkInAir(p, 0.0f, 2.0f);
        parkInAir(P1(), -5.0f, 6.0f);
        p.power = 2.0f;  // enough ki for two dashes
        p.ki = kiCeiling(p);
        auto hold = [&](const uint8_t keys[4], bool attack) {
            p.keyUp = keys[0];
            p.keyDown = keys[1];
            p.keyLeft = keys[2];
            p.keyRight = keys[3];
            p.keyAttack2 = attack;
        };
        const uint8_t none[4] = {0, 0, 0, 0};
        hold(c.first, c.firstAttack);
        frames(3, dt);
        hold(none, false);
        frames((int)std::lround(c.gap / dt), dt);
        float x0 = p.x, y0 = p.y, ki0 = p.ki;
        hold(c.second, c.secondAttack);
        frames(1, dt);
        float dashes = (c.expectDX != 0) + (c.expectDY != 0);
        EXPECT_NEAR(p.x - x0, c.expectDX, 0.05f);
        EXPECT_NEAR(p.y - y0, c.expectDY, 0.05f);
        EXPECT_NEAR(ki0 - p.ki, dashes * 10, 0.5f);
        // Holding on never dashes again.
        x0 = p.x;
        y0 = p.y;
        frames(5, dt);
        EXPECT_LT(std::fabs(p.x - x0) + std::fabs(p.y - y0), 0.6f);
    }
}

// ---- vanish -----------------------------------------------------------------------

TEST_F(FighterTest, VanishNeedsMoreThan25Ki) {
    const float kis[] = {0.5f, 10.0f, 25.0f};
    for (float ki : kis) {
        SCOPED_TRACE(ki);
        SetUp();
        Player& p = P2();
        parkInAir(p, 1.0f, 2.0f);
        p.ki = ki;
        p.keyUp = p.keyDown = 1;
        frames(1, 1.0 / 20);
        EXPECT_EQ(p.vanished, 0);
        EXPECT_NEAR(p.x, 1.0f, 1e-5f);
        EXPECT_NEAR(p.y, 2.0f, 1e-5f);
        EXPECT_NEAR(p.ki, ki + 0.22f, 1e-4f) << "only the regeneration";
        EXPECT_TRUE(p.keyUp && p.keyDown);
    }
}

TEST_F(FighterTest, VanishParksTheFighterFor41Frames) {
    Player& p = P2();
    parkInAir(p, 1.0f, 2.0f);
    p.ki = 40;
    p.keyUp = p.keyDown = 1;
    frames(1, 1.0 / 60);
    ASSERT_EQ(p.vanished, 1);
    EXPECT_NEAR(p.ki, 20.0f, 0.1f);
    EXPECT_EQ(p.keyUp + p.keyDown + p.keyLeft + p.keyRight, 0) << "direction keys cleared";
    for (int f = 1; f < 40; f++) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 1000.0f);
        frames(1, 1.0 / 60);
    }
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1000.0f);
    EXPECT_EQ(p.vanished, 1);
    EXPECT_EQ(p.trail[39][1], 1000.0f) << "no after-images across the field";
    frames(1, 1.0 / 60);
    EXPECT_EQ(p.vanished, 0);
    EXPECT_GE(p.x, -6.0f);
    EXPECT_LE(p.x, 6.0f);
    EXPECT_LE(p.y, 10.0f);
    EXPECT_TRUE(isFree(p.x, p.y));
}

// ---- ki -----------------------------------------------------------------------------

TEST_F(FighterTest, FreshFighterKiCeilingAndRegeneration) {
    const double rates[] = {20, 60, 35};
    for (double fps : rates) {
        SCOPED_TRACE(fps);
        SetUp();
        Player& p = P2();
        EXPECT_EQ(p.ki, 65.0f);
        p.ki = 30;
        frames((int)fps, 1.0 / fps);  // one second: 20 ticks
        EXPECT_NEAR(p.ki, 30 + 20 * 0.22f, 1e-3f);
        EXPECT_EQ(p.kiMax, 65.0f);
        frames((int)fps * 10, 1.0 / fps);
        EXPECT_EQ(p.ki, 65.0f) << "held at the ceiling";
    }
}

TEST_F(FighterTest, BoostStopsRegeneration) {
    Player& p = P2();
    p.ki = 30;
    p.boosted = 1;
    frames(20, 1.0 / 20);
    EXPECT_EQ(p.ki, 30.0f);
}

TEST_F(FighterTest, BurstWith25KiOverdrawsThenExhausts) {
    Player& p = P2();
    parkInAir(p, 1.0f, 2.0f);
    p.ki = 25;
    p.boosted = 1;  // no regeneration in between
    p.keyKi = p.keyDown = 1;
    frames(1, 1.0 / 20);
    EXPECT_EQ(p.overdrive, 1);
    EXPECT_NEAR(p.ki, -5.0f, 1e-4f);
    EXPECT_NEAR(p.health, 155.0f, 1e-3f) << "the deficit was added to health";
    EXPECT_EQ(p.knockedDown, 0);
    frames(1, 1.0 / 20);
    EXPECT_EQ(p.knockedDown, 1) << "exhausted the next frame";
    EXPECT_EQ(p.state, STATE_KNOCKED);
    EXPECT_EQ(p.ki, 0.0f);
    EXPECT_EQ(p.overdrive, 0);
    EXPECT_EQ(p.keyKi, 0);
}

TEST_F(FighterTest, BurstNeedsMoreThan20Ki) {
    Player& p = P2();
    parkInAir(p, 1.0f, 2.0f);
    p.ki = 20;
    p.boosted = 1;
    p.keyKi = p.keyDown = 1;
    frames(1, 1.0 / 20);
    EXPECT_EQ(p.overdrive, 0);
    EXPECT_EQ(p.ki, 20.0f);
}

// Two taps of ki alone within 0.2 s transform; the same again turns back.
TEST_F(FighterTest, TransformationDoublesPowerAndBack) {
    Player& p = P2();
    parkInAir(p, 1.0f, 2.0f);
    for (int c = 0; c < 3; c++) {
        p.auraColour[c] = 0.1f;
        p.auraColourSsj[c] = 0.5f;
        p.auraColourSsj3[c] = 0.9f;
    }
    p.power = 3.0f;
    p.ki = 200;
    auto doubleTap = [&]() {
        p.keyKi = 1;
        frames(2, 1.0 / 60);
        p.keyKi = 0;
        frames(3, 1.0 / 60);
        p.keyKi = 1;
        frames(1, 1.0 / 60);
        p.keyKi = 0;
        frames(1, 1.0 / 60);
    };
    doubleTap();
    EXPECT_EQ(p.transformed, 1);
    EXPECT_NEAR(p.power, 6.0f, 1e-4f);
    EXPECT_EQ(p.auraColourNow[0], 0.9f) << "from power 4.9 the top aura colour";
    EXPECT_EQ(p.burnCounter, 50 - 1) << "cooled down by one frame";
    // The heat blocks turning back until it has cooled down.
    doubleTap();
    EXPECT_EQ(p.transformed, 1);
    frames(60, 1.0 / 60);
    EXPECT_EQ(p.burnCounter, 0);
    doubleTap();
    EXPECT_EQ(p.transformed, 0);
    EXPECT_NEAR(p.power, 3.0f, 1e-4f);
    EXPECT_EQ(p.auraColourNow[0], 0.1f);
    // Slow taps do nothing.
    frames(30, 1.0 / 60);
    p.keyKi = 1;
    frames(1, 1.0 / 60);
    p.keyKi = 0;
    frames(15, 1.0 / 60);
    p.keyKi = 1;
    frames(1, 1.0 / 60);
    EXPECT_EQ(p.transformed, 0);
}

TEST_F(FighterTest, TransformationNeedsMoreThan30Ki) {
    Player& p = P2();
    parkInAir(p, 1.0f, 2.0f);
    p.power = 3.0f;
    p.ki = 30;
    p.boosted = 1;
    p.keyKi = 1;
    frames(1, 1.0 / 60);
    p.keyKi = 0;
    frames(2, 1.0 / 60);
    p.keyKi = 1;
    frames(1, 1.0 / 60);
    EXPECT_EQ(p.transformed, 0);
    EXPECT_NEAR(p.power, 3.0f, 1e-4f);
}

// ---- close strike ---------------------------------------------------------------------

struct StrikeCase {
    const char* what;
    float strikerPower, victimPower;
    bool victimDown;
    bool alwaysKnocks;
};

// A standing opponent of higher power is knocked down only when randomInt (4)
// returns 2; otherwise it is shoved. Anything else is always knocked down.
TEST_F(FighterTest, StrikeKnocksAStrongerOpponentOneTimeInFour) {
    const StrikeCase cases[] = {
        {"weaker victim", 2.0f, 1.0f, false, true},
        {"equal power", 1.0f, 1.0f, false, true},
        {"stronger victim already down", 0.5f, 3.0f, true, true},
        {"stronger victim standing", 0.5f, 3.0f, false, false},
    };
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Player& s = P1();
        Player& v = P2();
        const int trials = 400;
        int knocked = 0, shoved = 0;
        for (int t = 0; t < trials; t++) {
            parkInAir(s, 0.0f, 2.0f);
            parkInAir(v, 0.25f, 2.0f);
            s.power = c.strikerPower;
            s.ki = kiCeiling(s);
            s.meleeLatch = 0;
            s.velX = 0.05f;  // drifting toward the victim
            s.keyAttack1 = 1;
            v.power = c.victimPower;
            v.knockedDown = c.victimDown;
            v.state = c.victimDown ? STATE_KNOCKED : STATE_FREE;
            v.recovery = 0;
            v.health = 150;
            v.velX = v.velY = 0;
            frames(1, 1.0 / 20);
            s.keyAttack1 = 0;
            ASSERT_EQ(s.meleeLatch, 1) << "the blow connected";
            ASSERT_EQ(s.hitFlash, 300.0f) << "hit flash set this frame";
            if (v.lastHitBy == 3 && v.knockedDown) {
                knocked++;
                EXPECT_NEAR(v.knockVX, 0.05f * 1.2f, 0.02f);
            } else {
                shoved++;
                EXPECT_GT(v.velX, 0.0f) << "shoved away";
            }
            v.lastHitBy = 0;
            v.knockedDown = 0;
            v.knockVX = v.knockVY = 0;
        }
        if (c.alwaysKnocks) {
            EXPECT_EQ(knocked, trials);
        } else {
            EXPECT_GT(knocked, trials / 4 - trials / 10);
            EXPECT_LT(knocked, trials / 4 + trials / 10);
            EXPECT_EQ(knocked + shoved, trials);
        }
    }
}

// ---- animation choice --------------------------------------------------------------

// Models without frames that know every animation name: setAnimation works on
// their animation lists, and their update leaves them alone.
Md2Model testModels[2];
const char* const kAnimationNames[] = {"flyidd", "flyfas", "fallin", "fallhi", "getup1", "mkfire", "BB_cha",
                                       "BB_hol", "BB_fir", "SBchar", "SBhold", "charge", "kamech", "kameho",
                                       "kamefi", "kamefh", "charg2"};

void prepareTestModels() {
    for (Md2Model& m : testModels) {
        m.clear();
        int n = 0;
        for (const char* name : kAnimationNames) {
            Md2Animation a{};
            std::snprintf(a.name, sizeof a.name, "%s", name);
            a.start = n * 4;
            a.end = n * 4 + 4;
            a.rate = 30;
            m.animations.push_back(a);
            n++;
        }
        m.animationCount = n;
        setAnimation(&m, "flyidd");
    }
}

struct AnimationCase {
    const char* what;
    uint8_t keys[7];  // up, down, left, right, attack1, attack2, ki
    bool knockedDown;
    bool shotPose;         // a ki ball has just left the hand
    const char* playing;   // what the model plays before the frame
    const char* expected;  // what both models play after it
};

TEST_F(FighterTest, AnimationFollowsTheMove) {
    const AnimationCase cases[] = {
        {"idle", {0, 0, 0, 0, 0, 0, 0}, false, false, "flyfas", "flyidd"},
        {"flying", {0, 0, 1, 0, 0, 0, 0}, false, false, "flyidd", "flyfas"},
        {"tumbling", {0, 0, 0, 0, 0, 0, 0}, true, false, "flyidd", "fallin"},
        {"charging a ball", {0, 0, 0, 0, 1, 0, 0}, false, false, "flyidd", "BB_cha"},
        {"holding a charged ball", {0, 0, 0, 0, 1, 0, 0}, false, false, "BB_hol", "BB_hol"},
        {"Spirit bomb", {1, 0, 0, 0, 0, 1, 0}, false, false, "flyidd", "SBchar"},
        {"powering up", {1, 0, 0, 0, 0, 0, 1}, false, false, "flyidd", "charge"},
        {"beam charge", {0, 0, 0, 0, 0, 1, 0}, false, false, "flyidd", "kamech"},
        {"beam charge held", {0, 0, 0, 0, 0, 1, 0}, false, false, "kameho", "kameho"},
        {"beam fired", {0, 0, 0, 1, 0, 1, 0}, false, false, "kamech", "kamefi"},
        {"aura blast", {0, 0, 0, 0, 0, 1, 1}, false, false, "flyidd", "charg2"},
        {"follow-through of a throw", {0, 0, 0, 0, 0, 0, 0}, false, true, "mkfire", "BB_fir"},
        {"follow-through plays on", {0, 0, 0, 0, 0, 0, 0}, false, false, "BB_fir", "BB_fir"},
    };
    for (const AnimationCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        prepareTestModels();
        Player& p = P2();
        Md2Model *savedModel = p.model, *savedSsj = p.modelSsj;
        p.model = &testModels[0];
        p.modelSsj = &testModels[1];
        parkInAir(p, 3.0f, 3.0f);
        parkInAir(P1(), -3.0f, 3.0f);
        p.framesSinceShot = 10;
        p.shotPose = c.shotPose;
        for (Md2Model& m : testModels) setAnimation(&m, c.playing);
        setHeldKeys(p, c.keys);
        if (c.knockedDown) {
            p.knockedDown = 1;
            p.state = STATE_KNOCKED;
            p.recovery = 95;  // keeps its keys
        }
        frames(1, 1.0 / 60);
        EXPECT_TRUE(isAnimation(&testModels[0], c.expected));
        EXPECT_TRUE(isAnimation(&testModels[1], c.expected));
        EXPECT_EQ(p.shotPose, 0);  // the follow-through is asked for once
        // Nothing is chosen while the menu is open.
        paused = 1;
        for (Md2Model& m : testModels) setAnimation(&m, "getup1");
        frames(1, 1.0 / 60);
        EXPECT_TRUE(isAnimation(&testModels[0], "getup1"));
        paused = 0;
        p.model = savedModel;
        p.modelSsj = savedSsj;
    }
}

// ---- recorded input replay ---------------------------------------------------------------

// A scripted match: both fighters fly, dash, charge and fire ki balls, power
// up, burst, strike and vanish, at an uneven frame rate.
struct ScriptStep {
    int frames;
    double dt;
    uint8_t keys1[7], keys2[7];  // up, down, left, right, attack1, attack2, ki
};
const ScriptStep kScript[] = {
    {20, 1.0 / 60, {1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}},
    {15, 1.0 / 45, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0}},
    {2, 1.0 / 60, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {3, 1.0 / 60, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {30, 1.0 / 30, {0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0, 0}},
    {5, 1.0 / 60, {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 1}},
    {40, 1.0 / 75, {1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0, 0}},
    {10, 1.0 / 60, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {3, 1.0 / 60, {0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 0, 0}},
    {60, 1.0 / 50, {0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 1, 0, 0}},
    {30, 1.0 / 60, {1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {50, 1.0 / 40, {0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 0}},
};


// The fields a replay must reproduce; no padding anywhere, so two snapshots
// compare byte for byte.
struct Snapshot {
    float x, y, velX, velY, ki, health, power, kiBallCharge, targetAngle, knockVX, knockVY;
    int32_t state, bodyAngle, framesSinceShot, facing;
    int32_t knockedDown, vanished, overdrive, transformed, boosted;
    float trail[40][2];
};

Snapshot snapshotOf(const Player& p) {
    Snapshot s;
    std::memset(&s, 0, sizeof s);
    s.x = p.x, s.y = p.y, s.velX = p.velX, s.velY = p.velY, s.ki = p.ki, s.health = p.health;
    s.power = p.power, s.kiBallCharge = p.kiBallCharge, s.targetAngle = p.targetAngle;
    s.knockVX = p.knockVX, s.knockVY = p.knockVY;
    s.state = p.state, s.bodyAngle = p.bodyAngle, s.framesSinceShot = p.framesSinceShot, s.facing = p.facing;
    s.knockedDown = p.knockedDown, s.vanished = p.vanished, s.overdrive = p.overdrive;
    s.transformed = p.transformed, s.boosted = p.boosted;
    std::memcpy(s.trail, p.trail, sizeof s.trail);
    return s;
}

// Plays the script and writes both fighters' snapshots after every step.
void playScript(int fd) {
    for (const ScriptStep& step : kScript) {
        for (int f = 0; f < step.frames; f++) {
            setHeldKeys(players[1], step.keys1);
            setHeldKeys(players[2], step.keys2);
            runFrames(1, step.dt);
        }
        Snapshot s[2] = {snapshotOf(players[1]), snapshotOf(players[2])};
        if (write(fd, s, sizeof s) != (ssize_t)sizeof s) _exit(2);
    }
}

// Two runs of the same recorded inputs from the same state, random source
// included (each run is a child process forked from here), give the same
// fighters after every step.
TEST_F(FighterTest, RecordedInputsReplayExactly) {
    players[1].power = 1.5f;
    players[1].ki = kiCeiling(players[1]);
    const int steps = (int)(sizeof kScript / sizeof kScript[0]);
    std::vector<Snapshot> runs[2];
    for (int r = 0; r < 2; r++) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            playScript(fds[1]);
            close(fds[1]);
            _exit(0);
        }
        close(fds[1]);
        runs[r].resize((size_t)steps * 2);
        size_t want = runs[r].size() * sizeof(Snapshot), got = 0;
        char* buf = (char*)runs[r].data();
        while (got < want) {
            ssize_t n = read(fds[0], buf + got, want - got);
            if (n <= 0) break;
            got += (size_t)n;
        }
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(got, want);
    }
    for (int i = 0; i < steps * 2; i++) {
        SCOPED_TRACE(testing::Message() << "step " << i / 2 << " fighter " << i % 2 + 1);
        const Snapshot &a = runs[0][i], &b = runs[1][i];
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.ki, b.ki);
        EXPECT_EQ(a.state, b.state);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
    // The script really moved the fighters.
    const Snapshot& last = runs[0][steps * 2 - 1];
    EXPECT_NE(last.x, runs[0][1].x);
    EXPECT_NE(runs[0][0].x, runs[0][steps * 2 - 2].x);
}

}  // namespace
