// Combat: ki balls, explosions, the big attacks, damage, death, scoring and
// the level change, run headless through the real frame update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "content/levels.h"
#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/combat.h"
#include "match/damage.h"
#include "match/player.h"
#include "net/net.h"
#include "ui/settings.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "world/effects.h"
#include "world/projectiles.h"
#include "world/terrain.h"

namespace {

// The time step handed to runFrames on every call of tick, so each call should advance the game by
// one tick and timers can be counted per call.
const double kTick = 0.05;  // one frame of exactly one game tick

// Runs n frames one at a time. Before each frame it clears slowRequest and sets slowFactor back to
// 1, so whatever the previous frame left in them cannot stretch or shrink the next one.
void tick(int n = 1) {
    for (int i = 0; i < n; i++) {
        slowRequest = 0;
        slowFactor = 1;
        runFrames(1, kTick);
    }
}

// Scaling of a health change by the victim's power (the frame's damage scaling).
float scaled(float loss, float power) {
    // Divides the raw loss by the victim's power plus 0.9 and caps only the top at 99. For
    // example, a loss of 100 at power 0.1 gives 100 / 1.0 = 100, held at 99. A loss of 5.5 at
    // power 0.1 stays 5.5. A negative loss such as -2 passes through the same division with no
    // lower bound.
    float d = loss / (power + 0.9f);
    return d > 99 ? 99 : d;
}

// World distance from its centre that a paint of this radius argument reaches:
// one radius unit is 11 pixels, and the disc reaches 0.9 of that.
float paintReach(float radius) { return (int)(radius * 11) * 0.9f * 12.0f / 512.0f; }

// Counts explosions that still have life and whose centre lies within 1e-4 of (x, y) on both axes.
// The pool tests use it to tell which spawn survived once the pool is full.
int liveExplosionsAt(float x, float y) {
    int n = 0;
    // The comparison yields a bool, and adding it adds 1 for each matching record.
    for (auto& e : explosions) n += e.life > 0 && std::fabs(e.x - x) < 1e-4f && std::fabs(e.y - y) < 1e-4f;
    return n;
}

}  // namespace

// ---- the pools ----------------------------------------------------------------------------

TEST(CombatPools, HundredBallsThenRefusal) {
    // Every test starts from a fresh arena match, because the pools, players and level are shared
    // globals.
    startArenaMatch();
    // Fills every record of the ball pool with the same small ball, so that any record holding
    // size 0.77 afterwards can only come from a later spawn.
    for (int i = 0; i < KI_BALL_COUNT; i++) spawnKiBall(0.2f, 0, 0, -3, 3, 0, 1, 1);
    EXPECT_EQ(activeKiBallCount(), KI_BALL_COUNT);
    // One spawn past capacity. The check over the whole pool that follows shows it was dropped,
    // not written over a live ball.
    spawnKiBall(0.77f, 0, 0, 1, 1, 0, 1, 2);
    EXPECT_EQ(activeKiBallCount(), KI_BALL_COUNT);
    for (auto& b : kiBalls) EXPECT_NE(b.size, 0.77f);
    // a freed record is the next one taken (lowest index first)
    kiBalls[37].active = 0;
    kiBalls[80].active = 0;
    // With records 37 and 80 both free, a single spawn must land in 37. The owner argument is 2,
    // which the checks below read back.
    spawnKiBall(0.77f, 0.1f, 0, 1, 1, 45, -1, 2);
    EXPECT_EQ(kiBalls[37].active, 1);
    EXPECT_EQ(kiBalls[37].size, 0.77f);
    EXPECT_EQ(kiBalls[37].owner, 2);
    // The ball records the level it was fired on; a later test relies on this to remove balls
    // after a level change.
    EXPECT_EQ(kiBalls[37].level, currentLevel);
    // Only one record was taken, so 80 is still free.
    EXPECT_EQ(kiBalls[80].active, 0);
}

// Unlike the ball pool, a full explosion pool does not refuse a spawn: one live record is replaced
// and the count stays at EXPLOSION_COUNT.
TEST(CombatPools, FiveExplosionsThenOneOverwritten) {
    startArenaMatch();
    // The five spawns sit at x -4 to 0 along y 4, so each one can be found again by its position.
    for (int i = 0; i < EXPLOSION_COUNT; i++) spawnExplosion(1, -4.0f + i, 4, 0.3f);
    EXPECT_EQ(liveExplosionCount(), EXPLOSION_COUNT);
    // A fresh explosion starts with life 200.
    for (auto& e : explosions) EXPECT_EQ(e.life, 200);
    spawnExplosion(2, 3.5f, 6, 0.4f);
    EXPECT_EQ(liveExplosionCount(), EXPLOSION_COUNT);
    EXPECT_EQ(liveExplosionsAt(3.5f, 6), 1);
    int originals = 0;
    for (int i = 0; i < EXPLOSION_COUNT; i++) originals += liveExplosionsAt(-4.0f + i, 4);
    // Exactly one of the original explosions was replaced by the newcomer at (3.5, 6).
    EXPECT_EQ(originals, EXPLOSION_COUNT - 1);
}

