// From the start screen into a two-player match and out again, driven with
// the mouse and keyboard as a person would, under the test's own Xvfb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/game_process.h"

namespace {

// The game runs full screen on the 1024 by 768 X screen; GUI units map onto
// it as the mouse handler maps pixels back.
const int kScreenW = 1024, kScreenH = 768;
int screenX(float gx) { return (int)std::lround((gx + 2.75f) / 5.5f * kScreenW); }
int screenY(float gy) { return (int)std::lround((2.1f - gy) / 4.2f * kScreenH); }

// Moves onto a GUI point in two steps (the game sees the mouse arrive) and clicks.
void clickGui(const GameRun& run, float gx, float gy) {
    mouseMove(run, screenX(gx), screenY(gy) + 3);
    usleep(300000);
    mouseMove(run, screenX(gx), screenY(gy));
    usleep(400000);
    mouseClick(run, 1);
    usleep(600000);
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

bool waitForCount(const GameRun& run, const std::string& what, int count, double seconds) {
    for (double t = 0; t < seconds; t += 0.2) {
        if (occurrences(readLog(run), what) >= count) return true;
        usleep(200000);
    }
    return false;
}

// Holds a key long enough for several frames to see it, even on a busy machine.
void holdKey(const GameRun& run, const std::string& key, double seconds) {
    keyDown(run, key);
    usleep((useconds_t)(seconds * 1e6));
    keyUp(run, key);
}

int changedBetweenShots(const GameRun& run, Image& before, double waitSeconds) {
    usleep((useconds_t)(waitSeconds * 1e6));
    Image after;
    grabScreen(run, after);
    int n = countChanged(before, after, 0, 0, kScreenW, kScreenH, 24);
    before = after;
    return n;
}

struct StopAtEnd {
    GameRun& run;
    ~StopAtEnd() { stopGame(run); }
};

}  // namespace

TEST(MenusWindow, StartTwoPlayerMatchMoveBothFightersEscapeAndExit) {
    GameRun run;
    StopAtEnd guard{run};
    ASSERT_TRUE(startXvfb(run, 81, 89));
    ASSERT_TRUE(startGame(run, {}));
    ASSERT_TRUE(waitForLog(run, "TOV up and running.", 90)) << readLog(run);
    ASSERT_TRUE(waitForLog(run, "Setting GL window: 1024x768", 20)) << readLog(run);
    ASSERT_TRUE(findGameWindow(run, 10));
    usleep(1000000);

    // "start" on the toolbar, then "2 player" in the main menu.
    clickGui(run, -2.15f, 2.0f);
    clickGui(run, -1.85f, -0.1f + 1.5f);
    // "play game" in the game window.
    Image menu;
    mouseMove(run, screenX(0), screenY(-0.3f) + 3);
    usleep(300000);
    mouseMove(run, screenX(0), screenY(-0.3f));
    usleep(1500000);
    ASSERT_TRUE(grabScreen(run, menu));
    int resets = occurrences(readLog(run), "resetplay");
    mouseClick(run, 1);

    // The select screen: player 1's cursor frame is pure green.
    bool selecting = false;
    for (int i = 0; i < 50 && !selecting; i++) {
        usleep(200000);
        Image shot;
        grabScreen(run, shot);
        selecting = countColour(shot, 0, 255, 0, 0, 0, kScreenW, kScreenH, 4) > 200;
    }
    ASSERT_TRUE(selecting) << "no select screen after \"play game\"";
    EXPECT_GE(occurrences(readLog(run), "resetplay"), resets + 1);

    // Both choose with their first attack keys (player 1 "f", player 2 "k").
    int chosen = occurrences(readLog(run), "has chosen:");
    holdKey(run, "f", 0.5);
    holdKey(run, "k", 0.5);
    ASSERT_TRUE(waitForCount(run, "has chosen:", chosen + 2, 20)) << readLog(run);
    // The warm-up (125 ticks, 6.25 s of game time) ends with a reset of the
    // match; then the fight is on.
    usleep(8000000);

    // Standing still the picture hardly changes; each player's keys move the view.
    Image shot;
    ASSERT_TRUE(grabScreen(run, shot));
    int idle = changedBetweenShots(run, shot, 1.0);
    holdKey(run, "w", 1.2);  // player 1 flies up
    int moved1 = changedBetweenShots(run, shot, 1.0);
    int idle2 = changedBetweenShots(run, shot, 1.0);
    holdKey(run, "Up", 1.2);  // player 2 flies up
    int moved2 = changedBetweenShots(run, shot, 1.0);
    std::printf("changed pixels: idle %i, player 1 %i, idle %i, player 2 %i\n", idle, moved1, idle2,
                moved2);
    EXPECT_LT(idle, kScreenW * kScreenH / 50) << "idle change";
    EXPECT_GT(moved1, 4 * std::max(idle, idle2) + 2000) << "player 1 moved";
    EXPECT_GT(moved2, 4 * std::max(idle, idle2) + 2000) << "player 2 moved";

    // Escape returns to the menu as it was left.
    holdKey(run, "Escape", 0.3);
    usleep(2000000);
    Image back;
    ASSERT_TRUE(grabScreen(run, back));
    int differs = countChanged(menu, back, 0, 0, kScreenW, kScreenH, 24);
    EXPECT_LT(differs, kScreenW * kScreenH / 20) << "the menu after Escape";

    // "start", then "exit": the program ends with status 0.
    clickGui(run, -2.15f, 2.0f);
    clickGui(run, -1.85f, -0.1f - 0.6f);
    EXPECT_EQ(waitForExit(run, 30), 0) << readLog(run);
    EXPECT_NE(readStdout(run).find("stopping...."), std::string::npos);
}
