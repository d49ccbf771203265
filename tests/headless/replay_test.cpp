// Replays: a scripted match recorded and played back gives the same final
// state; a local match started from the menu records itself and its file
// plays back; damaged, cut and foreign files are refused; the viewer's
// speeds, pause and step. (The fixtures of tests/replays are checked by
// tov-replay, the "replay_fixtures" test.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/characters.h"
#include "core/app.h"
#include "core/frame.h"
#include "replay/replay.h"
#include "core/seam.h"
#include "match/movement.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "tests/support/replay_scripts.h"
#include "ui/input.h"
#include "ui/menus.h"
#include "ui/replays.h"
#include "ui/settings.h"

namespace {

std::string folder;

// The run folder copied once; the content loaded with the scripts' clock.
void setUpOnce() {
    if (!folder.empty()) return;
    folder = enterTempGameDir();
    ASSERT_FALSE(folder.empty());
    testing::internal::CaptureStdout();
    firstRunLoading = 1;  // loaded anew from this folder, whatever ran before
    characterCount = 0;
    bool loaded = loadReplayContent();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

bool record(int script, const std::string& path, double seconds) {
    testing::internal::CaptureStdout();
    bool ok = recordScriptedMatch(script, path.c_str(), seconds);
    testing::internal::GetCapturedStdout();
    return ok;
}

bool playsBack(const std::string& path, uint32_t* frames = nullptr) {
    char why[200] = "";
    testing::internal::CaptureStdout();
    bool same = replayFileMatches(path.c_str(), frames, why, sizeof why);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(why, "");
    return same;
}

}  // namespace

// Two matches recorded one after the other play back in the other order:
// neither depends on what ran before it.
TEST(Replay, RecordedMatchesPlayBackToTheSameState) {
    setUpOnce();
    std::string duel = folder + "/duel.tovreplay", computer = folder + "/computer.tovreplay";
    ASSERT_TRUE(record(SCRIPT_DUEL, duel, 16));
    uint64_t duelEnd = replayStateChecksum();
    ASSERT_TRUE(record(SCRIPT_COMPUTER, computer, 12));
    uint32_t frames = 0;
    EXPECT_TRUE(playsBack(computer, &frames));
    EXPECT_GT(frames, 1000u);
    EXPECT_TRUE(playsBack(duel));
    EXPECT_EQ(replayStateChecksum(), duelEnd);
    EXPECT_EQ(replayMode, REPLAY_OFF);
    // no temporary file is left behind
    struct stat st;
    EXPECT_NE(stat((duel + ".part").c_str(), &st), 0);
}

// The game's own path: "play game", both pick, fight, Escape. The match
// records itself into replays/ and its file plays back.
TEST(Replay, ALocalMatchRecordsItselfUntilEscape) {
    setUpOnce();
    replayAutoRecord = 1;
    testing::internal::CaptureStdout();
    settings.computerOpponent = 0;
    currentLevel = 1;
    menuPlayGame();
    pressAction(1, KEY_ATTACK1);
    pressAction(2, KEY_ATTACK1);
    scriptClock += 1.0 / 60;
    updateFrame();
    releaseAction(1, KEY_ATTACK1);
    releaseAction(2, KEY_ATTACK1);
    for (int f = 0; f < 400; f++) {
        if (f == 200) pressAction(2, KEY_ATTACK1);
        if (f == 240) releaseAction(2, KEY_ATTACK1);
        if (f == 100) pressAction(1, KEY_UP);
        if (f == 160) releaseAction(1, KEY_UP);
        scriptClock += 1.0 / 60;
        updateFrame();
    }
    EXPECT_EQ(replayMode, REPLAY_RECORDING);
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    std::string out = testing::internal::GetCapturedStdout();
    replayAutoRecord = 0;
    EXPECT_EQ(replayMode, REPLAY_OFF);
    std::string file = replayLastRecording();
    ASSERT_EQ(file.rfind("replays/", 0), 0u) << out;
    EXPECT_NE(file.find(REPLAY_FILE_SUFFIX), std::string::npos);
    EXPECT_EQ(listReplayFiles(), 1);
    uint32_t frames = 0;
    EXPECT_TRUE(playsBack(file, &frames));
    EXPECT_EQ(frames, 400u);
}

TEST(Replay, DamagedCutAndForeignFilesAreRefused) {
    setUpOnce();
    std::string path = folder + "/short.tovreplay";
    ASSERT_TRUE(record(SCRIPT_SIDES, path, 5));
    const std::vector<uint8_t> good = readAll(path);
    ASSERT_GT(good.size(), 300u);
    ReplayInfo info;
    char why[200];
    ASSERT_TRUE(replayCheckBytes(good.data(), good.size(), &info, why, sizeof why)) << why;
    EXPECT_EQ(info.header.level, 5);
    EXPECT_NEAR(info.seconds, 5.0, 0.1);

    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&);
        const char* says;
    };
    const Case cases[] = {
        {"not a replay", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not a replay"},
        {"header byte", [](std::vector<uint8_t>& b) { b[40] ^= 1; }, "header's checksum"},
        {"frame byte", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x10; }, "frames' checksum"},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 40); }, "checksum"},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(100); }, "cut short"},
        {"another build",
         [](std::vector<uint8_t>& b) {
             b[12] = 0x5A;  // build number 3928 -> 3930
             replayResealBytes(b.data(), b.size());
         },
         "build 3.930"},
        {"another format", [](std::vector<uint8_t>& b) { b[8] = 9; }, "format 9"},
        {"unknown code",
         [](std::vector<uint8_t>& b) {
             b[228] = 0xF5;  // the first code of the frames
             replayResealBytes(b.data(), b.size());
         },
         "damaged"},
        {"frame count",
         [](std::vector<uint8_t>& b) {
             b[b.size() - 16] ^= 1;
             replayResealBytes(b.data(), b.size());
         },
         "frames found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        why[0] = 0;
        EXPECT_FALSE(replayCheckBytes(bytes.data(), bytes.size(), nullptr, why, sizeof why));
        EXPECT_NE(std::strstr(why, c.says), nullptr) << why;
        EXPECT_FALSE(replayStartPlaybackBytes(bytes.data(), bytes.size(), nullptr, why, sizeof why));
        EXPECT_EQ(replayMode, REPLAY_OFF);
    }
    // a sound file asking for a character this game does not have
    std::vector<uint8_t> bytes = good;
    bytes[12 + 28] = 19;  // player 1's character number
    replayResealBytes(bytes.data(), bytes.size());
    EXPECT_TRUE(replayCheckBytes(bytes.data(), bytes.size(), nullptr, why, sizeof why)) << why;
    EXPECT_FALSE(replayStartPlaybackBytes(bytes.data(), bytes.size(), nullptr, why, sizeof why));
    EXPECT_NE(std::strstr(why, "not in this game"), nullptr) << why;
}

