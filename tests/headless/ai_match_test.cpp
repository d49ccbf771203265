// Whole headless matches against the computer opponent, with the real frame
// update, the real levels and a clock the test drives.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/ai.h"

namespace {

// 30 frames a second keeps the matches quick to play through.
const double kDt = 1.0 / 30;

// Loads the content once (the first frame), then starts a match with the
// computer as player 1.
void startComputerMatch(int limit) {
    static bool loaded = false;
    if (!loaded) {
        ASSERT_FALSE(enterTempGameDir().empty());
        installFakeSeam();
        firstRunLoading = 1;
        runFrames(1, 1.0 / 60);
        ASSERT_EQ(firstRunLoading, 0);
        loaded = true;
    }
    settings.computerOpponent = 1;
    selectingCharacters = 0;
    paused = 0;
    gameRunning = 1;
    gameMode = 0;
    fragLimit = limit;
    currentLevel = 0;
    levelChangeFrames = 0;
    warmup = 0;
    resetPlay();
}

// Plays until the match ends or the frame budget runs out; the foe's keys are
// set each frame by `drive`. Returns the frames played.
template <typename Drive>
int playMatch(int maxFrames, Drive drive) {
    int frames = 0;
    while (!matchOver && frames < maxFrames) {
        drive(frames);
        runFrames(1, kDt);
        frames++;
    }
    return frames;
}

}  // namespace

TEST(ComputerMatch, BeatsAnIdleFoe) {
    startComputerMatch(1);
    int frames = playMatch(30 * 60 * 20, [](int) {
        Player& foe = players[2];
        foe.keyUp = foe.keyDown = foe.keyLeft = foe.keyRight = 0;
        foe.keyAttack1 = foe.keyAttack2 = foe.keyKi = 0;
    });
    std::printf("idle foe: %d frames, kills %d : %d\n", frames, players[1].kills, players[2].kills);
    EXPECT_TRUE(matchOver);
    EXPECT_GE(players[1].kills, 1);
    EXPECT_EQ(players[2].kills, 0);
}

TEST(ComputerMatch, WinsSomeMatchesAgainstARandomFoe) {
    int computerWins = 0, computerKills = 0, foeKills = 0;
    for (int match = 0; match < 20; match++) {
        startComputerMatch(1);
        int hold = 0;
        playMatch(30 * 60 * 4, [&](int) {
            // A scripted foe that flies about and fires at random, changing
            // its mind every few frames.
            Player& foe = players[2];
            if (hold-- > 0) return;
            hold = randomInt(20) + 5;
            foe.keyUp = randomInt(2) == 1;
            foe.keyDown = !foe.keyUp && randomInt(2) == 1;
            foe.keyLeft = randomInt(2) == 1;
            foe.keyRight = !foe.keyLeft && randomInt(2) == 1;
            foe.keyAttack1 = randomInt(3) == 1;
            foe.keyAttack2 = 0;
            foe.keyKi = 0;
        });
        computerKills += players[1].kills;
        foeKills += players[2].kills;
        if (matchOver && players[1].kills > players[2].kills) computerWins++;
    }
    std::printf("random foe: computer won %d of 20, %d kills, %d deaths\n", computerWins, computerKills, foeKills);
    EXPECT_GT(computerKills, 0);
    EXPECT_GE(computerWins, 3);
}
