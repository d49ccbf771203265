// The hard computer's judgement in small scripted cases: it holds its next
// ball while a live blast on the way would swallow it, a foe behind a
// wall of ground from the floor to the top of the field is reached anyway
// (it digs on purpose), a grab throws once and ends, a much stronger foe
// who comes close is met, not fled from, resting it does not flee a foe
// who is merely near, and up again next to a stronger foe, or knocked down
// again soon after getting up, it vanishes; a rest ends once there is the
// ki for a fight again, and with the ki for a strike left it fights on;
// buried at the top of the field it carves room at once, flying fast it
// reaches a foe who powers up far away, and it fires no balls into ground
// it can fly around; after long without getting anywhere it goes in
// instead of resting on, and up again from the ground it fires the smallest
// ball at a foe hovering by; a foe knocked down near by it strikes while he
// is down, whatever its power.
#include <gtest/gtest.h>

#include <cmath>

#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "world/ai.h"
#include "world/projectiles.h"
#include "world/terrain.h"

namespace {

// Fighter 1 is the hard computer, fighter 2 nobody.
void hardAgainstNobody() {
    startArenaMatch();
    aiArena = 1;
    aiArenaLevel[1] = AI_HARD;
    aiArenaLevel[2] = -1;
}

// Frames (of `frames`) in which the hard computer held attack 1, with a
// blast kept alive between it and its foe when `blast` is set.
int framesShooting(bool blast, int frames) {
    hardAgainstNobody();
    grabEnabled = 0;  // balls only
    placeFighter(1, 0, 2);
    placeFighter(2, 1.6f, 2);
    players[1].ki = 60;
    int shooting = 0;
    for (int f = 0; f < frames; f++) {
        if (blast) {
            Explosion& e = explosions[0];
            e.life = 200;  // as if a ball had just burst into it
            e.x = 1.2f;
            e.y = 2;
            e.size = 1.5f;
            e.owner = 1;
        }
        runFrames(1, 1.0 / 60);
        shooting += players[1].keyAttack1 != 0;
    }
    aiArena = 0;
    grabEnabled = 1;
    return shooting;
}

}  // namespace

TEST(HardComputer, HoldsItsBallWhileABlastWouldSwallowIt) {
    // in ball range with a clear line it shoots (well within a second) ...
    EXPECT_GT(framesShooting(false, 40), 3);
    // ... but not into a live blast, which would only grow from the ball
    EXPECT_EQ(framesShooting(true, 40), 0);
}

TEST(HardComputer, DigsThroughAWallToItsFoe) {
    hardAgainstNobody();
    // a wall of ground from the floor to above the top of the field
    arenaWall(currentLevel, -0.25f, 0.25f, 9.5f);
    placeFighter(1, -2, 0);
    placeFighter(2, 2, 0);
    ASSERT_FALSE(isFree(0, 0));
    float health = players[2].health;
    bool through = false;
    int f = 0;
    for (; f < 30 * 60 && !through; f++) {
        runFrames(1, 1.0 / 60);
        players[2].x = 2;  // the foe stays where he is
        players[2].y = 0;
        through = players[2].health < health - 5 || players[1].x > 0.25f;
    }
    aiArena = 0;
    EXPECT_TRUE(through) << "after " << f / 60.0 << " s still at " << players[1].x << ", " << players[1].y;
}

TEST(HardComputer, AGrabThrowsOnceAndEnds) {
    hardAgainstNobody();
    // the foe away (dead) for a while: it powers up meanwhile, the ki key
    // held; he is back a moment before the grab, so the ki press that ends
    // the grab comes soon after the last one and waits (two quick presses
    // would transform)
    placeFighter(1, 0, 0);
    players[1].ki = 65;
    bool heldKi = false;
    for (int f = 0; f < 40; f++) {
        players[2].deadTime = 50;
        runFrames(1, 1.0 / 60);
        heldKi = heldKi || players[1].keyKi;
    }
    ASSERT_TRUE(heldKi);
    players[2].deadTime = 0;
    placeFighter(2, 1.2f, 0);
    players[2].state = STATE_FREE;
    runFrames(14, 1.0 / 60);
    // then the grab, the foe in the air a little way off
    placeFighter(2, 1.2f, 0);
    players[2].knockedDown = 0;
    players[2].state = STATE_FREE;
    players[1].ki = 65;
    players[1].grabActive = 1;
    int throws = 0, grabFrames = 0;
    for (int f = 0; f < 60; f++) {
        float ki = players[1].ki;
        runFrames(1, 1.0 / 60);
        throws += ki - players[1].ki > 25;
        grabFrames += players[1].grabActive != 0;
    }
    aiArena = 0;
    EXPECT_EQ(throws, 1);      // each throw costs 30 ki: one is enough
    EXPECT_LT(grabFrames, 40);  // and the grab is let go
    EXPECT_FALSE(players[1].knockedDown) << "ki " << players[1].ki;
}

