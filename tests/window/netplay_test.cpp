// Two players, two machines: two `tov` programs, each in its own Xvfb, play one
// match over UDP on 127.0.0.1. One hosts from the host window ("start server"),
// the other joins with "--client 127.0.0.1"; both choose, fight, see the lag
// graph and the host's crater; Escape on the joining side ends the game on both.
//
// The host binds the game port 10100 (ctest: RESOURCE_LOCK port10100).
// With TOV_KEEP_SHOTS=<folder> the pictures are kept as PNG files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "tests/support/game_process.h"

namespace {

void pause(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

void keep(const GameRun& run, const std::string& name) {
    if (const char* folder = std::getenv("TOV_KEEP_SHOTS")) saveScreen(run, std::string(folder) + "/" + name + ".png");
}

// Pixels of the play field (above the HUD bars) that change while `act` runs
// on the other machine, against the change of the same time standing still.
struct Change {
    int idle, moved;
};
template <class Act>
Change changeSeenWhile(const GameRun& watcher, Act act) {
    int fieldBottom = kScreenH * 78 / 100;
    Image a, b, c, d;
    grabScreen(watcher, a);
    pause(1.2);
    grabScreen(watcher, b);
    act();
    pause(0.3);
    grabScreen(watcher, c);
    (void)d;
    return {countChanged(a, b, 0, 0, kScreenW, fieldBottom, 24), countChanged(b, c, 0, 0, kScreenW, fieldBottom, 24)};
}

// The lag graph's red bars stand at the bottom in the middle of the screen.
// The level pixels' checksum the game prints when asked with SIGUSR2
// ("netcheck: ground XXXXXXXX ..."); empty when no answer came.
std::string groundChecksum(const GameRun& run) {
    const std::string tag = "netcheck: ground ";
    int asked = occurrences(readStdout(run), tag);
    if (kill(run.gamePid, SIGUSR2) != 0) return "";
    for (int i = 0; i < 50 && occurrences(readStdout(run), tag) <= asked; i++) pause(0.1);
    std::string out = readStdout(run);
    size_t at = out.rfind(tag);
    if (occurrences(out, tag) <= asked || at == std::string::npos) return "";
    return out.substr(at + tag.size(), 8);
}

int lagGraphRed(const GameRun& run) {
    Image shot;
    if (!grabScreen(run, shot)) return 0;
    return countColour(shot, 255, 0, 0, kScreenW / 2 - 60, kScreenH - 60, 120, 60, 40);
}

// The largest "MOLS:" count of the one-second statistics lines.
int mostPaintsInASecond(const GameRun& run) {
    std::string log = readStdout(run);
    std::regex mols("MOLS:([0-9]+)");
    int most = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), mols); it != std::sregex_iterator(); ++it)
        most = std::max(most, std::atoi((*it)[1].str().c_str()));
    return most;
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

