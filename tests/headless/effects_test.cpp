// Particles and fighter effects: rings, settings switches, the smoke clock,
// the light list, charge sparks and motes, bolts, corpses, the figure shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "content/levels.h"
#include "content/md2.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "render/fighter_shapes.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/projectiles.h"
#include "world/fighter_effects.h"
#include "world/terrain.h"

namespace {

// A level of our own in slot 0: empty air everywhere unless a test builds ground.
class EffectsTest : public ::testing::Test {
protected:
    // A zeroed buffer the size of one level. The test treats all-zero pixels as empty air, so only
    // ground drawn by a test is solid.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(LEVEL_BYTES, 0);
    // Hold the real slot 0 pixels and level count so TearDown can put them back.
    uint8_t* savedPixels = nullptr;
    int32_t savedCount = 0;

    // Points slot 0 at the fixture's buffer, makes sure at least one level exists, and resets both
    // fighters and the pools, which are globals shared with other tests.
    void SetUp() override {
        installFakeSeam();
        setDefaultSettings();
        savedPixels = levelPixels[0];
        savedCount = levelCount;
        levelPixels[0] = pixels.data();
        if (levelCount < 1) levelCount = 1;
        currentLevel = 0;
        framesPerTick = 1;
        slowFactor = 1;
        paused = 0;
        // Fixes the fighter size at 0.15, which the bolt test changes and other tests rely on.
        fighterSize = 0.15f;
        for (int i = 1; i <= 2; i++) {
            Player& p = players[i];
            p.x = i == 1 ? -1.0f : 1.0f;
            p.y = 3;
            p.velX = p.velY = 0;
            p.knockedDown = 0;
            p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
            p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
            p.state = STATE_FREE;
            p.corpseCount = 0;
            p.smokeClock = 0;
            // nothing left over from an earlier test may dig or build ground
            p.burnCounter = 0;
            p.beamCharge = 0;
            p.spiritSize = 0;
            p.spiritLaunched = 0;
            p.beamBlastTime = p.spiritBlastTime = 0;
            p.auraBlast = 0;
            p.deadTime = 0;
            p.health = 150;
            p.power = 0.1f;
            p.transformed = p.overdrive = p.boosted = 0;
            // Clears the fighter's effect state so no drops, pieces or sparks carry over between
            // tests.
            resetFighterEffects(i);
        }
        clearKiBalls();
        for (Explosion& e : explosions) e.life = 0;
    }
    // Restores the real level, because the buffer is freed with the fixture and slot 0 must not
    // point at it.
    void TearDown() override {
        levelPixels[0] = savedPixels;
        levelCount = savedCount;
    }

