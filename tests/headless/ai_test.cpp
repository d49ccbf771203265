// The computer opponent's rules, driven directly on two fighters in open air.
#include <gtest/gtest.h>

#include <cstring>

#include "content/sound.h"
#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/ai.h"
#include "world/projectiles.h"

namespace {

// Everything above y 9 is open air whatever level is loaded, so the duels are
// lifted up there: only the fighters' relative positions matter to the rules.
const float kAir = 9.5f;

void freshDuel(float selfX, float selfY, float foeX, float foeY) {
    installFakeSeam();
    for (int i = 1; i <= 2; i++) {
        std::memset(static_cast<void*>(&players[i]), 0, sizeof(Player));
        players[i].power = 0.1f;
        players[i].ki = 65;
        players[i].health = 150;
        players[i].state = STATE_FREE;
        players[i].auraBlastPower = 0.66f;
    }
    players[1].x = selfX;
    players[1].y = selfY + kAir;
    players[2].x = foeX;
    players[2].y = foeY + kAir;
    paused = 0;
    slowRequest = 0;
    framesPerTick = 3;
    gameMode = 0;
    flagHolder = 0;
    ballAlert = 0;
    soundSamples[SND_KIUSE] = 11;
    resetComputerOpponent();
    aiShotLimit = 0;
    aiRapidFire = 0;
    aiCalmTimer = 0;
    aiTapCount = 0;
    aiBlastWait = 0;
    aiBeamHold = 0;
    aiChargeCount = 0;
}

int heldKeys(const Player& p) {
    return p.keyUp + p.keyDown + p.keyLeft + p.keyRight + p.keyAttack1 + p.keyAttack2 + p.keyKi;
}

}  // namespace

TEST(ComputerOpponent, PausedOrSlowMotionReleasesKeysButKeepsKiUseFlag) {
    struct Case {
        uint8_t paused;
        int32_t slowRequest;
    } cases[] = {{1, 0}, {0, 5}};
    for (const Case& c : cases) {
        freshDuel(0, 2, 0.5f, 2);  // foe within 1, so closing in wants boost
        players[1].keyAttack1 = players[1].keyUp = 1;
        players[1].ki = 80;
        paused = c.paused;
        slowRequest = c.slowRequest;
        updateComputerOpponent();
        EXPECT_EQ(heldKeys(players[1]), 0);
        EXPECT_EQ(players[1].boosted, 1) << "the ki-use flag still follows the rules";
        EXPECT_TRUE(fake.channelPlaying[2]) << "kiuse loops on channel 2";
    }
}

TEST(ComputerOpponent, KiUseLoopStopsWhenBoostEnds) {
    freshDuel(0, 2, 0.5f, 2);
    players[1].ki = 80;
    updateComputerOpponent();
    ASSERT_TRUE(fake.channelPlaying[2]);
    players[1].ki = 30;  // below 45: no boost
    updateComputerOpponent();
    EXPECT_EQ(players[1].boosted, 0);
    EXPECT_FALSE(fake.channelPlaying[2]);
}

TEST(ComputerOpponent, FoeExactlyAtOnePointFiveKeepsClosingIn) {
    struct Case {
        float foeX;
        int shooting;
    } cases[] = {{1.5f, 0}, {1.6f, 1}};
    for (const Case& c : cases) {
        freshDuel(0, 2, c.foeX, 2);
        players[1].ki = 60;
        updateComputerOpponent();
        EXPECT_EQ(aiShooting, c.shooting) << c.foeX;
        if (c.shooting == 0) {
            EXPECT_TRUE(players[1].keyRight) << "moves toward the foe";
        }
    }
}

TEST(ComputerOpponent, FirstBurstEndsAfterOneBallThenNewBurstLength) {
    freshDuel(-3, 2, 3, 2);
    players[1].ki = 60;
    players[1].kiBallCharge = 0.95f;  // above every threshold: fires at once
    updateComputerOpponent();
    EXPECT_EQ(aiShots, 1);
    EXPECT_EQ(players[1].keyAttack1, 0) << "releasing attack1 fires the ball";
    players[1].kiBallCharge = 0;
    updateComputerOpponent();  // one ball was more than the limit of 0
    EXPECT_EQ(aiShots, 0);
    EXPECT_EQ(aiShooting, 0);
    EXPECT_EQ(aiModeTimer, 120);
    if (aiRapidFire) {
        EXPECT_GE(aiShotLimit, 10);
        EXPECT_LE(aiShotLimit, 20);
    } else {
        EXPECT_GE(aiShotLimit, 2);
        EXPECT_LE(aiShotLimit, 7);
    }
}

TEST(ComputerOpponent, ChargeThresholdsOfABurst) {
    // Without rapid fire a ball charged to 0.45 is never released; with rapid
    // fire a ball charged to 0.45 always is.
    struct Case {
        uint8_t rapid;
        float charge;
        bool fires;
    } cases[] = {{0, 0.45f, false}, {0, 0.95f, true}, {1, 0.45f, true}, {1, 0.05f, false}};
    for (const Case& c : cases) {
        for (int round = 0; round < 20; round++) {
            freshDuel(-3, 2, 3, 2);
            aiShotLimit = 50;
            aiRapidFire = c.rapid;
            players[1].ki = 60;
            players[1].kiBallCharge = c.charge;
            updateComputerOpponent();
            EXPECT_EQ(aiShots == 1, c.fires) << int(c.rapid) << " " << c.charge;
        }
    }
}