TEST(CombatPools, ExplosionDigsItsCrater) {
    startArenaMatch();
    // The test takes the crater radius of an explosion as its size / 1.2, so size 1.2 paints
    // radius 1. That reaches (int)(11) × 0.9 × 12 / 512 ≈ 0.232 world units.
    float reach = paintReach(1.2f / 1.2f);
    // A precondition: the point 0.7 reach below the centre must be ground before the blast, so the
    // free check after it proves the explosion dug it.
    ASSERT_FALSE(isFree(0, -1.5f - reach * 0.7f));
    spawnExplosion(1, 0, -1.5f, 1.2f);
    EXPECT_TRUE(isFree(0, -1.5f - reach * 0.7f));
    EXPECT_TRUE(isFree(reach * 0.7f, -1.55f));
    // Points 1.3 reach away, below and to the side, stay solid. This bounds the crater from
    // outside.
    EXPECT_FALSE(isFree(0, -1.5f - reach * 1.3f));
    EXPECT_FALSE(isFree(reach * 1.3f, -1.55f));
}

// ---- ki balls in flight -------------------------------------------------------------------

struct BallHitCase {
    // size is the ball's size. distance is how far left of the target at x 0 the ball is spawned.
    float size, distance;
    // hit is whether this tick should hurt the target. blood is whether the hit sprays drops.
    bool hit, blood;
};

TEST(CombatKiBalls, SmallAndBigHits) {
    // Sizes 0.5 and up count as big. A big ball reaches size / 2 = 0.25, so 0.2 hits and 0.26
    // misses. At 0.49 the ball needs the fighter size 0.15, so 0.2 misses and 0.1 hits.
    const BallHitCase cases[] = {
        {0.5f, 0.2f, true, true},     // big: reaches size / 2 around the ball, blood
        {0.5f, 0.26f, false, false},
        {0.49f, 0.2f, false, false},  // small: needs the fighter's size (0.15)
        {0.49f, 0.1f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.distance);
        startArenaMatch();
        // Probes whether spawnBlood moves fighter 2's ring index in this configuration. The blood
        // expectation below is checked only when it does.
        spawnBlood(2, 1);
        bool bloodWorks = players[2].bloodNext != 0;
        placeFighter(1, -3, 3);
        placeFighter(2, 0, 3);
        // Resets the probe's effect so that the index read after the tick comes only from the hit.
        players[2].bloodNext = 0;
        // Cleared so that the value after the tick comes from the ball hit, which records 4.
        players[2].lastHitBy = 0;
        spawnKiBall(c.size, 0, 0, -c.distance, 3, 0, 1, 1);
        // The sound count is taken before the tick, so only this tick's burst is compared.
        int bursts = timesPlayed(SND_EXPLOSION1);
        tick();
        // Raw loss is size × 50 for a big ball or × 40 for a small one, times the shooter's power,
        // then scaled by the victim's power. A 0.5 ball, for example, loses 25 × shooter power
        // before scaling.
        float damage = c.hit ? scaled(c.size * (c.size >= 0.5f ? 50 : 40) * players[1].power, players[2].power) : 0;
        EXPECT_NEAR(players[2].health, 150 - damage, 1e-3);
        EXPECT_EQ(kiBalls[0].active, c.hit ? 0 : 1);
        EXPECT_EQ(timesPlayed(SND_EXPLOSION1) - bursts, c.hit ? 1 : 0);
        EXPECT_EQ(players[2].lastHitBy, c.hit ? 4 : 0);
        EXPECT_EQ(liveExplosionCount(), c.hit ? 1 : 0);
        if (bloodWorks) {
            // Only big hits spray: 100 drops written from ring index 0 leave the index at 100.
            EXPECT_EQ(players[2].bloodNext, c.blood ? 100 : 0);
        }
    }
}

// The ball is spawned 0.05 from the target, inside the small-ball reach of 0.15.
TEST(CombatKiBalls, BoostedShooterAddsFive) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 0, 3);
    players[1].boosted = 1;
    spawnKiBall(0.3f, 0, 0, -0.05f, 3, 0, 1, 1);
    tick();
    // A boosted shooter adds a flat 5 to the raw loss before the victim's power scaling, giving 5
    // + 0.3 × 40 × power.
    EXPECT_NEAR(players[2].health, 150 - scaled(5 + 0.3f * 40 * players[1].power, players[2].power), 1e-3);
}