    // Solid ground of the given colour over a world rectangle.
    void ground(float x0, float y0, float x1, float y1, uint8_t r = 120, uint8_t g = 80, uint8_t b = 40) {
        // Steps through the rectangle every 0.005 world units so that every pixel inside it is
        // written.
        for (float y = y0; y <= y1; y += 0.005f)
            for (float x = x0; x <= x1; x += 0.005f) {
                long o = terrainPixelOffset(x, y);
                // A negative offset means the point is outside the level, so it is skipped.
                if (o < 0) continue;
                // Writes red, green and blue, then 255 in the fourth byte, for every covered
                // pixel.
                pixels[o] = r;
                pixels[o + 1] = g;
                pixels[o + 2] = b;
                pixels[o + 3] = 255;
            }
    }
};

// ---- rings ----------------------------------------------------------------------------

struct RingCase {
    const char* name;
    // next is the ring index before the spawn. count is how many drops are asked for.
    int next;       // ring index before the spawn
    int count;
    // firstUsed is where the drops must start. nextAfter is the index they must leave behind.
    int firstUsed;  // where the spawn must start
    int nextAfter;
};

TEST_F(EffectsTest, BloodRingWrapsWhenTheSpawnWouldNotFit) {
    const RingCase cases[] = {
        {"fits", 1000, 100, 1000, 1100},
        {"exactly fills", 1100, 100, 1100, 1200},
        {"would pass the end", 1150, 100, 0, 100},
        {"whole ring", 600, 1200, 0, 1200},
        {"more than the ring", 10, 5000, 0, 1200},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (Particle& d : bloodDrops[1]) d = Particle{};
        // x = 99 marks drops that were not touched, so the written range can be read back
        // afterwards.
        for (Particle& d : bloodDrops[1]) d.x = 99;  // marks untouched drops
        players[1].bloodNext = c.next;
        spawnBlood(1, c.count);
        EXPECT_EQ(players[1].bloodNext, c.nextAfter);
        int written = 0;
        for (int i = 0; i < BLOOD_DROPS; i++) {
            // Exactly the drops in [firstUsed, nextAfter) are written, and no others.
            bool inSpawn = i >= c.firstUsed && i < c.nextAfter;
            EXPECT_EQ(bloodDrops[1][i].x != 99, inSpawn) << "drop " << i;
            if (bloodDrops[1][i].x != 99) written++;
        }
        EXPECT_EQ(written, c.nextAfter - c.firstUsed);
    }
}

TEST_F(EffectsTest, BloodOfAnUnknownFighterIsTwoDropsOfFighterOne) {
    players[1].bloodNext = 0;
    // A fighter index out of range spawns two drops for fighter 1 instead, whatever the count
    // asked for.
    spawnBlood(7, 500);
    EXPECT_EQ(players[1].bloodNext, 2);
    spawnBlood(0, 500);
    EXPECT_EQ(players[1].bloodNext, 4);
}

TEST_F(EffectsTest, DebrisAndSmokeRingsWrapLikeBlood) {
    ground(-6, -2.1f, 6, 9.9f);  // debris needs coloured ground to be thrown
    players[2].debrisNext = 550;
    // From 550, 100 pieces start again at 0 and leave the index at 100. A request of 5000 is held
    // to DEBRIS_PIECES.
    spawnDebris(2, 100, 0, 0);
    EXPECT_EQ(players[2].debrisNext, 100);
    players[2].debrisNext = 0;
    spawnDebris(2, 5000, 0, 0);  // limited to the ring
    EXPECT_EQ(players[2].debrisNext, DEBRIS_PIECES);

    framesPerTick = 1;
    // With the ring full, a new puff starts again at 0, and one call makes between one and three
    // puffs.
    players[2].smokeNext = SMOKE_PUFFS;  // full: any new puff starts again at 0
    players[2].smokeClock = 0;
    spawnSmoke(2, 0, 3, 0.5f);
    EXPECT_GE(players[2].smokeNext, 1);
    EXPECT_LE(players[2].smokeNext, 3);
}

TEST_F(EffectsTest, DebrisOverEmptyAirThrowsNothing) {
    // Debris takes its colour from the ground where it is thrown, so empty air gives no pieces.
    spawnDebris(1, 200, 0, 3);  // the level is all empty (black, clear) air here
    EXPECT_EQ(liveDebrisPieces(1), 0);
    ground(-1, 2, 1, 4);
    spawnDebris(1, 200, 0, 3);
    EXPECT_GT(liveDebrisPieces(1), 0);
    for (const Particle& d : debris[1])
        if (d.life > 0) {
            // Every live piece carries a visible colour from the drawn ground.
            EXPECT_GT(d.red + d.green + d.blue, 5);
        }
}

// ---- blood and debris with DISPBLOOD off and on, through the real frame update -------------

TEST_F(EffectsTest, DispbloodOffFreezesBloodAndDebris) {
    // These globals let runFrames advance the game instead of holding it in loading, warm-up or a
    // level change.
    firstRunLoading = 0;
    gameRunning = 1;
    warmup = 0;
    levelChangeFrames = 0;
    ground(-6, -2.1f, 6, -1.5f);
    ground(2, 5, 3, 6);
    for (int blood = 0; blood <= 1; blood++) {
        SCOPED_TRACE(blood ? "DISPBLOOD on" : "DISPBLOOD off");
        settings.showBlood = blood;
        resetFighterEffects(1);
        players[1].x = 0;
        players[1].y = 6;
        players[1].lastHitBy = 0;
        spawnBlood(1, 300);
        spawnDebris(1, 300, 2.5f, 5.5f);
        // Snapshots of drops and pieces taken before the frames, so any movement can be found.
        std::vector<Particle> drops(bloodDrops[1], bloodDrops[1] + BLOOD_DROPS);
        std::vector<Particle> pieces(debris[1], debris[1] + DEBRIS_PIECES);
        ASSERT_GT(liveBloodDrops(1), 0);
        ASSERT_GT(liveDebrisPieces(1), 0);
        std::vector<uint8_t> before = pixels;
        // Runs 40 frames through the real update.
        runFrames(40, 0.05);
        int movedDrops = 0, movedPieces = 0;
        // Only drops that were alive at the snapshot count as moved.
        for (int i = 0; i < BLOOD_DROPS; i++)
            if (drops[i].life > 0 && (bloodDrops[1][i].x != drops[i].x || bloodDrops[1][i].y != drops[i].y))
                movedDrops++;
        for (int i = 0; i < DEBRIS_PIECES; i++)
            if (pieces[i].life > 0 && (debris[1][i].x != pieces[i].x || debris[1][i].y != pieces[i].y))
                movedPieces++;
        if (blood) {
            EXPECT_GT(movedDrops, 0);
            EXPECT_GT(movedPieces, 0);
        } else {
            EXPECT_EQ(movedDrops, 0);
            EXPECT_EQ(movedPieces, 0);
            // With blood off, the level pixels must stay byte for byte as they were.
            EXPECT_TRUE(before == pixels) << "no stain and no new ground";
        }
    }
}

TEST_F(EffectsTest, BloodStainsWhereItLandsAndDies) {
    ground(-6, -2.1f, 6, 0);
    settings.showBlood = 1;
    players[1].x = 0;
    // The fighter stands 0.3 above ground whose top is at y 0.
    players[1].y = 0.3f;
    spawnBlood(1, 200);
    int live = liveBloodDrops(1);
    ASSERT_GT(live, 0);
    // Runs the blood update on its own until every drop has landed, capped at 400 calls.
    for (int f = 0; f < 400 && liveBloodDrops(1) > 0; f++) updateBlood();
    EXPECT_EQ(liveBloodDrops(1), 0);
    // the stains took the drops' colour (red, no green or blue)
    long o = terrainPixelOffset(0, -0.05f);
    ASSERT_GE(o, 0);
    EXPECT_GE(pixels[o], 145);
    EXPECT_EQ(pixels[o + 1], 0);
}

TEST_F(EffectsTest, BloodOfAnotherLevelDies) {
    settings.showBlood = 1;
    spawnBlood(2, 100);
    ASSERT_GT(liveBloodDrops(2), 0);
    // Level 1 is pointed at the test buffer, so switching to it has pixels to read.
    uint8_t* savedLevel1 = levelPixels[1];
    levelPixels[1] = pixels.data();
    int32_t count = levelCount;
    // levelCount is raised to 2 if needed so that level 1 exists.
    if (levelCount < 2) levelCount = 2;
    currentLevel = 1;
    updateBlood();
    EXPECT_EQ(liveBloodDrops(2), 0);
    // the test's buffer dies with the fixture: give the level its own back
    levelPixels[1] = savedLevel1;
    levelCount = count;
    currentLevel = 0;
}

struct SprayCase {
    int hitBy;
    // x and y place fighter 1, and the opp fields place fighter 2 and give its velocity.
    float x, y, oppX, oppY, oppVX, oppVY;
    // sprayX and sprayY are the spray velocity expected for the case.
    float sprayX, sprayY;
};

TEST_F(EffectsTest, BloodSprayFollowsTheLastHit) {
    // Hit kinds 1 and 5 spray straight down at 0.1. Kind 2 sprays sideways away from the opponent
    // at 0.08, up at 0.051, with no sideways part when both stand on the same x. Kind 3 follows
    // the opponent's velocity, so (0.17, -0.34) gives (0.1, -0.2). Kind 4 sprays diagonally at
    // 0.051, with each sign set by where the opponent is. Kind 0 gives no spray.
    const SprayCase cases[] = {
        {1, 0, 0, 1, 0, 0, 0, 0, -0.1f},
        {5, 0, 0, 1, 0, 0, 0, 0, -0.1f},
        {2, 2, 0, 1, 0, 0, 0, 0.08f, 0.051f},
        {2, 0, 0, 1, 0, 0, 0, -0.08f, 0.051f},
        {2, 1, 0, 1, 0, 0, 0, 0, 0.051f},
        {3, 0, 0, 1, 0, 0.17f, -0.34f, 0.1f, -0.2f},
        {4, 2, 3, 1, 0, 0, 0, 0.051f, 0.051f},
        {4, 0, 0, 1, 3, 0, 0, -0.051f, -0.051f},
        {4, 0, 0, 1, 0.5f, 0, 0, -0.051f, 0},
        {0, 0, 0, 1, 0, 0, 0, 0, 0},
    };
    for (const SprayCase& c : cases) {
        SCOPED_TRACE(c.hitBy);
        players[1].lastHitBy = (int8_t)c.hitBy;
        players[1].x = c.x;
        players[1].y = c.y;
        players[2].x = c.oppX;
        players[2].y = c.oppY;
        players[2].velX = c.oppVX;
        players[2].velY = c.oppVY;
        // Preset to 7, so a case that left the spray unchanged would fail.
        players[1].bloodSprayX = players[1].bloodSprayY = 7;
        setBloodSpray(1);
        EXPECT_NEAR(players[1].bloodSprayX, c.sprayX, 1e-6);
        EXPECT_NEAR(players[1].bloodSprayY, c.sprayY, 1e-6);
    }
}

// ---- sparks -----------------------------------------------------------------------------

TEST_F(EffectsTest, SparkBurstIsLimitedAndReplacesThePrevious) {
    // A burst is held to SPARK_RECORDS.
    spawnSparks(1, 0, 3, 5000);
    EXPECT_EQ(players[1].sparkCount, SPARK_RECORDS);
    // The next burst replaces the count instead of adding to it. Each spark lives 60, and its
    // speed stays within 0.05.
    spawnSparks(1, 1, 4, 25);
    EXPECT_EQ(players[1].sparkCount, 25);
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(sparkBursts[1][i].life, 60);
        EXPECT_TRUE(withinRadius(0, 0, 0.05f, sparkBursts[1][i].vx, sparkBursts[1][i].vy));
    }
    // Fighter 9 does not exist, so nothing happens.
    spawnSparks(9, 0, 0, 10);  // no such fighter: nothing happens
    EXPECT_EQ(players[1].sparkCount, 25);
}