TEST(HardComputer, MeetsAMuchStrongerFoeWhoComesClose) {
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, 0, 2);
    placeFighter(2, 0.3f, 2);
    players[1].power = 0.1f;
    players[1].ki = 60;
    players[2].power = 1.0f;  // ten times its power: fleeing, it would be struck down again and again
    int struck = 0;
    for (int f = 0; f < 30; f++) {
        runFrames(1, 1.0 / 60);
        struck += players[1].keyAttack1 != 0;
        players[2].velX = 0.02f;  // (he is about something: not a foe who does nothing)
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_GT(struck, 0);
}

TEST(HardComputer, RestsWithoutFleeingAFoeMerelyNear) {
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, 0, 2);
    placeFighter(2, 1.3f, 2);
    players[1].ki = 4;  // too little for anything but a rest
    for (int f = 0; f < 40; f++) {
        runFrames(1, 1.0 / 60);
        players[2].x = 1.3f;  // (he is about something, where he is)
        players[2].y = 2;
        players[2].velX = 0.02f;
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_NEAR(players[1].x, 0, 0.15f);
    EXPECT_NEAR(players[1].y, 2, 0.15f);
    EXPECT_GT(players[1].ki, 4);  // and the ki comes back
}

TEST(HardComputer, VanishesWhenUpAgainNextToAStrongerFoe) {
    // knocked down next to a foe of five times its power, about to get up:
    // up again, it vanishes instead of being struck down again at once; next
    // to a foe no stronger than itself it stays and fights
    for (float foePower : {0.5f, 0.1f}) {
        SCOPED_TRACE(foePower);
        hardAgainstNobody();
        grabEnabled = 0;
        placeFighter(1, 0, 2);
        placeFighter(2, 0.4f, 2);
        players[1].power = 0.1f;
        players[1].ki = 30;
        players[1].state = STATE_KNOCKED;
        players[1].knockedDown = 1;
        players[1].recovery = 80;
        players[2].power = foePower;
        players[2].ki = 60;
        bool vanished = false;
        for (int f = 0; f < 40; f++) {
            runFrames(1, 1.0 / 60);
            vanished = vanished || players[1].vanished;
            players[2].x = players[1].vanished ? 0.4f : players[1].x + 0.4f;  // he keeps close
            players[2].y = players[1].vanished ? 2 : players[1].y;
            players[2].velX = 0.02f;  // (he is about something)
        }
        aiArena = 0;
        grabEnabled = 1;
        EXPECT_EQ(vanished, foePower > 0.2f);
    }
}

TEST(HardComputer, VanishesWhenKnockedDownAgainSoonAfterGettingUp) {
    // a foe of its own power keeps close: up once, it stays; knocked down
    // again a moment after getting up, it vanishes once up again
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, 0, 2);
    placeFighter(2, 0.4f, 2);
    players[1].power = players[2].power = 0.1f;
    players[2].ki = 60;
    bool vanishedFirst = false, vanishedAgain = false;
    for (int round = 0; round < 2; round++) {
        if (round == 1) runFrames(10, 1.0 / 60);  // a moment up
        players[1].ki = 30;
        players[1].state = STATE_KNOCKED;
        players[1].knockedDown = 1;
        players[1].recovery = 80;
        for (int f = 0; f < (round == 0 ? 30 : 120); f++) {
            runFrames(1, 1.0 / 60);
            (round == 0 ? vanishedFirst : vanishedAgain) |= players[1].vanished != 0;
            players[2].x = players[1].vanished ? 0.4f : players[1].x + 0.4f;  // he keeps close
            players[2].y = players[1].vanished ? 2 : players[1].y;
            players[2].velX = 0.02f;  // (he is about something)
            players[2].knockedDown = 0;  // (and not knocked down by its blows)
            players[2].state = STATE_FREE;
        }
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_FALSE(vanishedFirst);
    EXPECT_TRUE(vanishedAgain);
}