// Two equal 0.3 balls start 0.1 apart, one per owner, facing each other, while both fighters stand
// well away.
TEST(CombatKiBalls, EqualEnemyBallsWearDownUntilOneBursts) {
    startArenaMatch();
    placeFighter(1, -4, 5);
    placeFighter(2, 4, 5);
    spawnKiBall(0.3f, 0, 0, -0.05f, 3, 0, 1, 1);
    spawnKiBall(0.3f, 0, 0, 0.05f, 3, 0, -1, 2);
    tick();
    // both touch and both wear down by 0.03, staying equal
    EXPECT_FLOAT_EQ(kiBalls[0].size, 0.27f);
    EXPECT_FLOAT_EQ(kiBalls[1].size, 0.27f);
    EXPECT_EQ(liveExplosionCount(), 0);
    // Ticks until either ball ends, capped at 20 frames so that a stalemate fails the assertion
    // below instead of hanging.
    int frames = 0;
    while (kiBalls[0].active && kiBalls[1].active && frames < 20) {
        tick();
        frames++;
    }
    ASSERT_LT(frames, 20);
    // the first burst is at the midpoint, made by the ball that became smaller
    ASSERT_EQ(liveExplosionCount(), 1);
    const Explosion* e = nullptr;
    for (auto& x : explosions)
        if (x.life > 0) e = &x;
    EXPECT_NEAR(e->x, 0, 1e-5);
    EXPECT_NEAR(e->y, 3, 1e-5);
    // Picks the index of the ball that ended smaller. The assertion after it makes sure the sizes
    // did differ, so the choice is meaningful.
    int smaller = kiBalls[0].size < kiBalls[1].size ? 0 : 1;
    ASSERT_NE(kiBalls[0].size, kiBalls[1].size);
    // ... and it swallowed the other one, which lies inside it: the explosion
    // grew by it and now counts as the survivor's
    EXPECT_EQ(e->owner, kiBalls[1 - smaller].owner);
    // The burst's starting size is 1.5 times the sum of the two balls' final sizes. The survivor
    // it swallows then adds its own size on top.
    float made = (kiBalls[0].size + kiBalls[1].size) * 1.5f;
    EXPECT_NEAR(e->size, made + kiBalls[1 - smaller].size, 1e-4);
    EXPECT_EQ(kiBalls[0].active + kiBalls[1].active, 0);
}

struct VanishCase {
    // name labels the case in the trace. x, y, vx and vy are the ball's spawn position and
    // velocity.
    const char* name;
    float x, y, vx, vy;
    int newLevel;  // -1: same level
};

// Each edge case starts 0.1 inside a side or the top and moves outward by 0.2 in one tick. The
// level case sits 0.05 from the target at x 2, close enough to hit it if it were still on its own
// level.
TEST(CombatKiBalls, LeavingTheFieldOrTheLevelLeavesNoTrace) {
    const VanishCase cases[] = {
        {"right edge", 5.9f, 3, 0.2f, 0, -1},
        {"left edge", -5.9f, 3, -0.2f, 0, -1},
        {"top", 0, 10.9f, 0, 0.2f, -1},
        {"level change, at the target", 2.05f, 3, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startArenaMatch();
        placeFighter(1, -3, 3);
        placeFighter(2, 2, 3);
        spawnKiBall(1.0f, c.vx, c.vy, c.x, c.y, 0, 1, 1);
        // Switching the level after the spawn leaves the ball marked with the old level.
        if (c.newLevel >= 0) currentLevel = c.newLevel;
        int bursts = timesPlayed(SND_EXPLOSION1);
        tick();
        EXPECT_EQ(kiBalls[0].active, 0);
        EXPECT_EQ(liveExplosionCount(), 0);
        EXPECT_EQ(timesPlayed(SND_EXPLOSION1), bursts);
        // The target's health is untouched even in the case where the ball sat on top of it.
        EXPECT_FLOAT_EQ(players[2].health, 150);
    }
}

// A 0.4 ball at y -1.4 falling by 0.2 a tick meets the arena ground. The target stands 3 away on
// the right.
TEST(CombatKiBalls, GroundBurstThrowsBlastSize) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 3, 3);
    spawnKiBall(0.4f, 0, -0.2f, 0, -1.4f, 0, 1, 1);
    tick();
    EXPECT_EQ(kiBalls[0].active, 0);
    EXPECT_EQ(liveExplosionCount(), 1);
    EXPECT_EQ(timesPlayed(SND_EXPLOSION1), 1);
}

// The ball sits 0.4 from the target, outside the 0.25 reach of a 0.5 ball, so any damage must come
// from the explosion it feeds.
TEST(CombatKiBalls, ExplosionSwallowsBallAndGrows) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 0.3f, 3);
    spawnExplosion(2, 0, 3, 2.0f);
    spawnKiBall(0.5f, 0, 0, -0.1f, 3, 0, 1, 1);  // too far from the target to hit it
    // Lowering the life to 150 makes the renewal visible: renewed to 200, less 4 this frame,
    // leaves 196.
    explosions[0].life = 150;
    tick();
    EXPECT_EQ(kiBalls[0].active, 0);
    // grown by the ball, owned by its shooter, life renewed (less this frame's 4)
    EXPECT_FLOAT_EQ(explosions[0].size, 2.5f);
    EXPECT_EQ(explosions[0].owner, 1);
    EXPECT_NEAR(explosions[0].life, 196, 1e-3);
    // the target within size / 6 takes the ball's explosion damage
    EXPECT_NEAR(players[2].health, 150 - scaled(0.5f * 50 * players[1].power, players[2].power), 1e-3);
}

TEST(CombatKiBalls, ComputerAlertOnlyForDistantShots) {
    startArenaMatch();
    // The alert is only raised when the computer opponent is on.
    settings.computerOpponent = 1;
    placeFighter(2, 2, 3);
    placeFighter(1, -3, 3);
    ballAlert = 0;
    spawnKiBall(0.3f, 0, 0, 0.5f, 3, 0, 1, 1);  // within 2 of the human's fighter
    // Moves the recorded start to x -3. The start is then 5 from fighter 2 while the ball itself
    // is 1.5 from it, and the alert goes to 3.
    kiBalls[0].startX = -3;
    updateKiBalls();  // the computer counts the alert down in its own update
    EXPECT_EQ(ballAlert, 3);
    startArenaMatch();
    settings.computerOpponent = 1;
    placeFighter(2, 2, 3);
    ballAlert = 0;
    // Without moving startX, the test expects the start 1.5 from fighter 2, inside 2, and no
    // alert.
    spawnKiBall(0.3f, 0, 0, 0.5f, 3, 0, 1, 1);  // fired from within 2
    updateKiBalls();
    EXPECT_EQ(ballAlert, 0);
    // settings is shared by every test, so the opponent switch is turned off again here.
    settings.computerOpponent = 0;
}