// ---- smoke --------------------------------------------------------------------------------

TEST_F(EffectsTest, SmokeClockMakesPuffsByTheTick) {
    struct Case {
        double framesPerTick;
        int minGap, maxGap;  // calls from one puff-making call to the next
    };
    // At 1 frame per tick every call makes smoke. At 3 frames per tick, puffs come every 6 or 7
    // calls.
    const Case cases[] = {{1, 1, 1}, {3, 6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesPerTick);
        framesPerTick = c.framesPerTick;
        players[1].smokeClock = 0;
        int last = 0, makes = 0;
        for (int call = 1; call <= 70; call++) {
            int before = players[1].smokeNext;
            spawnSmoke(1, 0, 3, 0.5f);
            // A call made smoke exactly when it put the clock back to 0, and only then did the
            // ring index move.
            bool made = players[1].smokeClock == 0;
            EXPECT_EQ(made, players[1].smokeNext != before) << call;
            if (!made) continue;
            makes++;
            int gap = call - last;
            EXPECT_GE(gap, c.minGap) << call;
            EXPECT_LE(gap, c.maxGap) << call;
            last = call;
        }
        // Over 70 calls, gaps no longer than maxGap give at least 70 / maxGap makes.
        EXPECT_GE(makes, 70 / c.maxGap);
    }
}

