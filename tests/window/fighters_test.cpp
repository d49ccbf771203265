// The fighters on screen: a two-player match started from the menu, both
// fighters fly up and power up; the figures show in their player colours with
// their auras, and F3 switches to the models and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/game_process.h"

namespace {

void pause(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

// The play field above the HUD bars, in screen pixels of the 1024 x 768 Xvfb screen.
const int FIELD_X = 0, FIELD_Y = 0, FIELD_W = 1024, FIELD_H = 600;

// Where a colour shows: the middle of its pixels and how many there are.
struct Spot {
    int count = 0;
    int x = 0, y = 0;
};

Spot findColour(const Image& img, int r, int g, int b, int tolerance) {
    Spot s;
    long sx = 0, sy = 0;
    for (int y = FIELD_Y; y < FIELD_Y + FIELD_H && y < img.height; y++)
        for (int x = FIELD_X; x < FIELD_X + FIELD_W && x < img.width; x++) {
            const uint8_t* p = img.at(x, y);
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                std::abs(p[2] - b) <= tolerance) {
                s.count++;
                sx += x;
                sy += y;
            }
        }
    if (s.count) {
        s.x = (int)(sx / s.count);
        s.y = (int)(sy / s.count);
    }
    return s;
}

struct StopAtEnd {
    GameRun& run;
    ~StopAtEnd() { stopGame(run); }
};

// From the title screen into a running two-player match: "start", "2 player",
// "play game", then both players pick the first characters offered, then the
// warm-up runs out (its end resets the match once more).
bool enterMatch(GameRun& run) {
    const struct {
        int x, y;
    } clicks[] = {{100, 8}, {160, 114}, {500, 429}};  // toolbar, main menu, level window
    for (auto c : clicks) {
        mouseMove(run, c.x, c.y);
        pause(0.6);
        for (int tries = 0; tries < 3; tries++) {
            mouseClick(run, 1);
            pause(1.0);
            if (c.y != 429 || occurrences(readStdout(run), "resetplay") > 0) break;
        }
    }
    if (occurrences(readStdout(run), "resetplay") == 0) return false;
    for (const char* key : {"f", "k"}) {
        keyDown(run, key);
        pause(0.4);
        keyUp(run, key);
        pause(0.4);
    }
    // the loading chose both fighters once already; the select chooses again
    for (int i = 0; i < 100 && occurrences(readStdout(run), "player 2 has chosen") < 2; i++) pause(0.1);
    if (occurrences(readStdout(run), "player 2 has chosen") < 2) return false;
    // The warm-up lasts 125 frames and ends with one more reset of the match
    // (which a slow frame can step over): wait for the reset, or until the
    // statistics lines have counted the frames.
    for (int i = 0; i < 900; i++) {
        std::string out = readStdout(run);
        if (occurrences(out, "resetplay") >= 2) return true;
        size_t at = out.rfind("player 2 has chosen");
        int frames = 0;
        for (size_t f = out.find("fps: ", at); f != std::string::npos; f = out.find("fps: ", f + 1))
            frames += std::atoi(out.c_str() + f + 5);
        if (frames > 160) return true;
        pause(0.1);
    }
    return false;
}

void hold(GameRun& run, std::initializer_list<const char*> keys, double seconds) {
    for (const char* k : keys) keyDown(run, k);
    pause(seconds);
}

void release(GameRun& run, std::initializer_list<const char*> keys) {
    for (const char* k : keys) keyUp(run, k);
}

}  // namespace

TEST(EffectsWindow, FightersFlyWithAurasAndF3SwitchesModels) {
    GameRun run;
    StopAtEnd guard{run};
    ASSERT_TRUE(startXvfb(run, 71, 79));
    ASSERT_TRUE(startGame(run, {}));
    ASSERT_TRUE(waitForLog(run, "TOV up and running.", 60)) << readLog(run);
    ASSERT_TRUE(findGameWindow(run, 10));
    ASSERT_TRUE(enterMatch(run)) << readLog(run);

    // Both fly up into open air (player 1: w, player 2: the up arrow).
    hold(run, {"w", "Up"}, 1.5);
    release(run, {"w", "Up"});

    // The figures: player 1 in blue, player 2 in red (the models start on).
    sendKey(run, "F3");
    pause(1.0);
    Image still;
    ASSERT_TRUE(grabScreen(run, still));
    Spot blue = findColour(still, 0, 0, 255, 40);
    Spot red = findColour(still, 255, 0, 0, 40);
    EXPECT_GT(blue.count, 10) << "player 1's figure";
    EXPECT_GT(red.count, 10) << "player 2's figure";

    // Powering up (ki and up held) wraps each figure in its aura.
    hold(run, {"h", "w", "semicolon", "Up"}, 1.0);
    Image aura;
    ASSERT_TRUE(grabScreen(run, aura));
    saveScreen(run, std::string(TOV_BINARY_DIR) + "/effects_window_aura.png");
    release(run, {"h", "w", "semicolon", "Up"});
    for (const Spot& s : {blue, red}) {
        if (!s.count) continue;
        int changed = countChanged(still, aura, s.x - 60, s.y - 60, 120, 120, 12);
        EXPECT_GT(changed, 400) << "aura around the fighter at " << s.x << "," << s.y;
    }

    // F3: the models, which wear no flat player colours.
    pause(1.0);
    sendKey(run, "F3");
    pause(1.0);
    Image models;
    ASSERT_TRUE(grabScreen(run, models));
    saveScreen(run, std::string(TOV_BINARY_DIR) + "/effects_window_models.png");
    Spot blueM = findColour(models, 0, 0, 255, 40);
    Spot redM = findColour(models, 255, 0, 0, 40);
    EXPECT_LT(blueM.count, blue.count / 3 + 5);
    EXPECT_LT(redM.count, red.count / 3 + 5);

    // And back to the figures. A figure can be half hidden for a moment (by
    // smoke, a light or the edge of the view), so look at a few pictures.
    // Powered up, each keeps an aura at rest whose flickering flames lie over
    // its figure and tint the flat colours by up to about 60 steps: the
    // figures are looked for with that much room, and must show clearly more
    // of those colours than the models picture does with the same room.
    sendKey(run, "F3");
    pause(1.0);
    int blueBack = 0, redBack = 0;
    for (int look = 0; look < 5 && (blueBack <= 10 || redBack <= 10); look++) {
        if (look) pause(0.5);
        Image back;
        ASSERT_TRUE(grabScreen(run, back));
        blueBack = std::max(blueBack, findColour(back, 0, 0, 255, 70).count);
        redBack = std::max(redBack, findColour(back, 255, 0, 0, 70).count);
    }
    EXPECT_GT(blueBack, findColour(models, 0, 0, 255, 70).count + 10);
    EXPECT_GT(redBack, findColour(models, 255, 0, 0, 70).count + 10);
}