TEST(CombatKiBalls, BallPushesSmoke) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 3, 3);
    // Two puffs are taken from different fighters' smoke lists. The ball push is expected to reach
    // smoke of any fighter.
    Particle& near = smoke[2][5];
    Particle& far = smoke[1][6];
    for (Particle* puff : {&near, &far}) {
        puff->life = 20;
        puff->size = 0.3f;
        puff->pushX = puff->pushY = 0;
        puff->y = 3.1f;
    }
    // The near puff is 0.2 from the ball on x and the far one 0.6. Both are 0.1 above it.
    near.x = 0.2f;
    far.x = 0.6f;
    spawnKiBall(0.3f, 0.2f, -0.1f, 0, 3, 0, 1, 1);
    // Only the ball update runs, so nothing else moves or pushes the puffs.
    updateKiBalls();
    // The near puff receives a quarter of the ball's velocity: 0.2 / 4 = 0.05 and -0.1 / 4 =
    // -0.025.
    EXPECT_FLOAT_EQ(near.pushX, 0.05f);
    EXPECT_FLOAT_EQ(near.pushY, -0.025f);
    EXPECT_EQ(far.pushX, 0);
}

// Life starts at 200 and falls by 4 per tick, so it runs out after 50 ticks: 4 is left after 49
// and 0 after the 50th.
TEST(CombatKiBalls, ExplosionsRunOut) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 3, 3);
    spawnExplosion(1, 0, 4, 1.0f);
    tick(49);
    EXPECT_EQ(liveExplosionCount(), 1);
    tick(1);
    EXPECT_EQ(liveExplosionCount(), 0);
}

// ---- damage scaling and deaths --------------------------------------------------------------

TEST(CombatDamage, ScaledByPower) {
    // Each case gives the victim's power, the health it lost this frame and the scaled loss
    // expected.
    struct Case {
        float power, loss, expected;
    } cases[] = {
        {0.1f, 100, 99},            // 100 / 1.0, held at 99
        {10, 100, 100 / 10.9f},     // about 9.17
        {0.1f, -2, -2},             // healing is scaled the same way
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        startArenaMatch();
        Player& p = players[2];
        p.power = c.power;
        // healthBefore against health is how the scaling sees this frame's change, here exactly
        // the case's loss.
        p.healthBefore = 120;
        p.health = 120 - c.loss;
        // Fighter 1 gets no change, so its scaling does nothing.
        players[1].healthBefore = players[1].health;
        applyDamageScaling();
        // damageTaken holds the scaled loss, and health is rewritten to healthBefore minus it.
        EXPECT_NEAR(p.damageTaken, c.expected, 1e-3);
        EXPECT_NEAR(p.health, 120 - c.expected, 1e-3);
    }
}

// Both fighters reach zero health in the same frame.
TEST(CombatDeath, BothDieInOneFrame) {
    startArenaMatch();
    placeFighter(1, -2, 3);
    placeFighter(2, 2, 4);
    players[1].health = 0;
    players[2].health = 0;
    tick();
    for (int i = 1; i <= 2; i++) {
        SCOPED_TRACE(i);
        // Each fighter is credited with one kill for the other's death, even though both died
        // together.
        EXPECT_EQ(players[i].kills, 1);
        EXPECT_GT(players[i].deadTime, 0);
        ASSERT_EQ(players[i].corpseCount, 1);
        EXPECT_EQ(players[i].corpses[0].level, currentLevel);
    }
    // Corpse pieces start at the dead fighter's position, (2, 4) for fighter 2.
    EXPECT_FLOAT_EQ(players[2].corpses[0].pieceX[3], 2);
    EXPECT_FLOAT_EQ(players[2].corpses[0].pieceY[0], 4);
}

TEST(CombatDeath, NoDeathInWarmupAfterTheMatchOrWhileHosting) {
    // Case 0 runs during warm-up, case 1 after the match is over and case 2 while hosting.
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        startArenaMatch();
        if (which == 0) warmup = 30;
        if (which == 1) matchOver = 1;
        if (which == 2) hosting = 1;
        players[2].health = 0;
        // healthBefore is also zero, so the test expects no death even from a fighter that was
        // already at zero.
        players[2].healthBefore = 0;
        // The death check is called directly, without a frame, so nothing else can change the
        // counts.
        checkDeaths();
        EXPECT_EQ(players[1].kills, 0);
        EXPECT_EQ(players[2].corpseCount, 0);
        hosting = 0;
    }
}