TEST_F(EffectsTest, SmokeInsideTheGroundSinksThenCreepsTowardOpenAir) {
    settings.showParticles = 1;
    // a block of ground from x 0 to 3 with a hollow in it at x 0 .. 1,
    // y 0 .. 0.5, open to the air on the left
    ground(0, 0.5f, 3, 2);
    ground(0, -2.1f, 3, 0);
    ground(1, 0, 3, 0.5f);
    // The puff starts inside solid ground at (0.5, 1.5), above the hollow.
    Particle& puff = smoke[1][0];
    puff = Particle{};
    puff.life = 30;
    puff.x = 0.5f;
    puff.y = 1.5f;
    puff.size = 0.15f;
    // A single update is expected to sink the puff into the hollow and start it sideways.
    updateSmoke(1);
    EXPECT_TRUE(isFree(puff.x, puff.y));
    EXPECT_LT(puff.y, 0.5f);
    EXPECT_GT(puff.y, 0.3f);
    // The hollow is open on the left, so the puff creeps left at 0.03.
    EXPECT_FLOAT_EQ(puff.vx, -0.03f);  // more open air on the left
}

TEST_F(EffectsTest, SmokeOffLeavesPuffsAlone) {
    // With particles off, the update leaves the puff's position and life unchanged.
    settings.showParticles = 0;
    Particle& puff = smoke[2][3];
    puff = Particle{};
    puff.life = 30;
    puff.x = 1;
    puff.y = 3;
    puff.vy = 0.02f;
    updateSmoke(2);
    EXPECT_EQ(puff.y, 3);
    EXPECT_EQ(puff.life, 30);
}

