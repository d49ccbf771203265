// A LAN game with no master server and no address typed: two `tov` programs,
// each under its own Xvfb. One hosts from "host net"; the other opens
// "join net", sees the game as a row of the window, clicks it, and both reach
// the character select. The games ask on 127.255.255.255 only (the test copy
// of the settings, tests/support/game_process.cpp).
//
// The host binds the game port 10100 (ctest: RESOURCE_LOCK port10100).
// With TOV_KEEP_SHOTS=<folder> the pictures are kept as PNG files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/game_process.h"

namespace {

void pause(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

void keep(const GameRun& run, const std::string& name) {
    if (const char* folder = std::getenv("TOV_KEEP_SHOTS")) saveScreen(run, std::string(folder) + "/" + name + ".png");
}

// A game with its own network name, started and shown full screen.
bool startNamed(GameRun& run, int firstDisplay, const std::string& name) {
    if (!startXvfb(run, firstDisplay, firstDisplay + 8) || !makeRunFolder(run)) return false;
    std::string conf = run.dir + "/etc/tov.conf";
    std::ifstream in(conf);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string rest = text.str();
    std::ofstream(conf) << "NAME " << name << "\n" << rest.substr(rest.find('\n') + 1);
    return startGame(run, {}) && waitForLog(run, "TOV up and running.", 90) &&
           waitForLog(run, "Setting GL window: 1024x768", 20) && findGameWindow(run, 10);
}

struct StopBoth {
    GameRun& a;
    GameRun& b;
    ~StopBoth() {
        stopGame(b);
        stopGame(a);
    }
};

}  // namespace

TEST(LanWindow, JoinNetListsTheHostedGameAndAClickOnItStartsTheMatch) {
    GameRun host, guest;
    StopBoth guard{host, guest};
    ASSERT_TRUE(startNamed(host, 71, "Sheng")) << readLog(host);
    ASSERT_TRUE(startNamed(guest, 81, "Tenkai")) << readLog(guest);
    pause(1);

    // The host: "start", "host net", "start server".
    clickGui(host, -2.15f, 2.0f);
    clickGui(host, -1.85f, -0.1f + 0.9f);
    pause(1);
    clickGui(host, 0, -0.3f - 0.6f);
    pause(1);
    keep(host, "lan_host_waiting");

    // The guest, before and after "join net": the window grows a row for the
    // hosted game below its three buttons (plane y -0.55 to -0.75 at the
    // window's first place), to the right of the main menu's column.
    Image before, still, after;
    ASSERT_TRUE(grabScreen(guest, before));
    pause(1);
    ASSERT_TRUE(grabScreen(guest, still));
    clickGui(guest, -2.15f, 2.0f);
    clickGui(guest, -1.85f, -0.1f + 0.6f);  // "join net"
    ASSERT_TRUE(waitForLog(guest, "LAN game found: Sheng at 127.0.0.1", 10)) << readLog(guest);
    mouseMove(guest, screenX(0.5f), screenY(1.5f));  // off the main menu: it closes
    pause(1.5);                                        // the window has grown
    ASSERT_TRUE(grabScreen(guest, after));
    keep(guest, "lan_guest_join_window");
    int bandX = screenX(0.2f), bandY = screenY(-0.57f), bandW = screenX(2.0f) - bandX, bandH = screenY(-0.73f) - bandY;
    int idle = countChanged(before, still, bandX, bandY, bandW, bandH, 24);
    int row = countChanged(before, after, bandX, bandY, bandW, bandH, 24);
    std::printf("row band: %i pixels changed standing still, %i with the row shown\n", idle, row);
    EXPECT_GT(row, 3 * idle + 500) << "no row in the join window";

    // A click on the row joins: the guest takes the host's level and address.
    clickGui(guest, 1.0f, -1.5f + 0.85f);
    ASSERT_TRUE(waitForLog(guest, "Connecting to 127.0.0.1!", 10)) << readLog(guest);
    ASSERT_TRUE(waitForLog(guest, "Level found!", 10)) << readLog(guest);
    EXPECT_EQ(readLog(guest).find("no responce"), std::string::npos) << readLog(guest);
    pause(1.5);
    keep(host, "lan_host_select");
    keep(guest, "lan_guest_select");

    // Both are at the character select: each chooses its own fighter with its
    // first attack key and sees the other's choice.
    holdKey(host, "f", 0.5);
    holdKey(guest, "k", 0.5);
    EXPECT_TRUE(waitForCount(host, "has chosen:", 2, 20)) << readLog(host);
    EXPECT_TRUE(waitForCount(guest, "has chosen:", 2, 20)) << readLog(guest);
}