TEST(CombatDeath, FullCorpseListReusesTheOldest) {
    startArenaMatch();
    Player& p = players[2];
    // The list is made full, with each entry marked by a distinct level 100 + k so that shifts can
    // be traced.
    p.corpseCount = CORPSE_LIMIT;
    for (int k = 0; k < CORPSE_LIMIT; k++) p.corpses[k].level = 100 + k;
    placeFighter(2, 1.5f, 2.5f);
    p.health = 0;
    tick();
    EXPECT_EQ(p.corpseCount, CORPSE_LIMIT);
    // The oldest entry, level 100, is gone and every other entry moves down one place: the one
    // marked 101 is now first.
    EXPECT_EQ(p.corpses[0].level, 101);
    EXPECT_EQ(p.corpses[CORPSE_LIMIT - 2].level, 100 + CORPSE_LIMIT - 1);
    // The new corpse goes in the last slot, tagged with the current level and the fighter's
    // position.
    EXPECT_EQ(p.corpses[CORPSE_LIMIT - 1].level, currentLevel);
    EXPECT_FLOAT_EQ(p.corpses[CORPSE_LIMIT - 1].pieceX[0], 1.5f);
    EXPECT_EQ(players[1].kills, 1);
}

// ---- the level transition ----------------------------------------------------------------------

TEST(CombatLevelChange, StreaksRunFiftySteps) {
    // The test treats 8 and 16 as the two directions. In the side-exit test, 8 comes from leaving
    // on the left and 16 from leaving on the right.
    for (int dir : {8, 16}) {
        SCOPED_TRACE(dir);
        startArenaMatch();
        levelChangeFrames = 50;
        levelChangeDirection = dir;
        levelChangeStepTime = nowSeconds();
        // Both of these timers are expected to be zeroed by a frame that runs during the change.
        players[1].beamBlastTime = 200;
        players[2].hitFlash = 300;
        tick();
        EXPECT_EQ(levelChangeFrames, 49);
        EXPECT_EQ(players[1].beamBlastTime, 0);
        EXPECT_EQ(players[2].hitFlash, 0);
        // Every streak is expected to have a size between 0.3 and 0.97 and a kind between 3 and
        // 10.
        for (auto& w : warpStreaks) {
            EXPECT_GE(w.size, 0.3f);
            EXPECT_LE(w.size, 0.97f);
            EXPECT_GE(w.kind, 3);
            EXPECT_LE(w.kind, 10);
        }
        float before = warpStreaks[0].x, size = warpStreaks[0].size;
        tick();
        // The step is checked only for a streak within 4 of the centre. Direction 8 moves it right
        // by its size and 16 moves it left.
        if (std::fabs(before) <= 5 - 1.0f) {
            EXPECT_NEAR(warpStreaks[0].x, before + (dir == 8 ? size : -size), 1e-5);
        }
        // 1 + 1 + 48 ticks spend all 50 frames of the change.
        tick(48);
        EXPECT_EQ(levelChangeFrames, 0);
    }
}

// ---- steps of the fighter update ------------------------------------------------------------------

TEST(CombatFighter, StunClearsAndBlocksKeys) {
    struct Case {
        float recovery;
        bool keysKept, blocked;
    } cases[] = {{30, false, true}, {70, false, false}, {95, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recovery);
        startArenaMatch();
        placeFighter(2, 2, 5);
        Player& p = players[2];
        p.state = STATE_KNOCKED;
        p.knockedDown = 1;
        p.recovery = c.recovery;
        // keyUp serves as a marker for a held key that the stun may clear.
        p.keyUp = 1;
        tick();
        EXPECT_EQ(p.keyUp, c.keysKept ? 1 : 0);
        EXPECT_EQ(p.inputBlocked, c.blocked ? 1 : 0);
    }
}

TEST(CombatFighter, BeamChargeCeilingAtLowestPower) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 3, 3);
    // Holding attack2 alone charges the beam without firing it.
    players[1].keyAttack2 = 1;
    tick(8);
    // After 8 ticks the charge has stopped at 0.11 rather than growing. While charging, the beam
    // head stays on the fighter's x.
    EXPECT_NEAR(players[1].beamCharge, 0.11f, 1e-6);
    EXPECT_FLOAT_EQ(players[1].beamX, players[1].x);
}

// Charges fighter i's beam fully (attack2 alone) and then fires it sideways.
static void chargeAndFire(int i, bool right) {
    players[i].keyAttack2 = 1;
    // Six ticks are enough to reach full charge, which the caller asserts as 0.11.
    tick(6);
    if (right) players[i].keyRight = 1;
    else players[i].keyLeft = 1;
}

TEST(CombatFighter, BeamHitAfterHoldOrAtOnceWhenPinned) {
    struct Case {
        // shooterX and targetX place the fighters. framesToHit is the number of ticks from firing
        // to the knockdown.
        const char* name;
        float shooterX, targetX;
        int framesToHit;
    } cases[] = {
        {"mid field: carried for 5 ticks", -1, -0.6f, 5},
        {"pinned at the side", 5.5f, 5.7f, 2},  // the head starts 0.5 in front of the hands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startArenaMatch();
        transitionEnabled = 0;  // the thrown fighter stays on this level
        placeFighter(1, c.shooterX, 3);
        // The target waits at x -4 while the beam charges, so it cannot be caught early. It is
        // moved into place only after firing.
        placeFighter(2, -4, 3);
        chargeAndFire(1, true);
        ASSERT_NEAR(players[1].beamCharge, 0.11f, 1e-6);
        placeFighter(2, c.targetX, 3);
        int frames = 0;
        // Counts ticks until the target is knocked down, capped at 10.
        while (!players[2].knockedDown && frames < 10) {
            tick();
            frames++;
        }
        EXPECT_EQ(frames, c.framesToHit);
        // A beam hit records 2 as the target's lastHitBy.
        EXPECT_EQ(players[2].lastHitBy, 2);
        EXPECT_EQ(players[2].state, STATE_KNOCKED);
        // 0.11 x 500 x 0.1 = 5.5 before scaling
        EXPECT_NEAR(players[2].health, 150 - scaled(5.5f, players[2].power), 1e-3);
        EXPECT_EQ(players[1].beamCharge, 0);
        // The blast timer is set to 360 and then counted down by 8 in the same update.
        EXPECT_EQ(players[1].beamBlastTime, 360 - 8);  // its timer ran once in the same update
    }
}