// ---- lights ---------------------------------------------------------------------------------

TEST_F(EffectsTest, LightListKeepsOverwritingItsLastEntry) {
    clearLights();
    // 600 lights are added, more than the list can hold.
    for (int i = 0; i < 600; i++) addLight((float)i, (float)-i);
    // The count stops one short of MAX_LIGHTS, and every later light overwrites the last slot.
    EXPECT_EQ(lightCount, MAX_LIGHTS - 1);
    EXPECT_EQ(lightX[0], 0);
    EXPECT_EQ(lightX[MAX_LIGHTS - 2], MAX_LIGHTS - 2);  // the 499th light stays
    EXPECT_EQ(lightX[MAX_LIGHTS - 1], 599);             // the last entry follows every new one
    EXPECT_EQ(lightY[MAX_LIGHTS - 1], -599);
    clearLights();
    EXPECT_EQ(lightCount, 0);
}

// ---- rising motes --------------------------------------------------------------------------

TEST_F(EffectsTest, RisingMotesStartInFreeAirAndRespawnAtTheBottom) {
    // Ground fills everything up to y 1, so motes must start above it.
    ground(-6, -2.1f, 6, 1);
    resetRisingEnergy();
    for (int s = 0; s < MOTE_SETS; s++)
        for (const EnergyMote& m : risingEnergy[s]) {
            ASSERT_TRUE(isFree(m.x, m.y));
            // Every mote starts with a rise of at least 0.003.
            ASSERT_GE(m.rise, 0.003f);
        }
    EnergyMote& m = risingEnergy[0][0];
    // A rise of 0.05 from 10.69 carries the mote past 10.7, so it starts again at the bottom, just
    // above the ground.
    m.y = 10.69f;
    m.rise = 0.05f;
    updateRisingEnergy(0);
    EXPECT_LT(m.y, 10.7f);
    EXPECT_TRUE(isFree(m.x, m.y));
    EXPECT_LE(m.y, 1.1f);  // climbed out of the ground from the bottom
    // Set 5 does not exist, so nothing happens.
    updateRisingEnergy(5);   // no such set: nothing happens
}

// ---- charge sparks and motes -------------------------------------------------------------------