// A rest ends once there is the ki for a fight again, well short of full:
// resting longer, the stronger of two hard computers sat for seconds next to
// a foe it had beaten down, and he neither died nor hurt it back.
TEST(HardComputer, RestEndsOnceThereIsTheKiForAFight) {
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, 0, 2);
    placeFighter(2, 1.3f, 2);
    players[1].ki = 4;  // too little for anything but a rest
    auto hisFrame = [] {
        runFrames(1, 1.0 / 60);
        players[2].x = 1.3f;  // (he is about something, where he is)
        players[2].y = 2;
        players[2].velX = 0.02f;
    };
    for (int f = 0; f < 20; f++) hisFrame();
    int idleBefore = 0;
    for (int f = 0; f < 10; f++) {
        hisFrame();
        const Player& p = players[1];
        idleBefore += !(p.keyUp || p.keyDown || p.keyLeft || p.keyRight || p.keyAttack1 || p.keyAttack2 || p.keyKi);
    }
    players[1].ki = 20;  // enough to fight with, not full
    int acting = 0;
    for (int f = 0; f < 30; f++) {
        hisFrame();
        const Player& p = players[1];
        acting += p.keyUp || p.keyDown || p.keyLeft || p.keyRight || p.keyAttack1 || p.keyAttack2 || p.keyKi;
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_EQ(idleBefore, 10);  // it was resting
    EXPECT_GT(acting, 10);
}

// With the ki for a strike or two left it still fights: resting from more
// on, the rests came so often that two hard computers spent long stretches
// getting nowhere.
TEST(HardComputer, FightsOnWithTheKiForAStrikeLeft) {
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, 0, 2);
    placeFighter(2, 1.3f, 2);
    players[1].ki = 9.5f;
    int acting = 0;
    for (int f = 0; f < 20; f++) {
        runFrames(1, 1.0 / 60);
        players[2].x = 1.3f;  // (he is about something, where he is)
        players[2].y = 2;
        players[2].velX = 0.02f;
        const Player& p = players[1];
        acting += p.keyUp || p.keyDown || p.keyLeft || p.keyRight || p.keyAttack1 || p.keyAttack2 || p.keyKi;
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_GT(acting, 5);
}

// Buried in the ground at the top of the field (the ground pushes it up,
// the top holds it down) it carves room with the aura blast at once.
// Waiting to find itself held in place, it never did: it charged its beam
// in turns with flying, and each charge started the wait again.
TEST(HardComputer, CarvesRoomAtOnceWhenBuriedAtTheTop) {
    hardAgainstNobody();
    grabEnabled = 0;
    arenaWall(currentLevel, -1.0f, 1.0f, 9.5f);  // ground up through the top of the field
    placeFighter(1, 0, 6.6f);
    placeFighter(2, 3, 2);
    players[1].ki = 60;
    ASSERT_FALSE(isFree(0, 6.6f));
    int blasting = 0;
    for (int f = 0; f < 20; f++) {  // a third of a second
        runFrames(1, 1.0 / 60);
        players[2].velX = 0.02f;  // (he is about something)
        blasting += players[1].keyAttack2 && players[1].keyKi;
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_GT(blasting, 0);
}

// A fast fighter going for a foe who powers up far away reaches him soon. Flying
// at the next cell of its way only, it reached that cell within a frame or
// two, let go, and a new press so soon waited (a dash otherwise): coasting
// on, it went to and fro between two cells while he powered up.
TEST(HardComputer, FastFighterReachesAFoePoweringUpFarAway) {
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, -3, 0.5f);
    players[1].power = 2.0f;  // flies at the top speed
    players[1].ki = 250;
    int reached = -1;  // the frame it came within reach
    for (int f = 0; f < 4 * 60 && reached < 0; f++) {
        runFrames(1, 1.0 / 60);
        players[2].x = 3.5f;  // he powers up where he is
        players[2].y = 4;
        players[2].state = STATE_POWER_UP;
        players[2].ki = 100;
        if (std::hypot(players[1].x - 3.5f, players[1].y - 4) < 0.6f) reached = f;
    }
    aiArena = 0;
    grabEnabled = 1;
    // (7.4 units off: at its speed a second and a half; to and fro, over three)
    EXPECT_GE(reached, 0);
    EXPECT_LT(reached, 2 * 60);
}