// The viewer plays recorded time at the chosen speed of real time, stands
// still while paused, steps one frame, and Escape returns to the menu.
TEST(Replay, ViewerSpeedsPauseStepAndEscape) {
    setUpOnce();
    std::string path = folder + "/view.tovreplay";
    ASSERT_TRUE(record(SCRIPT_COMPUTER, path, 20));
    replayWatch(path.c_str());
    ASSERT_TRUE(replayViewerBusy());
    testing::internal::CaptureStdout();
    replayViewerFrame();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(replayViewerOn);
    struct Step {
        unsigned char key;
        int special;
        double realSeconds;
        double minPlayed, maxPlayed;  // recorded seconds played meanwhile
    };
    const Step steps[] = {
        {'3', 0, 2.0, 1.9, 2.1},  // normal speed
        {'5', 0, 1.0, 3.9, 4.1},  // four times
        {'1', 0, 2.0, 0.45, 0.55},  // a quarter
        {' ', 0, 2.0, 0, 0},        // paused
        {'.', 0, 0, 0.001, 0.03},   // one frame on
        {' ', 0, 1.0, 0.20, 0.30},  // on again, still a quarter
    };
    for (const Step& s : steps) {
        SCOPED_TRACE((int)s.key);
        double before = simTime;
        replayViewerKey(s.key, s.special);
        for (double t = 0; t < s.realSeconds - 1e-9; t += 1.0 / 50) {
            scriptClock += 1.0 / 50;
            replayViewerFrame();
        }
        double played = simTime - before;
        EXPECT_GE(played, s.minPlayed);
        EXPECT_LE(played, s.maxPlayed);
    }
    testing::internal::CaptureStdout();
    replayViewerKey(KEY_CODE_ESCAPE, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(replayViewerOn);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(replayMode, REPLAY_OFF);
}

// What the picture of the fighters used to settle is settled by the frame
// update, so it is the same whether frames are drawn or not: the head of a
// shown beam stays half a unit in front of the hands, and a tumbling
// fighter's body angle is his target angle.
TEST(Replay, TheFrameSettlesTheBeamHeadAndTheTumbleAngle) {
    struct Case {
        int facing;
        float beamX, settled;
    } cases[] = {{1, -0.2f, -0.5f}, {1, 0.3f, -0.5f}, {1, -2, -2}, {-1, 0.2f, 0.5f}, {-1, -0.4f, 0.5f}, {-1, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beamX);
        Player& p = players[2];
        p = Player();
        p.state = STATE_BEAM;
        p.facing = c.facing;
        p.beamX = c.beamX;
        settleDrawnPoses();
        EXPECT_FLOAT_EQ(p.beamX, c.settled);
    }
    Player& p = players[1];
    p = Player();
    p.knockedDown = 1;
    p.targetAngle = 123.7f;
    settleDrawnPoses();
    EXPECT_EQ(p.bodyAngle, 123);
}