TEST_F(EffectsTest, ChargeSparksWithRadiusZeroRestartEveryFrame) {
    resetChargeSparks(1);
    for (int frame = 0; frame < 5; frame++) {
        // With radius 0, every used spark is reset to the centre with size 0 on every frame.
        updateChargeSparks(1, 0, 0);
        for (int i = 0; i < CHARGE_SPARKS_USED; i++) {
            EXPECT_EQ(chargeSparks[1][i].x, 0);
            EXPECT_EQ(chargeSparks[1][i].y, 0);
            EXPECT_EQ(chargeSparks[1][i].size, 0);
        }
    }
}

TEST_F(EffectsTest, ChargeSparksStartAtTheCentreAndRefill) {
    resetChargeSparks(2);
    // After a reset, every spark sits at x 0 with size 0.01 and a nonzero velocity.
    for (int i = 0; i < CHARGE_SPARKS; i++) {
        const ChargeSpark& s = chargeSparks[2][i];
        EXPECT_EQ(s.x, 0);
        EXPECT_EQ(s.size, 0.01f);
        EXPECT_NE(s.vx + s.vy, 0);
    }
    // The test expects a size argument of 1 to set the size of every used spark.
    updateChargeSparks(2, 0.5f, 1);
    for (int i = 0; i < CHARGE_SPARKS_USED; i++) EXPECT_EQ(chargeSparks[2][i].size, 1.0f);
}

TEST_F(EffectsTest, ChargeMotesOutsideTheUnitDiscRespawn) {
    // The first update gives the motes their starting state.
    updateChargeMotes();
    ChargeMote& far = chargeMotes[0];
    // (0.95, 0.95) lies about 1.34 from the centre, outside the unit disc, so the mote must
    // respawn inside it.
    far = {0.95f, 0.95f, 0, 0, 0.2f};
    ChargeMote& near = chargeMotes[1];
    near = {0.5f, 0, 0, -0.01f, 0.2f};
    updateChargeMotes();
    EXPECT_FALSE(far.x == 0.95f && far.y == 0.95f);
    EXPECT_LE(std::fabs(far.x), 1.0f);
    EXPECT_LE(std::fabs(far.y), 1.0f);
    // (0.5, 0) moving by -0.01 stays inside the disc and simply moves to 0.49.
    EXPECT_FLOAT_EQ(near.x, 0.49f);  // inside the disc: keeps flying in
    // a start outside the disc does not survive the next frame
    for (int f = 0; f < 50; f++) {
        ChargeMote before[CHARGE_MOTES];
        std::memcpy(before, chargeMotes, sizeof before);
        updateChargeMotes();
        for (int i = 0; i < CHARGE_MOTES; i++) {
            float x = before[i].x + before[i].vx, y = before[i].y + before[i].vy;
            bool landsOutside = std::sqrt(x * x + y * y) > 1.001f;
            bool moved = chargeMotes[i].x == x && chargeMotes[i].y == y;
            if (landsOutside) {
                EXPECT_FALSE(moved) << i;
            }
        }
    }
}

// ---- bolts -------------------------------------------------------------------------------------

TEST_F(EffectsTest, BoltsStayWithinAQuarterOfTheFighterSize) {
    for (float size : {0.15f, 0.3f, 0.05f, 1.0f}) {
        SCOPED_TRACE(size);
        fighterSize = size;
        for (int n = 0; n < 300; n++) {
            // Alternates fighters 1 and 2 over 300 generations at each of four sizes.
            generateBolts(n % 2 + 1);
            for (int b = 0; b < BOLTS; b++)
                for (int k = 0; k < BOLT_POINTS; k++)
                    ASSERT_LE(std::fabs(boltPoints[n % 2 + 1][b][k][0]), size / 4 + 1e-6f);
        }
    }
}

// ---- boost flame ----------------------------------------------------------------------------------