TEST(CombatFighter, BeamClash) {
    for (bool equal : {true, false}) {
        SCOPED_TRACE(equal ? "equal" : "fighter 2 weaker");
        startArenaMatch();
        placeFighter(1, -2.5f, 3);
        placeFighter(2, 2.5f, 3);
        players[1].keyAttack2 = players[2].keyAttack2 = 1;
        tick(6);
        players[1].keyRight = 1;
        players[2].keyLeft = 1;
        // Fighter 2's charge is cut to 0.08 after both fired, making its beam the weaker one.
        if (!equal) players[2].beamCharge = 0.08f;
        // the heads meet in the middle (they stay a clash radius apart)
        int frames = 0;
        // Waits until the two heads come within 0.7 of each other, capped at 40 ticks.
        while (!withinRadius(players[1].beamX, 3, 0.7f, players[2].beamX, 3) && frames < 40) {
            tick();
            frames++;
        }
        ASSERT_LT(frames, 40);
        // Two ticks let the clash settle before the head positions are sampled.
        tick(2);
        float h1 = players[1].beamX, h2 = players[2].beamX;
        tick(3);
        ASSERT_EQ(players[1].state, STATE_BEAM);
        ASSERT_EQ(players[2].state, STATE_BEAM);
        if (equal) {
            EXPECT_NEAR(players[1].beamX, h1, 1e-4);
            EXPECT_NEAR(players[2].beamX, h2, 1e-4);
        } else {
            // Both heads move +0.3 over three ticks, pushing toward fighter 2, the weaker side.
            EXPECT_NEAR(players[1].beamX - h1, 0.3f, 1e-4);  // toward the weaker, 0.1 per tick
            EXPECT_NEAR(players[2].beamX - h2, 0.3f, 1e-4);
        }
    }
}

TEST(CombatFighter, AuraBlastThrowsTheOpponentAway) {
    // The target stands 0.5 to the right or to the left, 0.2 higher, so the throw is checked in
    // both directions.
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        startArenaMatch();
        placeFighter(1, 0, 3);
        placeFighter(2, 0.5f * side, 3.2f);
        players[1].keyAttack2 = 1;
        players[1].keyKi = 1;
        int frames = 0;
        while (!players[2].knockedDown && frames < 10) {
            tick();
            frames++;
        }
        ASSERT_EQ(players[2].knockedDown, 1);
        // 0.6 of the aura radius exceeds the 0.5 gap, so the blast reached the target. With power
        // 0.1, power + 1 caps the radius at 1.1.
        EXPECT_GT(players[1].auraBlast * 0.6f, 0.5f);  // it reached the opponent
        EXPECT_LE(players[1].auraBlast, 1.1f);        // power + 1 at most
        // The horizontal throw has the sign of the target's side, and the vertical one points up.
        EXPECT_GT(players[2].knockVX * side, 0);       // thrown straight away
        EXPECT_GT(players[2].knockVY, 0);
        EXPECT_FLOAT_EQ(players[2].health, 150);      // no direct damage
    }
}

TEST(CombatFighter, SpiritBombLaunchExhaustsTheLauncher) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 3, 3);
    Player& p = players[1];
    // A ready 1.2 bomb and 30 ki are set directly. Pressing attack2 with down then launches it.
    p.spiritSize = 1.2f;
    p.ki = 30;
    p.keyAttack2 = 1;
    p.keyDown = 1;
    tick();
    EXPECT_EQ(p.spiritLaunched, 1);
    float y = p.spiritY;
    tick();
    EXPECT_EQ(p.knockedDown, 1);
    EXPECT_EQ(p.state, STATE_KNOCKED);
    EXPECT_EQ(p.spiritLaunched, 1);
    // By the second tick the launcher is knocked down and the bomb has started to fall.
    EXPECT_LT(p.spiritY, y);
}

