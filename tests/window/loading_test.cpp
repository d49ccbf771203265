// The first frame's loading in the real program under Xvfb: everything loads,
// and the screen then shows the title picture of the menu, not black.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/textures.h"
#include "tests/support/game_process.h"

namespace {

// Stops the game when the test body leaves, including the early returns of failed ASSERTs.
struct StopGuard {
    GameRun& run;
    ~StopGuard() { stopGame(run); }
};

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the number after the first "KEY=" in the text, or -1 when the key is absent; for example
// "X=12" gives 12.
int shellInt(const std::string& text, const std::string& key) {
    size_t p = text.find(key + "=");
    return p == std::string::npos ? -1 : std::atoi(text.c_str() + p + key.size() + 1);
}

}  // namespace

TEST(ContentLoadingWindow, LoadsEverythingThenShowsTheTitle) {
    GameRun run;
    StopGuard guard{run};
    ASSERT_TRUE(startXvfb(run, 21, 29));
    ASSERT_TRUE(startGame(run, {}));
    ASSERT_TRUE(waitForLog(run, "TOV up and running.", 120)) << readLog(run);
    std::string log = readStdout(run);
    EXPECT_NE(log.find("Checking for original levels\n"), std::string::npos);
    EXPECT_NE(log.find("Loading graphics\n"), std::string::npos);
    EXPECT_NE(log.find("\tLevel data/levels/level7.tga loaded\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid texture format"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_TRUE(findGameWindow(run, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    Image shot;
    ASSERT_TRUE(grabScreen(run, shot));
    if (const char* keep = std::getenv("TOV_KEEP_SHOTS")) saveScreen(run, std::string(keep) + "/loading.png");

    // the window's place on the screen
    std::string geo = runWithDisplay(run, "xdotool getwindowgeometry --shell " + run.window);
    int wx = shellInt(geo, "X"), wy = shellInt(geo, "Y"), ww = shellInt(geo, "WIDTH"), wh = shellInt(geo, "HEIGHT");
    ASSERT_GT(ww, 100) << geo;
    ASSERT_GT(wh, 100) << geo;
    // Coordinates that are missing (-1) or negative are clamped to the screen's edge.
    if (wx < 0) wx = 0;
    if (wy < 0) wy = 0;

    // something other than black is drawn
    long lit = 0, total = 0;
    // Looks at every fourth pixel in each direction, clipped to the captured screen; a pixel
    // counts as lit when its channels sum above 60. More than a third must be lit.
    for (int y = wy; y < wy + wh && y < shot.height; y += 4)
        for (int x = wx; x < wx + ww && x < shot.width; x += 4) {
            const uint8_t* p = shot.at(x, y);
            total++;
            if (p[0] + p[1] + p[2] > 60) lit++;
        }
    EXPECT_GT(lit, total / 3) << lit << " of " << total;

    // The loading is over: the menu shows the title picture over the whole
    // view (the quad -3..3 by -2.25..2.25 at depth -5, 45 degrees, 4:3).
    std::vector<uint8_t> file = readBytes(run.dir + "/data/menu/logo1.tga");
    int lw = 0, lh = 0;
    uint8_t* logo = decodeTga(file.data(), (long)file.size(), &lw, &lh);
    ASSERT_NE(logo, nullptr);
    // At depth 5 with a 45 degree field, half the height is 5·tan(22.5°) ≈ 2.0711, and 4:3 gives a
    // half width of 2.7614. Both lie inside the quad's 3 and 2.25, so the picture fills the view.
    const double halfW = 2.7614, halfH = 2.0711;
    int close = 0, samples = 0;
    for (int gy = 2; gy < 12; gy++) {       // below the toolbar
        for (int gx = 1; gx < 16; gx++) {
            // A 15 by 10 grid of points in window fractions. For example, gx 8 and gy 6 give fx =
            // fy = 0.5, which maps to X = Y = 0 and to the logo's centre texel (lw/2, lh/2).
            double fx = gx / 16.0, fy = gy / 12.0;
            int sx = wx + (int)(fx * ww), sy = wy + (int)(fy * wh);
            if (sx >= shot.width || sy >= shot.height) continue;
            double X = (fx * 2 - 1) * halfW, Y = (1 - fy * 2) * halfH;
            int u = (int)((X + 3) / 6 * lw), v = (int)((Y + 2.25) / 4.5 * lh);  // v: rows from the bottom
            // The decoded logo has four bytes per pixel.
            const uint8_t* want = logo + ((size_t)v * lw + u) * 4;
            const uint8_t* got = shot.at(sx, sy);
            samples++;
            // A point matches when each colour channel is within 47 of the logo's.
            if (std::abs(want[0] - got[0]) < 48 && std::abs(want[1] - got[1]) < 48 && std::abs(want[2] - got[2]) < 48)
                close++;
        }
    }
    std::free(logo);
    EXPECT_GT(close, samples / 2) << close << " of " << samples << " points match the title picture";
}