TEST(ComputerOpponent, HoldsTheBeamThirtyFramesAfterAiming) {
    freshDuel(-3, 0, 3, 1);  // the foe lands before the head could arrive early
    players[1].ki = 10;
    players[1].beamCharge = 0.1f;
    players[1].beamX = -3;
    players[2].knockedDown = 1;
    players[2].state = STATE_KNOCKED;
    players[2].knockVY = 0;
    aiCalmTimer = 500;
    updateComputerOpponent();
    ASSERT_EQ(aiBeamHold, 29) << "aimed (30) and the hold rule took its first frame";
    for (int i = 0; i < 29; i++) {
        EXPECT_TRUE(players[1].keyAttack2);
        EXPECT_TRUE(players[1].keyRight);
        updateComputerOpponent();
    }
    EXPECT_EQ(aiBeamHold, 0) << "30 frames of holding";
    updateComputerOpponent();
    EXPECT_EQ(aiBeamHold, 29) << "then it aims again";
    // Far above, the head would arrive before the foe comes down: no aim.
    freshDuel(-3, 0, 3, 4);
    players[1].beamCharge = 0.1f;
    players[1].beamX = -3;
    players[2].knockedDown = 1;
    players[2].state = STATE_KNOCKED;
    aiCalmTimer = 500;
    updateComputerOpponent();
    EXPECT_EQ(aiBeamHold, 0);
    EXPECT_TRUE(players[1].keyAttack2);
    EXPECT_FALSE(players[1].keyRight);
}

TEST(ComputerOpponent, LongChargeForcesCalmFrames) {
    freshDuel(-3, 2, 3, 2);
    players[1].ki = 3;   // low ki far away: recharge with up and attack2
    players[1].power = 0.1f;
    int frames = 0;
    while (aiCalmTimer == 0 && frames < 1000) {
        updateComputerOpponent();
        frames++;
    }
    // Recharging holds up + attack2 but does not count (the recharge timer runs);
    // the count only grows while the timer is 0.
    EXPECT_EQ(aiCalmTimer, 0) << "recharging is not a long charge";
    freshDuel(-3, 2, 3, 2);
    players[1].ki = 30;
    players[2].deadTime = 40;  // the foe is away: charge with up and attack2
    for (frames = 1; frames <= 151; frames++) {
        updateComputerOpponent();
        if (aiCalmTimer) break;
    }
    EXPECT_EQ(frames, 151);
    EXPECT_EQ(aiCalmTimer, 120);
    EXPECT_EQ(aiModeTimer, 120);
    EXPECT_EQ(aiChargeCount, 0);
}

TEST(ComputerOpponent, PowerMatchingTapsTheKiKey) {
    freshDuel(-3, 2, 3, 2);
    std::vector<int> held;
    for (int i = 0; i < 9; i++) {
        players[1].power = 1.0f;
        players[1].ki = 40;  // not shooting (ki <= 50), enough to transform
        players[2].power = 3.0f;
        updateComputerOpponent();
        held.push_back(players[1].keyKi);
    }
    EXPECT_EQ(held, (std::vector<int>{1, 0, 0, 1, 1, 0, 0, 1, 1}));
}

// On the joining side of a network test game the computer plays fighter 2:
// the same rules from the other seat, so a duel seen from fighter 2 gets the
// keys fighter 1 would get in the mirrored duel, left and right swapped.
TEST(ComputerOpponent, PlaysFighterTwoAsItPlaysFighterOne) {
    struct Case {
        float selfX, selfY, foeX, foeY;
    } cases[] = {{0, 2, 3, 2}, {0, 2, 0.5f, 2.4f}, {-2, 1, 2, 3}, {1, 3, -3, 0}};
    int held = 0;
    for (const Case& c : cases) {
        freshDuel(c.selfX, c.selfY, c.foeX, c.foeY);
        randomState = 77;
        updateComputerOpponent();
        Player one = players[1];
        held += heldKeys(one);
        // the mirrored duel with the computer in seat 2 (fighter 1 is its foe)
        freshDuel(-c.foeX, c.foeY, -c.selfX, c.selfY);
        randomState = 77;
        updateComputerOpponentFor(2);
        const Player& two = players[2];
        SCOPED_TRACE(testing::Message() << "self " << c.selfX << "," << c.selfY << " foe " << c.foeX << "," << c.foeY);
        EXPECT_EQ(two.keyLeft, one.keyRight);
        EXPECT_EQ(two.keyRight, one.keyLeft);
        EXPECT_EQ(two.keyUp, one.keyUp);
        EXPECT_EQ(two.keyDown, one.keyDown);
        EXPECT_EQ(two.keyAttack1, one.keyAttack1);
        EXPECT_EQ(two.keyAttack2, one.keyAttack2);
        EXPECT_EQ(two.keyKi, one.keyKi);
        EXPECT_EQ(heldKeys(players[1]), 0) << "fighter 1 is left alone";
    }
    EXPECT_GT(held, 0);
}