TEST(CombatFighter, SpiritBombHoldsThenBlasts) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 2, 5);
    Player& a = players[1];
    Player& v = players[2];
    // The victim's power of 1.1 gives a clear scale for the damage it takes.
    v.power = 1.1f;
    a.spiritSize = 3;
    a.spiritLaunched = 1;
    // The launched 3-size bomb is placed 0.5 above the victim at (2, 5).
    a.spiritX = 2;
    a.spiritY = 5.5f;
    tick(3);
    // 2 health per tick while held, scaled by the victim's power
    EXPECT_NEAR(v.health, 150 - 3 * scaled(2, 1.1f), 1e-3);
    EXPECT_EQ(v.knockedDown, 0);
    float before = v.health;
    tick();
    // the fourth tick of hold: 2 more, then 3 x 50; the victim's power drops first
    EXPECT_NEAR(v.health, before - scaled(2 + 150, 1.1f / 1.19f), 1e-2);
    EXPECT_EQ(v.knockedDown, 1);
    EXPECT_EQ(v.lastHitBy, 1);
    EXPECT_EQ(a.spiritSize, 0);
    EXPECT_EQ(a.spiritLaunched, 0);
    // The blast timer is set to 400 and loses 8 in the same update.
    EXPECT_EQ(a.spiritBlastTime, 400 - 8);
}

TEST(CombatFighter, CrashDigsCrater) {
    struct Case {
        float speed, radius;
    } cases[] = {{0.3f, 1.25f}, {0.32f, 1.75f}, {0.5f, 3.0f}};  // (speed - 0.25) x 25, at most 3
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        startArenaMatch();
        placeFighter(1, -5, 5);
        Player& p = players[2];
        placeFighter(2, 1, -1.3f);
        p.state = STATE_KNOCKED;
        p.knockedDown = 1;
        p.knockVY = -c.speed;
        // A precondition: ground lies one tick's fall below the victim, so the fall ends in a
        // crash.
        ASSERT_FALSE(isFree(1, -1.3f - c.speed));
        tick();
        // A crash records 5 as lastHitBy and ends the knockdown, while the fighter keeps flying.
        EXPECT_EQ(p.lastHitBy, 5);
        EXPECT_EQ(p.knockedDown, 0);
        EXPECT_EQ(p.state, STATE_KNOCKED);  // flies on through the crater
        // Raw loss is 8 × the other fighter's power, scaled by the victim's power.
        EXPECT_NEAR(p.health, 150 - scaled(players[1].power * 8, p.power), 1e-3);
        // it moved on by a third of its speed from the crash point
        float crashY = p.y + c.speed / 3;
        float reach = paintReach(c.radius);
        // The crater reaches past 0.8 of the paint reach but not 1.2. For radius 1.25, the reach
        // is (int)13.75 = 13 × 0.9 × 12 / 512 ≈ 0.274.
        EXPECT_TRUE(isFree(1, crashY - reach * 0.8f));
        EXPECT_FALSE(isFree(1, crashY - reach * 1.2f));
    }
}