// Balls fly at the foe and burst on the ground between: with a way open
// around that ground they only dig, spending the ki of a fighter who is
// getting nowhere (it then rested, and was beaten meanwhile). So it digs
// with balls only where no way is open (see the wall above).
TEST(HardComputer, FiresNoBallsIntoGroundItCanFlyAround) {
    hardAgainstNobody();
    grabEnabled = 0;
    arenaWall(currentLevel, -0.2f, 0.2f, arenaFloorY + 1.2f);  // a ridge, open air above it
    float y = arenaFloorY + 0.4f;
    int shooting = 0;
    for (int f = 0; f < 6 * 60; f++) {  // held where it is, it gets nowhere
        placeFighter(1, -1, y);
        players[1].ki = 15;
        runFrames(1, 1.0 / 60);
        players[2].x = 1;  // (he is about something, where he is, up beyond the ridge)
        players[2].y = y + 1.1f;
        players[2].velX = 0.02f;
        shooting += players[1].keyAttack1 != 0;
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_EQ(shooting, 0);
}

// Seconds of getting nowhere end its waiting: resting at low ki a little
// way off a foe who keeps where he is, it stays put at first, but once it
// has gone long without coming nearer or hurting him it goes in with the
// ki it has instead of resting on (two hard computers who both waited got
// nowhere for long stretches).
TEST(HardComputer, GoesInAfterGettingNowhereForLong) {
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, 0, 2);
    placeFighter(2, 2.0f, 2);
    float nearestEarly = 9, nearestLate = 9;
    for (int f = 0; f < 10 * 60; f++) {
        players[1].ki = 4;  // its ki stays too low for anything but a rest
        runFrames(1, 1.0 / 60);
        players[2].x = 2.0f;  // (he is about something, where he is)
        players[2].y = 2;
        players[2].velX = 0.02f;
        float d = std::hypot(players[2].x - players[1].x, players[2].y - players[1].y);
        float& nearest = f < 4 * 60 ? nearestEarly : nearestLate;
        if (d < nearest) nearest = d;
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_GT(nearestEarly, 1.9f);  // resting, it kept its place
    EXPECT_LT(nearestLate, 1.7f);   // then it went in
}

// Beaten, it takes the cheap hit it is given: knocked down for long beside a
// foe who hovers a little way off, it gets up with only the ki of getting up
// (too little for its usual balls) and fires the smallest ball at once,
// from where it is, before he can close in. (Up and going in for the strike
// instead, it was knocked down again and again by a foe a little stronger
// and hurt him for ten seconds and more.)
TEST(HardComputer, FiresASmallBallOnGettingUpAfterLongWithoutHurtingItsFoe) {
    hardAgainstNobody();
    grabEnabled = 0;
    const float foeX = 1.05f, foeY = 2.3f;  // just outside point-blank range
    placeFighter(1, 0, 2);
    placeFighter(2, foeX, foeY);
    players[1].ki = 0;
    runFrames(1, 1.0 / 60);  // up for a moment: it begins to watch him
    bool fired = false;
    int upAt = -1;
    for (int f = 0; f < 7 * 60 && !fired; f++) {
        bool keepDown = f < 5 * 60 + 30;  // five and a half seconds on the ground
        if (keepDown) {
            placeFighter(1, 0, 2);
            players[1].state = STATE_KNOCKED;
            players[1].knockedDown = 1;
            players[1].knockVX = players[1].knockVY = 0;
            players[1].recovery = 80;  // (up a moment after it is let go)
            players[1].ki = 0;
        }
        runFrames(1, 1.0 / 60);
        players[2].x = foeX;  // (he is about something, where he is)
        players[2].y = foeY;
        players[2].velX = 0.02f;
        if (upAt < 0 && !players[1].knockedDown && !keepDown) upAt = f;
        for (const KiBall& b : kiBalls) fired = fired || (b.active && b.owner == 1);
        if (upAt >= 0 && f - upAt > 40) break;  // two thirds of a second up
    }
    aiArena = 0;
    grabEnabled = 1;
    ASSERT_GE(upAt, 0);
    EXPECT_TRUE(fired);
    EXPECT_GT(players[1].ki, 3);  // and it did not run its ki out
}

TEST(HardComputer, StrikesAFoeKnockedDownNearByWhateverItsPower) {
    // a foe knocked down hangs helpless just out of reach: with little power
    // of its own it goes in and strikes him while he is down (every such
    // strike hurts him) within a moment, instead of backing off first to
    // fire balls from farther away (that mostly miss one knocked flying)
    hardAgainstNobody();
    grabEnabled = 0;
    placeFighter(1, 0, 2);
    placeFighter(2, 0.6f, 2);
    players[1].power = 0.3f;
    players[1].ki = 60;
    players[2].power = 0.3f;
    players[2].health = 100;
    for (int f = 0; f < 24; f++) {
        players[2].state = STATE_KNOCKED;  // (down all along, where he was knocked)
        players[2].knockedDown = 1;
        players[2].recovery = 0;
        players[2].knockVX = players[2].knockVY = 0;
        if (f < 2) players[2].x = 0.6f, players[2].y = 2;
        runFrames(1, 1.0 / 60);
    }
    aiArena = 0;
    grabEnabled = 1;
    EXPECT_LT(players[2].health, 100);
}