TEST_F(EffectsTest, BoostFlameAngleFollowsBodyAndSteering) {
    struct Case {
        int state, bodyAngle;
        bool steering;
        float flameAngle;
    };
    // When free, the flame follows the body at 30. While steering it points opposite, at 30 - 180
    // = -150. During power-up it is 0 either way.
    const Case cases[] = {
        {STATE_FREE, 30, false, 30},
        {STATE_FREE, 30, true, -150},
        {STATE_POWER_UP, 30, true, 0},
        {STATE_POWER_UP, 30, false, 0},
    };
    for (const Case& c : cases) {
        players[1].state = c.state;
        players[1].bodyAngle = c.bodyAngle;
        players[1].keyLeft = c.steering;
        updateBoostFlame(1);
        EXPECT_EQ(players[1].flameAngle, c.flameAngle);
    }
    // After 100 updates, every flame particle has a radius of at least 0.01 and a speed of at most
    // 1.
    for (int f = 0; f < 100; f++) updateBoostFlame(1);
    for (const FlameParticle& p : boostFlame[1]) {
        EXPECT_GE(p.radius, 0.01f);
        EXPECT_LE(p.speed, 1.0f);
    }
}

// ---- corpses -----------------------------------------------------------------------------------

TEST_F(EffectsTest, CorpsePiecesFallOnlyInFigureMode) {
    for (int models = 0; models <= 1; models++) {
        SCOPED_TRACE(models);
        // useModels 0 draws figures and 1 draws models. Pieces should fall only with figures.
        settings.useModels = models;
        Player& p = players[1];
        p.corpseCount = 1;
        CorpseEntry& e = p.corpses[0];
        // The corpse is rebuilt from scratch, with its four pieces in a row at y 5 on the current
        // level.
        e = CorpseEntry{};
        e.level = currentLevel;
        for (int k = 0; k < 4; k++) {
            e.pieceX[k] = k * 0.5f;
            e.pieceY[k] = 5;
        }
        updateCorpses(1);
        for (int k = 0; k < 4; k++) {
            if (models) {
                EXPECT_EQ(e.pieceY[k], 5);
                EXPECT_EQ(e.velY[k], 0);
            } else {
                EXPECT_LT(e.pieceY[k], 5);
                // One update in figure mode gives each piece a fall speed of -0.006 and lowers it.
                EXPECT_FLOAT_EQ(e.velY[k], -0.006f);
            }
        }
    }
}

TEST_F(EffectsTest, StuckCorpsePointStaysStill) {
    settings.useModels = 0;
    ground(-6, -2.1f, 6, 0);
    Player& p = players[2];
    // Sixty is more than the list holds, yet the test expects only the 50 entries to be read.
    p.corpseCount = 60;  // more than the list holds: only the 50 entries are read
    CorpseEntry& e = p.corpses[0];
    e = CorpseEntry{};
    e.level = currentLevel;
    for (int k = 0; k < 4; k++) {
        e.pieceX[k] = 0;
        e.pieceY[k] = -1;  // deep in the ground
    }
    // Every other entry is put on another level, so only entry 0 is updated.
    for (int c = 1; c < 50; c++) p.corpses[c].level = currentLevel + 1;
    for (int f = 0; f < 10; f++) updateCorpses(2);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(e.pieceY[k], -1);
        EXPECT_EQ(e.velX[k], 0);
        EXPECT_EQ(e.velY[k], 0);
    }
    // Reset so no corpses carry into later tests.
    p.corpseCount = 0;
}

// ---- figure shapes ---------------------------------------------------------------------------------