TEST(NetplayWindow, TwoProgramsPlayOneMatchOverUdp) {
    GameRun host, joiner;
    StopBoth guard{host, joiner};
    ASSERT_TRUE(startXvfb(host, 51, 59));
    ASSERT_TRUE(startXvfb(joiner, 61, 69));

    // The host: the test path opens a match at once (and digs on SIGUSR1);
    // Escape leads to the menu, where "host net" and "start server" host.
    ASSERT_TRUE(startGame(host, {}, {"TOV_AUTOSTART=1"}));
    ASSERT_TRUE(waitForLog(host, "resetplay", 90)) << readLog(host);
    ASSERT_TRUE(findGameWindow(host, 20));
    pause(1);
    holdKey(host, "Escape", 0.3);
    pause(1);
    clickGui(host, -2.15f, 2.0f);         // toolbar "start"
    clickGui(host, -1.85f, -0.1f + 0.9f);  // main menu "host net"
    pause(1);
    clickGui(host, 0, -0.3f - 0.6f);       // host window "start server"
    pause(1);
    keep(host, "net_host_waiting");

    // The joining side connects as soon as it has loaded.
    ASSERT_TRUE(startGame(joiner, {"--client", "127.0.0.1"}));
    ASSERT_TRUE(waitForLog(joiner, "Level found!", 90)) << readLog(joiner);
    ASSERT_TRUE(waitForLog(joiner, "TOV up and running.", 10)) << readLog(joiner);
    ASSERT_TRUE(findGameWindow(joiner, 20));
    EXPECT_EQ(readLog(joiner).find("no responce"), std::string::npos);
    pause(1.5);
    keep(host, "net_host_selecting");
    keep(joiner, "net_joiner_selecting");

    // Each chooses its own fighter with its first attack key; each then also
    // shows the other's choice.
    holdKey(host, "f", 0.5);
    holdKey(joiner, "k", 0.5);
    ASSERT_TRUE(waitForCount(host, "has chosen:", 2, 20)) << readLog(host);
    ASSERT_TRUE(waitForCount(joiner, "has chosen:", 2, 20)) << readLog(joiner);
    EXPECT_NE(readStdout(host).find("player 1 has chosen:"), std::string::npos);
    EXPECT_NE(readStdout(host).find("player 2 has chosen:"), std::string::npos);
    pause(3);  // the fighters settle

    // Each machine sees the other's fighter move.
    Change seenByJoiner = changeSeenWhile(joiner, [&] { holdKey(host, "w", 1.2); });
    Change seenByHost = changeSeenWhile(host, [&] { holdKey(joiner, "Up", 1.2); });
    std::printf("joining side: idle %i, host's fighter flying %i; host: idle %i, joining fighter flying %i\n",
                seenByJoiner.idle, seenByJoiner.moved, seenByHost.idle, seenByHost.moved);
    EXPECT_GT(seenByJoiner.moved, 3 * seenByJoiner.idle + 2000);
    EXPECT_GT(seenByHost.moved, 3 * seenByHost.idle + 2000);

    // Some fighting: ki balls and flight on both sides.
    for (int i = 0; i < 3; i++) {
        holdKey(host, "f", 0.4);
        holdKey(joiner, "k", 0.4);
        holdKey(host, "s", 0.3);
        holdKey(joiner, "Down", 0.3);
    }
    pause(3);
    keep(host, "net_host_fight");
    keep(joiner, "net_joiner_fight");

    // Both show the lag graph.
    EXPECT_GT(lagGraphRed(host), 100);
    EXPECT_GT(lagGraphRed(joiner), 100);

    // A crater dug on the host arrives as paint records and shows on the joining
    // side. The test path digs first at x = -5: the fighters fly apart so that
    // the view takes in the whole level. The host sends one paint at a time and
    // drops a paint made while another waits; the ground repair sends what was
    // dropped, so both grounds end byte-identical (the checksums each game
    // prints on SIGUSR2).
    keyDown(host, "a");
    keyDown(host, "w");
    keyDown(joiner, "Right");
    keyDown(joiner, "Up");
    pause(2.5);
    keyUp(host, "a");
    keyUp(host, "w");
    keyUp(joiner, "Right");
    keyUp(joiner, "Up");
    pause(2);
    std::string groundBefore = groundChecksum(joiner);
    ASSERT_FALSE(groundBefore.empty()) << readStdout(joiner);
    int paintsBefore = mostPaintsInASecond(joiner);
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(kill(host.gamePid, SIGUSR1), 0);
        pause(0.15);
    }
    std::string hostGround, joinerGround;
    for (int i = 0; i < 20; i++) {
        pause(0.5);
        hostGround = groundChecksum(host);
        joinerGround = groundChecksum(joiner);
        if (!joinerGround.empty() && joinerGround != groundBefore && joinerGround == hostGround) break;
    }
    keep(joiner, "net_joiner_crater");
    keep(host, "net_host_crater");
    std::printf("joining side's ground %s before the craters, %s after; host's %s\n", groundBefore.c_str(),
                joinerGround.c_str(), hostGround.c_str());
    EXPECT_NE(joinerGround, groundBefore) << "the craters never reached the joining side";
    EXPECT_EQ(joinerGround, hostGround) << "the two grounds differ";
    EXPECT_GE(mostPaintsInASecond(joiner), std::max(1, paintsBefore));
    EXPECT_NE(readStdout(joiner).find("UPDS:"), std::string::npos);

    // Escape on the joining side: both are back in the menu, the host within
    // the silence time-out.
    holdKey(joiner, "Escape", 0.3);
    ASSERT_TRUE(waitForLog(joiner, "disconnected....", 5)) << readLog(joiner);
    ASSERT_TRUE(waitForLog(host, "disconnected....", 11)) << readLog(host);
    pause(1);
    keep(host, "net_host_after");
    keep(joiner, "net_joiner_after");
    EXPECT_EQ(host.exitStatus, -1);  // both still running
    EXPECT_EQ(kill(host.gamePid, 0), 0);
    EXPECT_EQ(kill(joiner.gamePid, 0), 0);
}