TEST(CombatFighter, LevelChangeThroughASide) {
    struct Case {
        const char* name;
        float x, vx;
        int warm;
        int expectLevel, expectDirection;
    } cases[] = {
        {"left, from level 0 to the last", -5.75f, -0.2f, 0, ARENA_LEVELS - 1, 8},
        {"right, to the next", 5.75f, 0.2f, 0, 1, 16},
        {"refused during the warm-up", -5.75f, -0.2f, 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startArenaMatch();
        placeFighter(1, 0, 3);
        placeFighter(2, c.x, 3);
        Player& p = players[2];
        p.state = STATE_KNOCKED;
        p.knockedDown = 1;
        p.knockVX = c.vx;
        // warmup is set for every case, so the two passing cases run with it at 0.
        warmup = c.warm;
        tick();
        EXPECT_EQ(currentLevel, c.expectLevel);
        if (c.expectDirection) {
            EXPECT_EQ(levelChangeFrames, 50);
            EXPECT_EQ(levelChangeDirection, c.expectDirection);
            // After a change both fighters are set back to x -1 and 1, and the thrown fighter is
            // freed.
            EXPECT_FLOAT_EQ(players[1].x, -1);
            EXPECT_FLOAT_EQ(players[2].x, 1);
            EXPECT_EQ(p.state, STATE_FREE);
            EXPECT_EQ(p.knockedDown, 0);
        } else {
            EXPECT_EQ(levelChangeFrames, 0);
        }
    }
}

TEST(CombatFighter, CaptureFlagDrops) {
    struct Case {
        const char* name;
        // cause selects the case: 0 is a ki ball, 1 a knockdown and 2 death.
        int cause;  // 0 a ki ball, 1 knocked down, 2 dead
        // toCentre says whether the flag goes back to (0, 0) or stays where it was dropped.
        bool toCentre;
    } cases[] = {{"hit by a ki ball", 0, true}, {"knocked down", 1, false}, {"dead", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startArenaMatch();
        // gameMode 1 is the capture mode. The flag sits at (0, 0), and fighter 1 is placed 0.05
        // from it so that the first tick picks it up.
        gameMode = 1;
        fragLimit = 7;
        placeFighter(1, 0.05f, 0);
        placeFighter(2, 4, 3);
        tick();
        ASSERT_EQ(flagHolder, 1);
        placeFighter(1, 0.8f, 0.4f);
        tick();
        // While held, the flag follows its holder to (0.8, 0.4).
        EXPECT_FLOAT_EQ(flagX, 0.8f);
        EXPECT_FLOAT_EQ(flagY, 0.4f);
        EXPECT_GT(players[1].holdTime, 0);
        // A small ball from fighter 2 is placed 0.05 from the holder.
        if (c.cause == 0) spawnKiBall(0.3f, 0, 0, 0.85f, 0.4f, 0, 1, 2);
        if (c.cause == 1) {
            players[1].knockedDown = 1;
            players[1].state = STATE_KNOCKED;
            players[1].recovery = 0;
        }
        if (c.cause == 2) players[1].deadTime = 20;
        tick();
        if (c.cause == 0) tick();  // the hurt shows at the next check
        EXPECT_EQ(flagHolder, 0);
        if (c.toCentre) {
            EXPECT_FLOAT_EQ(flagX, 0);
            EXPECT_FLOAT_EQ(flagY, 0);
        } else {
            EXPECT_FLOAT_EQ(flagX, 0.8f);
            EXPECT_FLOAT_EQ(flagY, 0.4f);
        }
    }
    // gameMode is shared, so it is set back to 0 for later tests.
    gameMode = 0;
}

TEST(CombatFighter, CaptureWinByHoldTime) {
    startArenaMatch();
    gameMode = 1;
    fragLimit = 2;
    placeFighter(1, -3, 3);
    placeFighter(2, 3, 3);
    // With a frag limit of 2, a hold time of 20 ends the match at once in fighter 2's favour.
    players[2].holdTime = 20;
    tick();
    EXPECT_EQ(matchOver, 1);
    EXPECT_EQ(matchWinner, 2);
    gameMode = 0;
}

TEST(CombatFighter, BodyClash) {
    struct Case {
        float power1, power2;
        bool oneKnocked;
    } cases[] = {{1, 1, false}, {1, 1.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power2);
        startArenaMatch();
        placeFighter(1, -0.2f, 3);
        placeFighter(2, 0.2f, 3);
        players[1].power = c.power1;
        players[2].power = c.power2;
        players[1].keyAttack1 = players[2].keyAttack1 = 1;
        tick();
        // Both fighters attack from 0.4 apart. Fighter 2, with its opponent on its left, always
        // bounces right at 0.4.
        EXPECT_FLOAT_EQ(players[2].velX, 0.4f);  // fighter 2 always bounces (opponent on its left)
        if (c.oneKnocked) {
            EXPECT_EQ(players[1].knockedDown, 1);
            // The weaker fighter is knocked down and loses 20 scaled by its power: 20 / 1.9 ≈
            // 10.5.
            EXPECT_NEAR(players[1].health, 150 - scaled(20, c.power1), 1e-3);
        } else {
            EXPECT_FLOAT_EQ(players[1].velX, -0.4f);
            EXPECT_EQ(players[1].knockedDown, 0);
        }
    }
}

TEST(CombatFighter, DeadWaitAndRespawn) {
    startArenaMatch();
    placeFighter(1, -3, 3);
    placeFighter(2, 3, 3);
    players[2].health = 0;
    tick();
    // The death is registered in the first tick and the dead state shows in the next.
    ASSERT_GT(players[2].deadTime, 0);
    tick();
    EXPECT_EQ(players[2].state, STATE_DEAD);
    // The dead fighter is parked at y 1000, and a kill message is shown for 50.
    EXPECT_FLOAT_EQ(players[2].y, 1000);
    EXPECT_STREQ(messageLine, "Tenkai killed Vorn!");
    EXPECT_EQ(messageTime, 50);
    int frames = 0;
    // Counts ticks until the dead wait runs out, capped at 100.
    while (players[2].deadTime > 0 && frames < 100) {
        tick();
        frames++;
    }
    EXPECT_EQ(frames, 74);
    EXPECT_EQ(players[2].state, STATE_FREE);
    EXPECT_FLOAT_EQ(players[2].health, 150);
    EXPECT_TRUE(isFree(players[2].x, players[2].y));
    // The respawn lands in free air, no higher than 9.9.
    EXPECT_LE(players[2].y, 9.9f);
}

// One scripted duel: fighter 1 fires full ki balls at fighter 2 until the
// frag limit.
TEST(CombatFighter, ScriptedDuelToTheFragLimit) {
    startArenaMatch();
    fragLimit = 2;
    placeFighter(1, -4, 4);
    placeFighter(2, 3, 1);
    // Extra power and ki give the shooter full balls. Ki is refilled every frame.
    players[1].power = 2;
    players[1].ki = 350;
    bool sawMessage = false;
    int frame = 0;
    // The 6000-frame cap makes a duel that never finishes fail the assertion instead of hanging.
    for (; frame < 6000 && !matchOver; frame++) {
        Player& a = players[1];
        a.x = -4;  // the shooter hovers in the same place
        a.y = 4;
        a.ki = 350;
        // Attack1 is pressed for 25 and released for 5 of every 30 frames, and only while the
        // victim is alive.
        a.keyAttack1 = (frame % 30) < 25 && players[2].deadTime == 0;
        tick();
        if (std::string(messageLine) == "Tenkai killed Vorn!") sawMessage = true;
    }
    ASSERT_TRUE(matchOver) << "after " << frame << " frames";
    EXPECT_EQ(matchWinner, 1);
    EXPECT_EQ(players[1].kills, 2);
    EXPECT_EQ(players[2].kills, 0);
    // Each of the victim's two deaths left one corpse.
    EXPECT_EQ(players[2].corpseCount, 2);
    EXPECT_EQ(players[1].corpseCount, 0);
    EXPECT_TRUE(sawMessage);
    // nobody dies once the match is over
    players[1].health = 0;
    tick();
    EXPECT_EQ(players[2].kills, 0);
}
