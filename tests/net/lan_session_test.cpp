// Games on the local network over real sockets, in-process: this process
// hosts on the game port and searches for it on the loopback's broadcast
// address 127.255.255.255 (never anywhere else), and a test socket sends
// queries of its own.
//
// These tests bind the game port 10100: ctest runs them under RESOURCE_LOCK
// port10100 (tests/CMakeLists.txt).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/lan.h"
#include "net/net.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "ui/browser.h"
#include "ui/gui.h"
#include "ui/lan_rows.h"
#include "ui/menus.h"
#include "ui/settings.h"

namespace {

const int32_t kChecksums[ARENA_LEVELS] = {4001, 4002, 4003};

sockaddr_in loopback(int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

// A socket of the test on 127.0.0.1.
struct Probe {
    int fd = -1;
    Probe() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = loopback(0);
        bind(fd, (sockaddr*)&a, sizeof a);
    }
    ~Probe() { close(fd); }
    void send(const std::vector<uint8_t>& d) const {
        sockaddr_in to = loopback(GAME_PORT);
        sendto(fd, d.data(), d.size(), 0, (sockaddr*)&to, sizeof to);
    }
    // The next datagram within `seconds` (the host answers from its frame:
    // the caller's `step` runs between the waits); empty when none came.
    template <class Step>
    std::vector<uint8_t> receive(double seconds, Step step) const {
        double until = seamMonotonicClock() + seconds;
        while (seamMonotonicClock() < until) {
            step();
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 2) == 1) {
                uint8_t buf[2048];
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n >= 0) return std::vector<uint8_t>(buf, buf + n);
            }
        }
        return {};
    }
};

class LanSession : public testing::Test {
protected:
    void SetUp() override {
        startArenaMatch();
        // the loopback only: a broadcast there reaches this process's host socket
        std::strcpy(settings.lanBroadcast, "127.255.255.255");
        std::strcpy(settings.netName, "Kira's box");
        for (int i = 0; i < ARENA_LEVELS; i++) levelChecksum[i] = kChecksums[i];
        currentLevel = 2;
        buildNumber = 3928;
        announceToMaster = 0;
        browserOpen = 0;
        loadingScreenActive = 0;
        if (!connectAddress) connectAddress = new char[180]();
        std::strcpy(connectAddress, "127.0.0.1");
        clearMenus();
        buildMenus();
    }
    void TearDown() override {
        lanSearchStop();
        joinWindow.visible = 0;
        browserOpen = 0;
        if (hosting) stopHosting();
        endNetworkGame();
        loadingScreenActive = 0;
        netSide = 0;
        paused = 0;
        refreshJoinRows();
        clearMenus();
    }
};

// Frames of the game (the real frame update) on the real clock until `done`,
// at most `seconds`; returns the seconds it took, or -1.
template <class Done>
double framesUntil(double seconds, Done done) {
    double start = seamMonotonicClock();
    while (seamMonotonicClock() - start < seconds) {
        advanceClock(1.0 / 60);
        updateFrame();
        if (done()) return seamMonotonicClock() - start;
        usleep(1000);
    }
    return -1;
}

// A peer of the older build's handshake joins the waiting host.
void joinAsPeer(const Probe& peer) {
    std::vector<uint8_t> c(70, 0);
    c[0] = 'c';
    c[12] = 0x58;  // build 3928
    c[13] = 0x0F;
    std::memcpy(&c[16], "Yune", 4);
    c[68] = 5;
    peer.send(c);
}

}  // namespace

