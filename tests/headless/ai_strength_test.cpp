// The computer's strengths: easy and hard choose the same keys when given the
// same situation twice (all they draw comes from the match's random state),
// and the hard computer acts on what it saw a moment ago, not on this frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "replay/replay.h"
#include "world/ai.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/projectiles.h"

namespace {

uint8_t keysOf(const Player& p) {
    return (uint8_t)(p.keyUp | p.keyDown << 1 | p.keyLeft << 2 | p.keyRight << 3 | p.keyAttack1 << 4 |
                     p.keyAttack2 << 5 | p.keyKi << 6);
}

// Plays 20 s of the computer at `level` (fighter 1) against a foe who flies
// about (fighter 2), from the canonical start a recorded match starts from,
// so nothing an earlier match left behind counts. Returns every frame's keys
// of both fighters.
std::string playComputer(int level) {
    startArenaMatch();
    arenaWall(0, -0.4f, 0.4f, 2.0f);
    settings.computerOpponent = 1;
    settings.aiLevel = level;
    // the counters the rule list carries from match to match are part of the situation
    aiShotLimit = aiCalmTimer = aiTapCount = aiBeamHold = aiChargeCount = 0;
    aiRapidFire = 0;
    aiBlastWait = 0;
    randomState = 4242;  // the match's random state
    std::string path = testing::TempDir() + "strength.tovreplay";
    EXPECT_TRUE(replayBeginRecording(path.c_str()));
    std::string keys;
    for (int f = 0; f < 20 * 60; f++) {
        Player& foe = players[2];
        int phase = f / 90 % 4;  // up, right, down, left for 1.5 s each
        foe.keyUp = phase == 0;
        foe.keyRight = phase == 1;
        foe.keyDown = phase == 2;
        foe.keyLeft = phase == 3;
        runFrames(1, 1.0 / 60);
        keys += (char)keysOf(players[1]);
        keys += (char)keysOf(players[2]);
    }
    EXPECT_TRUE(replayEndRecording());
    settings.computerOpponent = 0;
    settings.aiLevel = 1;
    return keys;
}

}  // namespace

TEST(ComputerStrengths, SameSituationSameKeys) {
    for (int level : {AI_NORMAL, AI_EASY, AI_HARD}) {
        std::string first = playComputer(level);
        std::string second = playComputer(level);
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at]) at++;
        EXPECT_EQ(first, second) << aiLevelName(level) << ": from frame " << at / 2 << " on";
        // and it did play: keys were held, and more than one set of them
        int held = 0, changes = 0;
        for (size_t i = 0; i + 2 < first.size(); i += 2) {
            held += first[i] != 0;
            changes += first[i] != first[i + 2];
        }
        EXPECT_GT(held, 300) << aiLevelName(level);
        EXPECT_GT(changes, 5) << aiLevelName(level);
    }
}

TEST(ComputerStrengths, HardReactsAfterAQuickPersonWould) {
    startArenaMatch();
    aiArena = 1;
    aiArenaLevel[1] = AI_HARD;
    aiArenaLevel[2] = -1;
    // far apart, and with ki for nothing but flying to the foe
    placeFighter(1, 0, 1);
    placeFighter(2, 4, 1);
    players[1].ki = 30;
    for (int f = 0; f < 30; f++) runFrames(1, 1.0 / 60);
    EXPECT_TRUE(players[1].keyRight);  // on its way to the foe on the right
    // the foe is suddenly on the left (as after a vanish)
    placeFighter(2, -4, 1);
    runFrames(1, 1.0 / 60);
    float seenX = 0, seenY = 0;
    ASSERT_TRUE(hardOpponentSees(1, &seenX, &seenY));
    EXPECT_NEAR(seenX, 4, 0.01);  // the foe it plays against is still where he was
    int firstLeft = -1;
    for (int f = 2; f <= 60 && firstLeft < 0; f++) {
        runFrames(1, 1.0 / 60);
        if (players[1].keyLeft) firstLeft = f;
    }
    aiArena = 0;
    ASSERT_GT(firstLeft, 0) << "never turned to the foe";
    ASSERT_TRUE(hardOpponentSees(1, &seenX, &seenY));
    EXPECT_NEAR(seenX, -4, 0.01);  // by now it sees him where he is
    EXPECT_GE(firstLeft / 60.0, 0.15);  // not before 150 ms
    EXPECT_LE(firstLeft / 60.0, 0.5);   // but soon after
}

TEST(ComputerStrengths, NormalIsTheOneComputerOfTheSettings) {
    // the "AI" setting with AILEVEL 1 plays exactly the rule list
    EXPECT_EQ(settings.aiLevel, 1);
    EXPECT_STREQ(aiLevelName(AI_EASY), "easy");
    EXPECT_STREQ(aiLevelName(AI_NORMAL), "normal");
    EXPECT_STREQ(aiLevelName(AI_HARD), "hard");
}

// The strength is in the replay header: the hard fixture says hard, and a
// file of the first format (before strengths) reads as the normal computer.
TEST(ComputerStrengths, ReplayHeaderKeepsTheStrength) {
    struct Case {
        const char* file;
        int aiLevel;
    } cases[] = {{"hard.tovreplay", AI_HARD}, {"computer.tovreplay", AI_NORMAL}};
    for (const Case& c : cases) {
        std::string path = std::string(TOV_SOURCE_DIR) + "/tests/replays/" + c.file;
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        std::string bytes;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
        ReplayInfo info;
        char why[200] = "";
        ASSERT_TRUE(replayCheckBytes((const uint8_t*)bytes.data(), bytes.size(), &info, why, sizeof why)) << why;
        EXPECT_EQ(info.header.aiLevel, c.aiLevel) << c.file;
        EXPECT_EQ(info.header.computerOpponent, 1) << c.file;
    }
}