TEST(EffectsFigure, SmoothingDoublesAndRoundsASquare) {
    // A square walked clockwise: every new middle point bulges 0.1 outward,
    // then each point is the average of itself and the next one.
    const float square[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Nine slots fit the 8 smoothed points plus one closing point.
    float out[9][2];
    ASSERT_EQ(smoothOutline(square, 4, out, 9), 8);
    // middles before averaging: (-0.1, 0.5), (0.5, 1.1), (1.1, 0.5), (0.5, -0.1)
    const float expected[8][2] = {{-0.05f, 0.25f}, {-0.05f, 0.75f}, {0.25f, 1.05f}, {0.75f, 1.05f},
                                  {1.05f, 0.75f},  {1.05f, 0.25f},  {0.75f, -0.05f}, {0.25f, -0.05f}};
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(out[i][0], expected[i][0], 1e-5) << i;
        EXPECT_NEAR(out[i][1], expected[i][1], 1e-5) << i;
    }
    // Room for only 8 points leaves none for the closing point, so the call returns 0.
    EXPECT_EQ(smoothOutline(square, 4, out, 8), 0);  // no room for the closing point
    // A single point cannot be smoothed, so the call returns 0.
    EXPECT_EQ(smoothOutline(square, 1, out, 9), 0);
}

TEST(EffectsFigure, TableHoldsEveryOutlineDoubled) {
    buildFigureShapes();
    struct Case {
        int shape, variant, points;
    };
    // Each case gives the outline's points before doubling. {0, 1} and {5, 5} are empty variants.
    const Case cases[] = {{0, 0, 10}, {1, 0, 6}, {1, 1, 4},  {2, 0, 8},  {2, 1, 8},  {3, 0, 9},
                          {3, 1, 8},  {4, 0, 14}, {4, 1, 15}, {4, 2, 17}, {4, 3, 17}, {4, 4, 14},
                          {4, 5, 15}, {5, 0, 6},  {6, 0, 9},  {0, 1, 0},  {5, 5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(figurePointCount[c.shape][c.variant], 2 * c.points) << c.shape << "," << c.variant;
    // the figure stands on its feet at y -8 and its hair reaches about 13.5
    float low = 100, high = -100;
    for (int s = 0; s < FIGURE_SHAPES; s++)
        for (int v = 0; v < FIGURE_VARIANTS; v++)
            for (int i = 0; i < figurePointCount[s][v]; i++) {
                low = std::fmin(low, figurePoints[s][v][i][1]);
                high = std::fmax(high, figurePoints[s][v][i][1]);
            }
    EXPECT_NEAR(low, -8, 0.2);
    EXPECT_NEAR(high, 13.5, 0.2);
}

TEST(EffectsFigure, HairVariantFollowsTheForm) {
    struct Case {
        bool transformed;
        float power;
        int pose, variant;
    } cases[] = {{false, 0.1f, 0, 0}, {false, 6, 1, 1}, {true, 3.5f, 0, 4},
                 {true, 3.5f, 1, 5},  {true, 4.9f, 0, 2}, {true, 6, 1, 3}};
    for (const Case& c : cases) EXPECT_EQ(hairVariant(c.transformed, c.power, c.pose), c.variant);
}

TEST(EffectsFigure, ModelAndSkinFollowTheForm) {
    // Static models keep their addresses stable, so pointer comparison identifies which one was
    // chosen.
    static Md2Model normalModel, ssjModel;
    Md2Model* normal = &normalModel;
    Md2Model* ssj = &ssjModel;
    Player& p = players[1];
    // The player's real model pointers are saved here and restored at the end.
    Md2Model* savedModel = p.model;
    Md2Model* savedSsj = p.modelSsj;
    p.model = normal;
    p.modelSsj = ssj;
    p.skins[0] = 11;
    p.skins[1] = 12;
    p.skins[2] = 13;
    struct Case {
        bool transformed;
        float power;
        Md2Model* model;
        int skin;
    } cases[] = {{false, 0.1f, normal, 11}, {false, 6, normal, 11}, {true, 3.5f, normal, 12},
                 {true, 4.9f, ssj, 13}, {true, 7, ssj, 13}};
    for (const Case& c : cases) {
        p.transformed = c.transformed;
        p.power = c.power;
        // Starts at -1, so an output that was never written would show.
        int skin = -1;
        EXPECT_EQ(drawnModel(p, &skin), c.model) << c.power;
        EXPECT_EQ(skin, c.skin) << c.power;
    }
    p.model = savedModel;
    p.modelSsj = savedSsj;
    p.transformed = 0;
}

}  // namespace