TEST_F(LanSession, AHostingGameIsFoundWithinASecondByTheJoinWindowAndTheBrowser) {
    startHosting(GAME_PORT);
    ASSERT_EQ(hosting, 1);
    struct Case {
        const char* where;
        uint8_t* shownFlag;
    } cases[] = {{"join net", &joinWindow.visible}, {"browser", &browserOpen}};
    for (const Case& c : cases) {
        lanSearchStop();
        *c.shownFlag = 1;  // the window opens: the next frame asks
        double took = framesUntil(1.0, [] { return lanGameCount > 0; });
        EXPECT_GE(took, 0) << c.where << ": not found within 1 s";
        ASSERT_EQ(lanGameCount, 1) << c.where;
        const LanGame& g = lanGames[0];
        EXPECT_STREQ(g.name, "Kira's box");
        EXPECT_EQ(g.build, 3928);
        EXPECT_EQ(g.levelChecksum, 4003);
        EXPECT_EQ(g.levelNumber, 2);
        EXPECT_STREQ(g.address, "127.0.0.1");
        EXPECT_GE(g.ping, 0);
        EXPECT_LT(g.ping, 1000);
        if (c.shownFlag == &joinWindow.visible) {
            ASSERT_EQ(joinWindow.buttonCount, JOIN_FIRST_ROW + 1);
            EXPECT_EQ(std::string(joinWindow.buttons[JOIN_FIRST_ROW].caption).rfind("Kira's box  level 2  build 3928", 0), 0u)
                << joinWindow.buttons[JOIN_FIRST_ROW].caption;
            EXPECT_TRUE(joinWindow.buttons[JOIN_FIRST_ROW].enabled);
        } else {
            char text[80];
            hoveredRow = -1;
            browserRowText(0, text, sizeof text);
            EXPECT_EQ(std::string(text).rfind("LAN Kira's box ping:", 0), 0u) << text;
        }
        // the host answers every round: the row stays while the window is open
        EXPECT_LT(framesUntil(2.2, [] { return lanGameCount == 0; }), 0) << c.where;
        // closed, the search ends and the rows go
        *c.shownFlag = 0;
        advanceClock(1.0 / 60);
        updateFrame();
        EXPECT_EQ(lanSocket, -1);
        EXPECT_EQ(lanGameCount, 0);
        EXPECT_EQ(joinWindow.buttonCount, JOIN_FIRST_ROW);
    }
}

TEST_F(LanSession, AGameInARunningMatchIsNotListed) {
    startHosting(GAME_PORT);
    lanSearchStart();  // another machine's search, run by hand
    double until = seamMonotonicClock() + 1;
    while (lanGameCount == 0 && seamMonotonicClock() < until) {
        pollHost();
        lanSearchStep();
        usleep(1000);
    }
    ASSERT_EQ(lanGameCount, 1);

    // a player joins: the match runs on the host socket, now connected to him
    Probe peer;
    joinAsPeer(peer);
    until = seamMonotonicClock() + 1;
    while (hosting && seamMonotonicClock() < until) {
        pollHost();
        usleep(1000);
    }
    ASSERT_EQ(netActive, 1);
    ASSERT_EQ(hosting, 0);
    int64_t answered = lanAnswersSent;

    // the listed game goes once it stops answering; a new search finds nothing
    until = seamMonotonicClock() + LAN_FORGET_SECONDS + 1.5;
    while (lanGameCount > 0 && seamMonotonicClock() < until) {
        lanSearchStep();
        usleep(5000);
    }
    EXPECT_EQ(lanGameCount, 0);
    lanSearchStop();
    lanSearchStart();
    until = seamMonotonicClock() + 2.2;  // three rounds of queries
    while (seamMonotonicClock() < until) {
        lanSearchStep();
        usleep(5000);
    }
    EXPECT_EQ(lanGameCount, 0);
    EXPECT_EQ(lanAnswersSent, answered);
}

TEST_F(LanSession, AnAnswerIsNeverLargerThanItsQuery) {
    std::strcpy(settings.netName, "BrakkaBrakkaBrakkaBrakkaBrakkaBrakkaBrakka");  // longer than travels
    startHosting(GAME_PORT);
    Probe probe;
    std::vector<uint8_t> good(LAN_QUERY_SIZE);
    encodeLanQuery("00112233445566ff", good.data());
    struct Case {
        const char* what;
        size_t size;       // the query as sent: the good one cut or grown (zero bytes)
        bool answered;
    } cases[] = {
        {"the full query", LAN_QUERY_SIZE, true},
        {"only the magic", 8, false},
        {"cut to the answer's size", LAN_ANSWER_MAX, false},
        {"one byte short", LAN_QUERY_SIZE - 1, false},
        {"grown past its size", 400, false},  // a query is exactly LAN_QUERY_SIZE bytes
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> q = good;
        q.resize(c.size, 0);
        int64_t before = lanAnswersSent;
        probe.send(q);
        std::vector<uint8_t> a = probe.receive(c.answered ? 1.0 : 0.3, [] { pollHost(); });
        EXPECT_EQ(!a.empty(), c.answered) << c.what;
        EXPECT_LE(a.size(), q.size()) << c.what;
        EXPECT_LE(a.size(), (size_t)LAN_ANSWER_MAX) << c.what;
        EXPECT_EQ(lanAnswersSent - before, c.answered ? 1 : 0) << c.what;
        if (!a.empty()) {
            LanAnswer back;
            ASSERT_TRUE(decodeLanAnswer(a.data(), a.size(), "00112233445566ff", back)) << c.what;
            EXPECT_EQ(std::strlen(back.name), (size_t)LAN_NAME_MAX);
            EXPECT_EQ(back.waiting, 1);
        }
        EXPECT_EQ(hosting, 1) << c.what;  // still waiting for a player
    }
}
