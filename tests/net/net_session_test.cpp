// The network game in-process against a peer the test plays itself: its own
// UDP socket on 127.0.0.1, and every byte it sends or reads written from the
// record tables by hand (never through the game's encoder).
//
// These tests bind the game port 10100: ctest runs them under RESOURCE_LOCK
// port10100 (tests/CMakeLists.txt).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "content/characters.h"
#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/damage.h"
#include "match/player.h"
#include "net/guard.h"
#include "net/net.h"
#include "net/repair.h"
#include "net/sync.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "ui/input.h"
#include "ui/menus.h"
#include "ui/settings.h"
#include "world/terrain.h"

namespace {

const int32_t kBuild = 3928;
const int32_t kChecksums[ARENA_LEVELS] = {1001, 1002, 1002};  // levels 1 and 2 are the same file

// ---- bytes written by hand ---------------------------------------------------------------
struct Bytes {
    std::vector<uint8_t> b;
    explicit Bytes(size_t n) : b(n, 0) {}
    void u8(size_t at, unsigned v) { b[at] = (uint8_t)v; }
    void i32(size_t at, int32_t v) {
        for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)((uint32_t)v >> (8 * k));
    }
    void f32(size_t at, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        i32(at, (int32_t)u);
    }
    int32_t readI32(size_t at) const {
        uint32_t u = 0;
        for (int k = 0; k < 4; k++) u |= (uint32_t)b[at + k] << (8 * k);
        return (int32_t)u;
    }
    float readF32(size_t at) const {
        uint32_t u = (uint32_t)readI32(at);
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
};

Bytes connectBytes(int32_t level, int32_t build, const char* name, float r, float g, float b) {
    Bytes d(70);
    d.u8(0, 'c');
    d.i32(4, level);
    d.i32(8, 7);
    d.i32(12, build);
    for (int i = 0; name[i] && i < 39; i++) d.u8(16 + i, (uint8_t)name[i]);
    d.f32(56, r);
    d.f32(60, g);
    d.f32(64, b);
    d.u8(68, 5);
    return d;
}

// A still fighter's update record at (x, y) with the given power and slow factor.
Bytes updateBytes(float x, float y, float power = 1, float slow = 1) {
    Bytes d(112);
    d.u8(0, 0x42);
    d.u8(1, 2);
    d.u8(10, 1);  // chosen
    d.i32(24, 1);  // state: free
    d.f32(32, slow);
    d.f32(36, 140);  // health
    d.f32(40, x);
    d.f32(44, y);
    d.f32(64, 100);  // ki
    d.f32(68, power);
    d.u8(111, 5);
    return d;
}

Bytes keyBytes(unsigned keys, int token) {
    Bytes d(5);
    d.u8(0, 0x42);
    d.u8(1, 1);
    d.u8(2, keys);
    d.u8(3, (uint8_t)(int8_t)token);
    d.u8(4, 5);
    return d;
}

Bytes paintBytes(float x, float y, float radius, unsigned r, unsigned g, unsigned b, unsigned a) {
    Bytes d(24);
    d.u8(0, 0x42);
    d.u8(1, 3);
    d.f32(4, x);
    d.f32(8, y);
    d.f32(12, radius);
    d.u8(16, r);
    d.u8(17, g);
    d.u8(18, b);
    d.u8(19, a);
    d.u8(20, 5);
    return d;
}

Bytes chatBytes(const std::string& text) {
    Bytes d(83);
    d.u8(0, 0x42);
    d.u8(1, 4);
    for (size_t i = 0; i < text.size() && i < 80; i++) d.u8(2 + i, (uint8_t)text[i]);
    d.u8(82, 5);
    return d;
}

Bytes explosionBytes(int attacker, int victim, int kind, float sx, float sy, float size, float charge, float bx) {
    Bytes d(32);
    d.u8(0, 0x42);
    d.u8(1, 6);
    d.u8(2, (uint8_t)(int8_t)attacker);
    d.u8(3, (uint8_t)(int8_t)victim);
    d.u8(4, (uint8_t)(int8_t)kind);
    d.f32(8, sx);
    d.f32(12, sy);
    d.f32(16, size);
    d.f32(20, charge);
    d.f32(24, bx);
    d.u8(28, 5);
    return d;
}

// ---- the test's peer ---------------------------------------------------------------------
sockaddr_in loopback(int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

struct Peer {
    int fd = -1;
    explicit Peer(int port = 0) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = loopback(port);
        if (bind(fd, (sockaddr*)&a, sizeof a) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~Peer() {
        if (fd >= 0) close(fd);
    }
    int port() const {
        sockaddr_in a;
        socklen_t n = sizeof a;
        getsockname(fd, (sockaddr*)&a, &n);
        return ntohs(a.sin_port);
    }
    void sendTo(int port, const std::vector<uint8_t>& d) const {
        sockaddr_in a = loopback(port);
        sendto(fd, d.data(), d.size(), 0, (sockaddr*)&a, sizeof a);
    }
    // One datagram, or an empty one after `seconds` without any.
    // The next datagram of the older records; the ground repair's datagrams
    // (0x42 and a type of 0x20 to 0x25 first, see net/repair.h) that a game
    // sends beside them are passed over, as a peer of the older build does.
    Bytes receive(double seconds, sockaddr_in* from = nullptr) const {
        for (;;) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, (int)(seconds * 1000)) <= 0) return Bytes(0);
            uint8_t buf[2048];
            sockaddr_in src;
            socklen_t n = sizeof src;
            ssize_t got = recvfrom(fd, buf, sizeof buf, 0, (sockaddr*)&src, &n);
            if (from) *from = src;
            if (got >= 2 && buf[0] == 0x42 && isExtraType(buf[1])) continue;
            Bytes d(got > 0 ? (size_t)got : 0);
            if (got > 0) std::memcpy(d.b.data(), buf, (size_t)got);
            return d;
        }
    }
};

// A running network game whose game socket talks to `peer` (no handshake).
int connectGameTo(const Peer& peer, int side) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = loopback(0);
    bind(s, (sockaddr*)&any, sizeof any);
    sockaddr_in to = loopback(peer.port());
    connect(s, (sockaddr*)&to, sizeof to);
    sockaddr_in mine;
    socklen_t n = sizeof mine;
    getsockname(s, (sockaddr*)&mine, &n);
    connect(peer.fd, (sockaddr*)&mine, sizeof mine);
    gameSocket = s;
    netSide = side;
    netActive = 1;
    netConnected = 1;
    resetSync();
    // the test's peer reads everything sent to it: its address counts as proven
    sessionGuard.proven = 1;
    return ntohs(mine.sin_port);
}

class NetSession : public testing::Test {
protected:
    void SetUp() override {
        startArenaMatch();
        for (int i = 0; i < ARENA_LEVELS; i++) levelChecksum[i] = kChecksums[i];
        // two characters with the shipped models, so a remote choice can be shown
        characterCount = 2;
        for (int c = 0; c < 2; c++) {
            Character& ch = characters[c];
            ch.loaded = 1;
            std::snprintf(ch.name, sizeof ch.name, "Fighter%i", c);
            std::snprintf(ch.modelNormal, sizeof ch.modelNormal, "./data/models/char%i/normal.mdl", c);
            std::snprintf(ch.modelSsj3, sizeof ch.modelSsj3, "./data/models/char%i/ssj3.mdl", c);
        }
        for (int i = 2; i < MAX_CHARACTERS; i++) characters[i].loaded = 0;
        players[1].characterIndex = 0;
        players[2].characterIndex = 0;
        announceToMaster = 0;
        browserOpen = 0;
        buildNumber = kBuild;
        loadingScreenActive = 0;
        noticeText[0] = 0;
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        log = testing::internal::GetCapturedStdout();
        if (hosting) stopHosting();
        netActive = netConnected = 0;
        endNetworkGame();  // closes the game socket
        netSide = 0;
        paused = 0;
    }
    std::string log;
};

// Runs pollHost until it returns the game socket (or gives up).
int pollUntilJoined(int tries = 50) {
    for (int i = 0; i < tries; i++) {
        int s = pollHost();
        if (s >= 0) return s;
        usleep(1000);
    }
    return -1;
}

void expectSaneFighter(const Player& p) {
    for (float v : {p.x, p.y, p.health, p.ki, p.power, p.velX, p.velY, p.knockVX, p.knockVY, p.beamCharge,
                    p.beamX, p.spiritX, p.spiritY, p.spiritSize, p.deadTime, p.recovery})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(p.x, -6);
    EXPECT_LE(p.x, 6);
    EXPECT_GE(p.y, -2.1f);
    EXPECT_LE(p.y, 1000);
    EXPECT_GE(p.power, 0.1f);
    EXPECT_GE(p.lastHitBy, 0);
    EXPECT_LE(p.lastHitBy, 5);
    EXPECT_TRUE(p.state == 1 || p.state == 2 || p.state == 3 || p.state == 5 || p.state == 8 ||
                p.state == 66 || p.state == 666)
        << p.state;
}

}  // namespace

// ---- handshake --------------------------------------------------------------------------------

TEST_F(NetSession, HostAnswersPingsIgnoresOtherBuildsAndStartsTheGameForAValidPeer) {
    currentLevel = 1;
    std::snprintf(players[1].name, 180, "%s", "hostman");
    players[1].playerColour[0] = 0.25f;
    players[1].playerColour[1] = 0.5f;
    players[1].playerColour[2] = 1;
    startHosting(GAME_PORT);
    ASSERT_EQ(hosting, 1);
    Peer peer;

    // "PI" comes back and the host keeps waiting
    peer.sendTo(GAME_PORT, {'P', 'I'});
    EXPECT_EQ(pollUntilJoined(5), -1);
    Bytes pong = peer.receive(1);
    ASSERT_EQ(pong.b.size(), 2u);
    EXPECT_EQ(pong.b[0], 'P');
    EXPECT_EQ(pong.b[1], 'I');
    EXPECT_EQ(hosting, 1);

    // another build is ignored: no answer, still waiting
    peer.sendTo(GAME_PORT, connectBytes(0, kBuild - 1, "oldie", 1, 0, 0).b);
    EXPECT_EQ(pollUntilJoined(5), -1);
    EXPECT_EQ(peer.receive(0.2).b.size(), 0u);
    EXPECT_EQ(hosting, 1);
    EXPECT_EQ(netActive, 0);

    // a valid peer joins, even behind a burst of junk: one waiting step reads it all
    for (int i = 0; i < 100; i++) peer.sendTo(GAME_PORT, std::vector<uint8_t>(40, (uint8_t)(i * 7)));
    peer.sendTo(GAME_PORT, connectBytes(2, kBuild, "joiner", 0.5f, 0.75f, 0).b);
    int s = pollUntilJoined(1);
    ASSERT_GE(s, 0);
    EXPECT_EQ(s, gameSocket);
    EXPECT_EQ(hosting, 0);
    EXPECT_EQ(netActive, 1);
    EXPECT_EQ(netConnected, 1);
    EXPECT_EQ(netSide, 1);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(selectingCharacters, 1);
    EXPECT_EQ(players[1].characterChosen, 0);  // the host chooses only its own fighter
    EXPECT_EQ(players[2].characterChosen, 1);
    EXPECT_STREQ(players[2].name, "joiner");
    EXPECT_FLOAT_EQ(players[2].playerColour[1], 0.75f);
    EXPECT_STREQ(messageLine, "joiner enters the game");

    Bytes answer = peer.receive(1);
    ASSERT_EQ(answer.b.size(), 70u);
    EXPECT_EQ(answer.b[0], 'c');
    EXPECT_EQ(answer.readI32(4), kChecksums[1]);
    EXPECT_EQ(answer.readI32(12), kBuild);
    EXPECT_STREQ((const char*)&answer.b[16], "hostman");
    EXPECT_FLOAT_EQ(answer.readF32(56), 0.25f);
    EXPECT_FLOAT_EQ(answer.readF32(64), 1.0f);
    EXPECT_EQ(answer.b[68], 5);

    // the game socket now talks to the peer: the first send is a key record
    sendState(gameSocket, 1);
    Bytes first = peer.receive(1);
    ASSERT_EQ(first.b.size(), 5u);
    EXPECT_EQ(first.b[0], 0x42);
    EXPECT_EQ(first.b[1], 1);
    EXPECT_EQ(first.b[4], 5);
}

// The joining side against a host the test plays on a thread of its own (the
// game blocks in joinGame while it waits for the answer).
struct JoinCase {
    const char* name;
    bool answer;          // the host answers at all
    int32_t level;        // the level code the host answers with
    const char* notice;   // expected notice, "" when the join succeeds
    int expectedLevel;
    const char* address = "127.0.0.1";  // as typed; "address:port" names the host's port
    int hostPort = GAME_PORT;
};

TEST_F(NetSession, JoiningSideChecksTheAnswerAndTheLevel) {
    const JoinCase cases[] = {
        {"found", true, kChecksums[0], "", 0},
        {"two identical files: the later index", true, kChecksums[1], "", 2},
        {"unknown level", true, 4242, "you dont have this level", -1},
        {"no answer", false, 0, "no responce from server", -1},
        {"another port after the address (a relay)", true, kChecksums[0], "", 0, "127.0.0.1:10107", 10107},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        Peer host(c.hostPort);
        ASSERT_GE(host.fd, 0);
        currentLevel = 1;
        std::snprintf(players[2].name, 180, "%s", "me");
        Bytes asked(0);
        std::thread hostThread([&] {
            sockaddr_in from;
            asked = host.receive(3, &from);
            if (!c.answer || asked.b.empty()) return;
            Bytes a = connectBytes(c.level, kBuild, "thehost", 0, 1, 0);
            sendto(host.fd, a.b.data(), a.b.size(), 0, (sockaddr*)&from, sizeof from);
        });
        netSide = 2;
        int s = joinGame(c.address, GAME_PORT);
        hostThread.join();

        // the connect record, then this build's hello (a host of the first
        // records reads the first 70 bytes only)
        ASSERT_GT(asked.b.size(), 72u);
        EXPECT_EQ(asked.b[70], 0x42);
        EXPECT_EQ(asked.b[71], REC_HELLO);
        EXPECT_EQ(asked.b[0], 'c');
        EXPECT_EQ(asked.readI32(4), 1);  // the joining side sends its level index
        EXPECT_EQ(asked.readI32(12), kBuild);
        EXPECT_STREQ((const char*)&asked.b[16], "me");
        EXPECT_EQ(asked.b[68], 5);
        if (c.notice[0]) {
            EXPECT_EQ(s, -1);
            EXPECT_STREQ(noticeText, c.notice);
            EXPECT_EQ(noticeValue, 1);
            EXPECT_EQ(netActive, 0);
            continue;
        }
        ASSERT_GE(s, 0);
        gameSocket = s;
        EXPECT_EQ(currentLevel, c.expectedLevel);
        EXPECT_EQ(netActive, 1);
        EXPECT_EQ(netSide, 2);
        EXPECT_STREQ(players[1].name, "thehost");
        EXPECT_EQ(players[1].characterChosen, 1);
        EXPECT_EQ(players[2].characterChosen, 0);
        EXPECT_EQ(loadingScreenActive, 0);
        // the socket is connected to the host: a record arrives there
        sendState(gameSocket, 2);
        EXPECT_EQ(host.receive(1).b.size(), 5u);
        netActive = netConnected = 0;
        endNetworkGame();
    }
}

TEST_F(NetSession, JoiningWhileHostingIsRefused) {
    hosting = 1;
    EXPECT_EQ(joinGame("127.0.0.1", GAME_PORT), -1);
    EXPECT_STREQ(noticeText, "you are running a server");
    hosting = 0;
}

TEST_F(NetSession, MenuButtonsHostUnlistedAndJoinTheTypedAddress) {
    // host window "start server": not listed, the match reset, no computer
    installSessionHooks();
    announceToMaster = 1;
    settings.computerOpponent = 1;
    paused = 1;
    warmup = 60;
    menuStartServer();
    EXPECT_EQ(hosting, 1);
    EXPECT_GE(hostSocket, 0);
    EXPECT_EQ(announceToMaster, 0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(warmup, 0);
    EXPECT_EQ(transitionEnabled, 0);
    EXPECT_EQ(settings.computerOpponent, 0);
    // Escape cancels it
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_EQ(hosting, 0);
    EXPECT_EQ(hostSocket, -1);
    EXPECT_STREQ(messageLine, "Server has been canceled!");

    // join window "connect": the address typed into "ip:"
    static char address[180] = "127.0.0.1";
    connectAddress = address;
    Peer host(GAME_PORT);
    ASSERT_GE(host.fd, 0);
    std::thread hostThread([&] {
        sockaddr_in from;
        Bytes asked = host.receive(3, &from);
        if (asked.b.empty()) return;
        Bytes a = connectBytes(kChecksums[0], kBuild, "thehost", 0, 1, 0);
        sendto(host.fd, a.b.data(), a.b.size(), 0, (sockaddr*)&from, sizeof from);
    });
    netSide = 0;
    menuConnect();
    hostThread.join();
    EXPECT_EQ(netSide, 2);
    EXPECT_GE(gameSocket, 0);
    EXPECT_EQ(netActive, 1);
}

TEST_F(NetSession, AFailedJoinFromTheCommandLineKeepsItsNotice) {
    static char address[180] = "no-such-host.invalid";
    connectAddress = address;
    autoConnect = 1;
    firstRunLoading = 1;
    loadAllContent();  // the first frame's loading, then the join
    autoConnect = 0;
    EXPECT_EQ(netSide, 2);
    EXPECT_EQ(gameSocket, -1);
    EXPECT_EQ(loadingScreenActive, 1);
    EXPECT_STREQ(noticeText, "could not find host");
    EXPECT_EQ(noticeValue, 1);
}

// ---- in-game records ----------------------------------------------------------------------------

TEST_F(NetSession, RecordsFromThePeerMoveTheRemoteFighter) {
    Peer peer;
    connectGameTo(peer, 2);  // this machine joined: player 1 is remote

    // a key record, then an update record: one of each counted, keys follow
    send(peer.fd, keyBytes(0x08 | 0x20, 127).b.data(), 5, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(recvKeys, 1);
    EXPECT_EQ(players[1].keyLeft, 1);
    EXPECT_EQ(players[1].keyAttack1, 1);
    EXPECT_EQ(pingToken, 127);  // echoed in this side's records
    Bytes u = updateBytes(-3, 2, 0.05f, 0.5f);
    u.u8(2, 0x10);
    u.u8(3, 1);      // the host's player chose character 1
    u.u8(108, 25);   // lag 0.5 s
    send(peer.fd, u.b.data(), 112, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(recvUpds, 1);
    EXPECT_EQ(players[1].keyLeft, 0);
    EXPECT_EQ(players[1].keyRight, 1);
    EXPECT_FLOAT_EQ(players[1].x, -3);
    EXPECT_FLOAT_EQ(players[1].power, 0.1f);  // power 0.05 arrives as 0.1
    EXPECT_FLOAT_EQ(slowFactor, 1);           // slow factor 0.5 stays 1
    EXPECT_FLOAT_EQ(lagHistory[LAG_HISTORY_SIZE - 1], 0.5f);
    EXPECT_EQ(players[1].peerChosen, 1);
    // shown as the character its player chose, once the records have named it for a moment
    EXPECT_EQ(players[1].characterIndex, 0);
    advanceClock(0.31);
    send(peer.fd, u.b.data(), 112, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(players[1].characterIndex, 1);

    // the local fighter's kills from a peer of the first records: as the
    // record says (the peer counts them), held to 0..the frag limit, so both
    // screens show the same score
    fragLimit = 7;
    players[2].kills = 3;
    for (auto c : {std::pair<int32_t, int32_t>{4, 4}, {1000000, 7}, {6, 6}, {2, 2}, {0, 0}, {1, 1}, {-5, 0}}) {
        u.i32(16, c.first);
        send(peer.fd, u.b.data(), 112, 0);
        receiveState(gameSocket, 1);
        EXPECT_EQ(players[2].kills, c.second) << "record says " << c.first;
    }
    // score records are this build's, and only taken with the session's tag
    uint8_t score[40];
    send(peer.fd, score, (size_t)encodeScoreRecord(7, 5, score, sizeof score), 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(players[2].kills, 0);

    // an index naming no loaded character keeps the local choice
    u.u8(3, 7);
    send(peer.fd, u.b.data(), 112, 0);
    receiveState(gameSocket, 1);
    advanceClock(1.1);
    send(peer.fd, u.b.data(), 112, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(players[1].characterIndex, 1);

    // a remote fighter sent inside the ground digs a hole of radius 0.5 there
    ASSERT_FALSE(isFree(2, -1.8f));
    send(peer.fd, updateBytes(2, -1.8f).b.data(), 112, 0);
    receiveState(gameSocket, 1);
    EXPECT_TRUE(isFree(2, -1.8f));
    EXPECT_TRUE(isFree(2, -1.8f - fighterSize / 2));
    EXPECT_FALSE(isFree(2.5f, -1.8f));

    // a paint record from the host digs; an 81-character line arrives as 80
    send(peer.fd, paintBytes(-4, -1.8f, 0.6f, 0, 0, 0, 0).b.data(), 24, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(recvMols, 1);
    EXPECT_TRUE(isFree(-4, -1.8f));
    std::string line(81, 'z');
    sendChat(line.c_str());
    Bytes sent = peer.receive(1);
    ASSERT_EQ(sent.b.size(), 83u);
    EXPECT_EQ(std::string((const char*)&sent.b[2], 80), std::string(80, 'z'));
    EXPECT_EQ(sent.b[82], 5);
    EXPECT_EQ(std::string(chatHistory[2]), "you say: " + line);
    send(peer.fd, chatBytes(std::string(80, 'q')).b.data(), 83, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(std::string(chatHistory[2]), std::string(players[1].name) + " says: " + std::string(80, 'q'));
    EXPECT_EQ(std::string(chatHistory[1]), "you say: " + line);
}

// A flood from the peer's address cannot make a frame paint for long or load
// characters over and over: beyond 8 paint records a frame (and one wide one)
// the rest are passed over (the ground repair mends a real one lost so), and
// the remote fighter changes character only to one the records have named for
// a moment, at most once a second.
TEST_F(NetSession, AFloodOfPaintsAndCharacterChangesIsHeldToAFewAFrame) {
    Peer peer;
    connectGameTo(peer, 2);
    for (int i = 0; i < 12; i++)
        send(peer.fd, paintBytes(-5 + i * 0.8f, -1.8f, 0.2f, 0, 0, 0, 0).b.data(), 24, 0);
    send(peer.fd, paintBytes(0, 5, 20, 0, 0, 0, 255).b.data(), 24, 0);
    send(peer.fd, paintBytes(0, 5, 20, 0, 0, 0, 0).b.data(), 24, 0);
    usleep(20000);
    receiveState(gameSocket, 1);
    int dug = 0;
    for (int i = 0; i < 12; i++) dug += isFree(-5 + i * 0.8f, -1.8f);
    EXPECT_EQ(dug, 8);
    EXPECT_EQ(recvMols, 14);
    // the rest wait for the next frames, in order (the wide stain, then the
    // wide dig), and are not lost
    for (int f = 0; f < 3; f++) receiveState(gameSocket, 1);
    dug = 0;
    for (int i = 0; i < 12; i++) dug += isFree(-5 + i * 0.8f, -1.8f);
    EXPECT_EQ(dug, 12);
    EXPECT_TRUE(isFree(0, 5));

    Bytes u = updateBytes(-3, 2);
    u.u8(10, 1);  // chosen
    auto sendCharacter = [&](int c, double after) {
        advanceClock(after);
        u.u8(3, (uint8_t)c);
        send(peer.fd, u.b.data(), 112, 0);
        receiveState(gameSocket, 1);
        return players[1].characterIndex;
    };
    // records naming one character, then another, every 0.1 s: no change at all
    for (int i = 0; i < 20; i++) EXPECT_EQ(sendCharacter(1 - i % 2, 0.1), 0);
    EXPECT_EQ(sendCharacter(1, 0.1), 0);
    EXPECT_EQ(sendCharacter(1, 0.1), 0);
    EXPECT_EQ(sendCharacter(1, 0.25), 1) << "named for 0.35 s";
    EXPECT_EQ(sendCharacter(0, 0.1), 1);
    EXPECT_EQ(sendCharacter(0, 0.35), 1) << "a second change within a second waits";
    EXPECT_EQ(sendCharacter(0, 0.6), 0);
}

TEST_F(NetSession, HostIgnoresPaintsAndSendsItsOwnAndMeasuresTheDelay) {
    Peer peer;
    connectGameTo(peer, 1);  // this machine hosts: player 2 is remote
    ASSERT_FALSE(isFree(0, -1.8f));
    send(peer.fd, paintBytes(0, -1.8f, 1, 0, 0, 0, 0).b.data(), 24, 0);
    receiveState(gameSocket, 2);
    EXPECT_FALSE(isFree(0, -1.8f));
    EXPECT_EQ(recvMols, 0);

    // the host's own dig travels as a paint record before the key record
    paintDisc(3, -1.8f, 0.4f, 0, 0, 0, 0);
    ASSERT_EQ(paintPending, 1);
    sendState(gameSocket, 1);
    Bytes paint = peer.receive(1);
    ASSERT_EQ(paint.b.size(), 24u);
    EXPECT_EQ(paint.b[1], 3);
    EXPECT_FLOAT_EQ(paint.readF32(4), 3);
    EXPECT_FLOAT_EQ(paint.readF32(12), 0.4f);
    EXPECT_EQ(paint.b[20], 5);
    EXPECT_EQ(paintPending, 0);
    Bytes key = peer.receive(1);
    ASSERT_EQ(key.b.size(), 5u);
    EXPECT_EQ((int8_t)key.b[3], 0);  // no token chosen yet

    // the echo of token 0 gives the first delay: the limit of 2 s
    send(peer.fd, keyBytes(0, 0).b.data(), 5, 0);
    receiveState(gameSocket, 2);
    EXPECT_FLOAT_EQ(lagHistory[LAG_HISTORY_SIZE - 1], 2);
    EXPECT_EQ(lagTicks, 100);
    EXPECT_EQ(newTokenNeeded, 1);
    // the next send chooses 127 and an update record carries it
    sendState(gameSocket, 1);
    Bytes update = peer.receive(1);
    ASSERT_EQ(update.b.size(), 112u);
    EXPECT_EQ((int8_t)update.b[109], 127);
    EXPECT_EQ((int8_t)update.b[108], 100);
    // it comes back 0.1 s later: (0.1 / 2 + 2) / 2
    advanceClock(0.1);
    send(peer.fd, keyBytes(0, 127).b.data(), 5, 0);
    receiveState(gameSocket, 2);
    EXPECT_NEAR(lagHistory[LAG_HISTORY_SIZE - 1], 1.025f, 1e-4);
    EXPECT_FLOAT_EQ(lagHistory[LAG_HISTORY_SIZE - 2], 2);
}

TEST_F(NetSession, ExplosionRecordsStrikeOnTheJoiningSide) {
    Peer peer;
    connectGameTo(peer, 2);
    placeFighter(1, -1, 2);
    placeFighter(2, 1, 2);
    players[1].power = 1;
    players[2].power = 1.15f;
    players[2].health = 150;
    send(peer.fd, explosionBytes(1, 2, 3, 0, 0, 0, 0.1f, 0.9f).b.data(), 32, 0);
    receiveState(gameSocket, 1);
    // the damage scaled by the victim's power after the hit, as the host scales it
    EXPECT_NEAR(players[2].health, 150 - 0.1f * 500 * 1 / (1.0f + 0.9f), 1e-3);
    EXPECT_EQ(players[2].state, 66);
    EXPECT_EQ(players[2].knockedDown, 1);
    EXPECT_FLOAT_EQ(players[2].knockVX, 0.08f);  // right of the attacker
    EXPECT_FLOAT_EQ(players[1].beamCharge, 0);
    EXPECT_EQ(players[1].beamBlastTime, 360);
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_NE(out.find("NET: found explode frame in stream\nKame-player type\n"), std::string::npos) << out;
}

// ---- hostile datagrams ------------------------------------------------------------------------------

TEST_F(NetSession, HostileDatagramsLeaveTheGameRunningAndSane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::pair<std::string, Bytes>> table;
    auto add = [&](const std::string& name, const Bytes& d) { table.push_back({name, d}); };
    {
        Bytes u = updateBytes(0, 3);
        u.b.resize(60);
        add("truncated update", u);
    }
    {
        Bytes u = updateBytes(nan, 3);
        add("NaN position", u);
    }
    {
        Bytes u = updateBytes(1, 3);
        u.f32(36, inf);
        add("infinite health", u);
    }
    {
        Bytes u = updateBytes(1e30f, -1e30f, 1e30f, -5);
        u.i32(24, 12345);      // no such state
        u.u8(110, 100);        // no such last hit
        u.i32(28, -7);         // negative slow request
        u.u8(3, 255);          // no such character
        add("far out of range", u);
    }
    add("huge paint radius", paintBytes(0, 0, 1e30f, 0, 0, 0, 0));
    add("paint far outside", paintBytes(-1e30f, 1e30f, 2, 0, 0, 0, 0));
    add("paint with NaN", paintBytes(0, nan, 1, 0, 0, 0, 0));
    add("explosion of no kind", explosionBytes(1, 2, 9, 0, 0, 1, 1, 0));
    add("explosion of no attacker", explosionBytes(7, -3, 1, 0, 0, 1, 1, 0));
    add("explosion on oneself", explosionBytes(2, 2, 1, 0, 0, 1, 1, 0));
    add("explosion with infinity", explosionBytes(1, 2, 3, 0, 0, 1, inf, 0));
    add("explosion far out", explosionBytes(1, 2, 2, 1e30f, -1e30f, 1e30f, 1e30f, 1e30f));
    {
        Bytes c(83);
        c.u8(0, 0x42);
        c.u8(1, 4);
        for (int i = 2; i < 82; i++) c.u8(i, 'w');
        c.u8(82, 5);
        add("chat without a terminator", c);
    }
    {
        Bytes g(256);
        for (size_t i = 0; i < 256; i++) g.u8(i, (i * 37 + 11) & 0xFF);
        Bytes u = updateBytes(-2, 5);
        std::copy(u.b.begin(), u.b.end(), g.b.begin() + 37);
        add("update buried in garbage", g);
    }
    add("empty", Bytes(0));
    {
        Bytes mark(1);
        mark.u8(0, 0x42);
        add("lone mark", mark);
    }

    Peer peer;
    connectGameTo(peer, 2);
    int upds = 0;
    for (auto& c : table) {
        SCOPED_TRACE(c.first);
        send(peer.fd, c.second.b.data(), c.second.b.size(), 0);
        receiveState(gameSocket, 1);
        ASSERT_EQ(netActive, 1);
        ASSERT_EQ(netConnected, 1);
        expectSaneFighter(players[1]);
        expectSaneFighter(players[2]);
        EXPECT_GE(slowFactor, 1);
        EXPECT_LE(slowFactor, 10);
        EXPECT_GE(slowRequest, 0);
        if (c.first == "update buried in garbage") {
            EXPECT_EQ(recvUpds, upds + 1);
            EXPECT_FLOAT_EQ(players[1].x, -2);
        }
        if (c.first == "chat without a terminator") {
            EXPECT_LT(std::strlen(chatHistory[2]), (size_t)CHAT_HISTORY_SIZE);
        }
        upds = recvUpds;
    }

    // every record type at every offset of a 256-byte datagram of junk
    const Bytes records[] = {keyBytes(0x7F, 3), updateBytes(1, 4), paintBytes(1, 1, 0.2f, 150, 0, 0, 255),
                             chatBytes("hello"), explosionBytes(1, 2, 2, 0, 5, 1, 0, 0)};
    for (const Bytes& r : records) {
        for (size_t at = 0; at < 256; at++) {
            Bytes d(256);
            for (size_t i = 0; i < 256; i++) d.u8(i, (i * 53 + at) & 0xFF);
            for (size_t i = 0; i < r.b.size() && at + i < 256; i++) d.u8(at + i, r.b[i]);
            send(peer.fd, d.b.data(), 256, 0);
            receiveState(gameSocket, 1);
            ASSERT_EQ(netActive, 1) << "type " << (int)r.b[1] << " at " << at;
        }
        expectSaneFighter(players[1]);
        expectSaneFighter(players[2]);
    }
}

// ---- silence ----------------------------------------------------------------------------------------

TEST_F(NetSession, ASilentPeerIsReportedAfter3sAndDisconnectedAfter10s) {
    Peer peer;
    connectGameTo(peer, 2);
    advanceClock(2.5);
    receiveState(gameSocket, 1);
    EXPECT_NE(std::string(messageLine), SILENT_PEER_MESSAGE);
    advanceClock(1);
    receiveState(gameSocket, 1);
    EXPECT_STREQ(messageLine, SILENT_PEER_MESSAGE);
    EXPECT_GT(messageTime, 0);
    // a record resets the count; junk does not
    send(peer.fd, keyBytes(0, 0).b.data(), 5, 0);
    receiveState(gameSocket, 1);
    advanceClock(9);
    send(peer.fd, "junk", 4, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(netActive, 1);
    advanceClock(1.5);
    receiveState(gameSocket, 1);
    EXPECT_EQ(netActive, 0);
    EXPECT_EQ(netConnected, 0);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(gameSocket, -1);
    EXPECT_STREQ(noticeText, "netgame disconnected");
}

TEST_F(NetSession, EscapeEndsTheNetworkGame) {
    Peer peer;
    connectGameTo(peer, 2);
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_EQ(netActive, 0);
    EXPECT_EQ(gameSocket, -1);
    EXPECT_STREQ(noticeText, "netgame disconnected");
}

// ---- a match between two games of this build: keys, tags, address proof ----------------------

namespace {

// The next datagram as it arrived, whatever it holds (tagged ones included).
Bytes receiveRaw(int fd, double seconds) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, (int)(seconds * 1000)) <= 0) return Bytes(0);
    uint8_t buf[4096];
    ssize_t got = recv(fd, buf, sizeof buf, 0);
    Bytes d(got > 0 ? (size_t)got : 0);
    if (got > 0) std::memcpy(d.b.data(), buf, (size_t)got);
    return d;
}

// The test's side of a keyed match: its own guard (the game's key exchange
// and tags, the other end of them), a socket on 127.0.0.1.
struct KeyedPeer {
    Peer peer;
    SessionGuard g = {};
    // this side joins the game's host: connect record and hello, the answer,
    // the keys; the proof goes with its first sealed datagram
    bool join() {
        guardReset(&g, 2);
        if (!guardNewShare(&g)) return false;
        Bytes c = connectBytes(0, kBuild, "joiner", 1, 1, 1);
        uint8_t hello[128];
        int h = guardHelloRecord(&g, hello, sizeof hello);
        c.b.insert(c.b.end(), hello, hello + h);
        peer.sendTo(GAME_PORT, c.b);
        if (pollUntilJoined() < 0) return false;
        sockaddr_in from;
        Bytes a = peer.receive(1, &from);
        if (a.b.size() <= 70) return false;
        connect(peer.fd, (sockaddr*)&from, sizeof from);
        uint8_t share[KEY_SHARE_BYTES], cookie[COOKIE_BYTES];
        return guardReadHello(a.b.data() + 70, (int)a.b.size() - 70, share, cookie) &&
               guardKeyJoining(&g, share, cookie, nowSeconds());
    }
    Bytes seal(const Bytes& payload) {
        Bytes out(4096);
        int n = guardSeal(&g, payload.b.data(), (int)payload.b.size(), out.b.data(), 4096, nowSeconds());
        out.b.resize((size_t)n);
        return out;
    }
    void sendRaw(const Bytes& d) { send(peer.fd, d.b.data(), d.b.size(), 0); }
    void sendSealed(const Bytes& payload) { sendRaw(seal(payload)); }
};

std::vector<uint8_t> sealWith(SessionGuard* g, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(4096);
    int n = guardSeal(g, payload.data(), (int)payload.size(), out.data(), 4096, nowSeconds());
    out.resize((size_t)(n > 0 ? n : 0));
    return out;
}

Bytes extraBytes(uint8_t type, const std::vector<uint8_t>& body) {
    Bytes d(4096);
    int n = encodeExtraRecord(type, body.data(), (int)body.size(), d.b.data(), 4096);
    d.b.resize((size_t)n);
    return d;
}

Bytes scoreBytes(uint32_t seq, int32_t kills) {
    Bytes d(64);
    d.b.resize((size_t)encodeScoreRecord(seq, kills, d.b.data(), 64));
    return d;
}

Bytes joined(const Bytes& a, const Bytes& b) {
    Bytes d(0);
    d.b = a.b;
    d.b.insert(d.b.end(), b.b.begin(), b.b.end());
    return d;
}

}  // namespace

// A stranger who cannot read the traffic but sends from the peer's address
// (the test sends from the peer's own socket): nothing it sends is read, not
// the Part's records, not this build's; the peer itself, with its key, moves
// only what the game lets a player move.
TEST_F(NetSession, AKeyedHostReadsOnlyTaggedDatagramsAndHoldsAKeyedPeerToTheRules) {
    currentLevel = 0;
    fragLimit = 7;
    startHosting(GAME_PORT);
    KeyedPeer kp;
    ASSERT_TRUE(kp.join());
    ASSERT_EQ(netActive, 1);
    ASSERT_EQ(sessionGuard.keyed, 1);
    EXPECT_EQ(sessionGuard.proven, 0);
    // the first sealed datagram carries the proof
    kp.sendSealed(keyBytes(0, 0));
    receiveState(gameSocket, 2);
    EXPECT_EQ(sessionGuard.proven, 1);
    EXPECT_EQ(recvKeys, 1);

    Bytes moveTo1 = updateBytes(1, 3);
    Bytes sealedMove = kp.seal(moveTo1);
    kp.sendRaw(sealedMove);
    receiveState(gameSocket, 2);
    ASSERT_FLOAT_EQ(players[2].x, 1);
    kp.sendSealed(updateBytes(-2, 3));
    receiveState(gameSocket, 2);
    ASSERT_FLOAT_EQ(players[2].x, -2);

    for (int i = 0; i < 80; i++) {
        kp.sendSealed(keyBytes(0, 0));
        receiveState(gameSocket, 2);
    }
    Bytes recentMove = kp.seal(updateBytes(-2, 3));
    kp.sendRaw(recentMove);
    receiveState(gameSocket, 2);
    std::string chatBefore = chatHistory[2];
    Bytes wrongTag = kp.seal(updateBytes(4, 3));
    wrongTag.b[wrongTag.b.size() - 20] ^= 0x10;  // a bit of the update record changed on the way
    Bytes forgedTag = joined(extraBytes(REC_TAG, std::vector<uint8_t>(TAG_BODY_BYTES, 0x11)), scoreBytes(1, 7));
    uint32_t counterNow = kp.g.sendCounter;
    kp.g.sendCounter = counterNow - 70;
    Bytes farBehind = kp.seal(updateBytes(5, 3));  // a good tag, but its counter is long past
    kp.g.sendCounter = counterNow;
    struct Attack {
        const char* name;
        Bytes datagram;
    } attacks[] = {
        {"untagged update", updateBytes(4, 3)},
        {"untagged key", keyBytes(0x7F, 3)},
        {"untagged chat", chatBytes("forged line")},
        {"untagged score", scoreBytes(1, 7)},
        {"untagged want", extraBytes(REC_GROUND_WANT, std::vector<uint8_t>(8, 0))},
        {"untagged proof", extraBytes(REC_PROOF, std::vector<uint8_t>(16, 0))},
        {"a wrong tag", wrongTag},
        {"a tag record that was never computed", forgedTag},
        {"a replayed tagged datagram", recentMove},
        {"a tagged datagram replayed long after", sealedMove},
        {"a counter far behind", farBehind},
    };
    uint32_t droppedBefore = sessionGuard.untagged + sessionGuard.badTags + sessionGuard.replays + sessionGuard.tooOld;
    int updsBefore = recvUpds, keysBefore = recvKeys;
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        kp.sendRaw(a.datagram);
        receiveState(gameSocket, 2);
        EXPECT_FLOAT_EQ(players[2].x, -2);
        EXPECT_EQ(players[2].keyUp, 0);
        EXPECT_EQ(players[1].kills, 0);
        EXPECT_EQ(std::string(chatHistory[2]), chatBefore);
        EXPECT_EQ(netActive, 1);
    }
    EXPECT_EQ(recvUpds, updsBefore);
    EXPECT_EQ(recvKeys, keysBefore);
    uint32_t droppedAfter = sessionGuard.untagged + sessionGuard.badTags + sessionGuard.replays + sessionGuard.tooOld;
    EXPECT_EQ(droppedAfter - droppedBefore, (uint32_t)(sizeof attacks / sizeof attacks[0]));
    EXPECT_GE(sessionGuard.replays, 1u);
    EXPECT_GE(sessionGuard.tooOld, 1u);

    // the peer itself, with its key: kills only as far as the deaths of its
    // fighter seen here, score numbers only within a window
    kp.sendSealed(scoreBytes(1, 7));
    receiveState(gameSocket, 2);
    EXPECT_EQ(players[1].kills, 0) << "no death of fighter 2 seen here";
    deathsSeen[2] = 1;
    kp.sendSealed(scoreBytes(2, 7));
    receiveState(gameSocket, 2);
    EXPECT_EQ(players[1].kills, 1);
    deathsSeen[2] = 3;
    kp.sendSealed(scoreBytes(2 + SCORE_WINDOW + 1, 3));
    receiveState(gameSocket, 2);
    EXPECT_EQ(players[1].kills, 1) << "a number far ahead";
    kp.sendSealed(scoreBytes(3, 3));
    receiveState(gameSocket, 2);
    EXPECT_EQ(players[1].kills, 3);
    // its update records dig under its fighter a few times a second at most
    int holes = 0;
    for (int i = 0; i < 20; i++) {
        float x = -5.5f + i * 0.55f;
        bool solid = !isFree(x, -1.9f);
        kp.sendSealed(updateBytes(x, -1.9f));
        receiveState(gameSocket, 2);
        holes += solid && isFree(x, -1.9f);
        sendState(gameSocket, 1);  // each hole goes to the peer as a paint record
    }
    EXPECT_EQ(holes, 4);

    // the statistics count this build's own bytes as traffic, not as loss
    recvUpds = recvMols = recvKeys = recvBytes = recvOwnBytes = 0;
    kp.sendSealed(keyBytes(0, 0));
    receiveState(gameSocket, 2);
    std::string before = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    onStatsTimer(0);
    std::string stats = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_NE(stats.find("with 0 bytes dropped"), std::string::npos) << stats;
}

// The joining side of a keyed match: impacts, paints and ground slices only
// with the host's tag; slices only for regions it asked for; impact numbers
// only within a window.
TEST_F(NetSession, AKeyedJoiningSideTakesImpactsPaintsAndSlicesOnlyFromTheHost) {
    currentLevel = 1;
    Peer host(GAME_PORT);
    ASSERT_GE(host.fd, 0);
    SessionGuard hg = {};
    bool keyedHost = false;
    std::thread hostThread([&] {
        sockaddr_in from;
        Bytes asked = host.receive(3, &from);
        if (asked.b.size() <= 70) return;
        guardReset(&hg, 1);
        uint8_t share[KEY_SHARE_BYTES];
        if (!guardReadHello(asked.b.data() + 70, (int)asked.b.size() - 70, share, nullptr)) return;
        if (!guardNewShare(&hg) || !guardKeyHost(&hg, share)) return;
        Bytes a = connectBytes(kChecksums[0], kBuild, "thehost", 0, 1, 0);
        uint8_t hello[128];
        int h = guardHelloRecord(&hg, hello, sizeof hello);
        a.b.insert(a.b.end(), hello, hello + h);
        sendto(host.fd, a.b.data(), a.b.size(), 0, (sockaddr*)&from, sizeof from);
        connect(host.fd, (sockaddr*)&from, sizeof from);
        keyedHost = true;
    });
    netSide = 2;
    int s = joinGame("127.0.0.1", GAME_PORT);
    hostThread.join();
    ASSERT_GE(s, 0);
    ASSERT_TRUE(keyedHost);
    gameSocket = s;
    EXPECT_EQ(sessionGuard.keyed, 1);
    // the proof went out at once, tagged, and the host's guard takes it
    Bytes proof = receiveRaw(host.fd, 1);
    ASSERT_GT(proof.b.size(), 2u);
    int at = guardOpen(&hg, proof.b.data(), (int)proof.b.size());
    ASSERT_GT(at, 0);
    guardTakeProof(&hg, nullptr, 0);
    uint8_t body[EXTRA_MAX_BODY];
    int used = 0;
    int n = decodeExtraRecord(proof.b.data() + at, (int)proof.b.size() - at, body, sizeof body, &used);
    ASSERT_EQ(proof.b[at + 1], REC_PROOF);
    guardTakeProof(&hg, body, n);
    EXPECT_EQ(hg.proven, 1);

    auto sealed = [&](const Bytes& payload) {
        Bytes out(4096);
        out.b.resize((size_t)guardSeal(&hg, payload.b.data(), (int)payload.b.size(), out.b.data(), 4096, nowSeconds()));
        return out;
    };
    auto impact = [&](uint32_t seq) {
        Bytes e = explosionBytes(1, 2, 3, 0, 0, 0, 0.1f, 0.9f);
        std::vector<uint8_t> b(4);
        for (int k = 0; k < 4; k++) b[k] = (uint8_t)(seq >> (8 * k));
        b.insert(b.end(), e.b.begin(), e.b.end());
        return extraBytes(REC_IMPACT, b);
    };
    placeFighter(1, -1, 2);
    placeFighter(2, 1, 2);
    players[2].health = 150;
    uint32_t groundBefore = groundChecksum(levelPixels[currentLevel]);
    std::vector<uint8_t> slice(6 + SLICE_BYTES, 0);
    for (int k = 0; k < 4; k++) slice[k] = (uint8_t)((uint32_t)kChecksums[0] >> (8 * k));
    slice[4] = 40;  // a region in the ground
    struct Attack {
        const char* name;
        Bytes datagram;
    } attacks[] = {
        {"untagged explosion record", explosionBytes(1, 2, 3, 0, 0, 0, 0.1f, 0.9f)},
        {"untagged impact", impact(1)},
        {"untagged paint", paintBytes(0, -1.8f, 3, 0, 0, 0, 0)},
        {"untagged slice", extraBytes(REC_GROUND_PIXELS, slice)},
        {"tagged slice never asked for", sealed(extraBytes(REC_GROUND_PIXELS, slice))},
        {"tagged impact far ahead", sealed(impact(IMPACT_WINDOW + 5))},
        {"tagged explosion record (a host of this build numbers its impacts)",
         sealed(explosionBytes(1, 2, 3, 0, 0, 0, 0.1f, 0.9f))},
    };
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        send(host.fd, a.datagram.b.data(), a.datagram.b.size(), 0);
        receiveState(gameSocket, 1);
        EXPECT_FLOAT_EQ(players[2].health, 150);
        EXPECT_EQ(groundChecksum(levelPixels[currentLevel]), groundBefore);
        ASSERT_EQ(netActive, 1);
    }
    // the host's own: the numbered impact strikes once
    Bytes real = sealed(impact(1));
    send(host.fd, real.b.data(), real.b.size(), 0);
    receiveState(gameSocket, 1);
    EXPECT_LT(players[2].health, 150);
    float after = players[2].health;
    send(host.fd, sealed(impact(1)).b.data(), real.b.size(), 0);
    receiveState(gameSocket, 1);
    EXPECT_FLOAT_EQ(players[2].health, after);
}

// A connect record with a forged source, then a stream of small datagrams
// from that address, which never reads: the host sends it at most three times
// what it sent, no slices, and goes back to waiting after the silence time.
TEST_F(NetSession, AForgedConnectGetsAtMostThreeTimesItsBytesAndTheHostWaitsAgain) {
    for (bool withHello : {false, true}) {
        SCOPED_TRACE(withHello ? "connect record of this build" : "connect record of the first records");
        currentLevel = 0;
        startHosting(GAME_PORT);
        ASSERT_EQ(hosting, 1);
        // the victim's address: bound on another loopback address, never read
        int victim = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in va = loopback(0);
        va.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2
        ASSERT_EQ(bind(victim, (sockaddr*)&va, sizeof va), 0);
        Bytes c = connectBytes(0, kBuild, "victim", 1, 0, 0);
        if (withHello) {
            SessionGuard fake;
            guardReset(&fake, 2);
            guardNewShare(&fake);
            uint8_t hello[128];
            int h = guardHelloRecord(&fake, hello, sizeof hello);
            c.b.insert(c.b.end(), hello, hello + h);
        }
        sockaddr_in host = loopback(GAME_PORT);
        sendto(victim, c.b.data(), c.b.size(), 0, (sockaddr*)&host, sizeof host);
        uint64_t attackerBytes = c.b.size();
        ASSERT_GE(pollUntilJoined(), 0);
        int64_t sentBefore = bytesSent;
        uint64_t answerBytes = sessionGuard.bytesOut;
        EXPECT_EQ(receiveRaw(victim, 0.5).b.size(), answerBytes);
        // want records and key records from the forged address, for 8 s of game
        // a want for every slice of region 40 of the host's level (with slice sums that differ)
        std::vector<uint8_t> wantBody = {0xE9, 0x03, 0, 0, 1, 40, 0xFF};  // level checksum 1001
        wantBody.resize(wantBody.size() + 4 * SLICES_PER_REGION, 0);
        wantBody.push_back(0);  // no groups
        wantBody.push_back(0);  // no group sums
        Bytes want = extraBytes(REC_GROUND_WANT, wantBody);
        for (int i = 0; i < 400 && netActive; i++) {
            if (i % 10 == 0) {
                const Bytes& d = i % 20 ? want : keyBytes(0, 0);
                sendto(victim, d.b.data(), d.b.size(), 0, (sockaddr*)&host, sizeof host);
                attackerBytes += d.b.size();
            }
            if (i % 3 == 0) paintDisc(-5 + (i % 100) * 0.1f, -1.9f, 0.3f, 0, 0, 0, 0);
            advanceClock(0.02);
            sendState(gameSocket, 1);
            receiveState(gameSocket, 2);
        }
        uint64_t hostBytes = sessionGuard.bytesOut;
        // everything the game sent went to that address: the answer and the game's own sends
        EXPECT_EQ(hostBytes, (uint64_t)(bytesSent - sentBefore) + answerBytes);
        double ratio = (double)hostBytes / (double)attackerBytes;
        std::printf("forged connect%s: %llu bytes from the forged address, %llu sent to it (%.2f times), "
                    "%llu held back\n",
                    withHello ? " with hello" : "", (unsigned long long)attackerBytes, (unsigned long long)hostBytes,
                    ratio, (unsigned long long)sessionGuard.bytesHeldBack);
        EXPECT_LE(ratio, 3.0);
        EXPECT_EQ(groundSync.slicesSent, 0u);
        EXPECT_GT(sessionGuard.bytesHeldBack, 0u);
        // then silence from it (or junk only): after the silence time the host waits again
        for (int i = 0; i < 12 && netActive; i++) {
            advanceClock(1);
            sendto(victim, "junk", 4, 0, (sockaddr*)&host, sizeof host);
            receiveState(gameSocket, 2);
        }
        EXPECT_EQ(netActive, 0);
        EXPECT_EQ(hosting, 1);
        EXPECT_GE(hostSocket, 0);
        close(victim);
        stopHosting();
    }
}

// A peer of the first records only: every datagram to it is one of them,
// within the 256 bytes it reads, however many impacts go unanswered.
// Between two games of this build a key record goes out only when its keys or
// its token differ from the last key or update record sent (the update record
// carries both and follows within one send step); a peer of the first records
// gets every one. The token coming back in an update record gives the delay.
TEST_F(NetSession, AKeyedSideSendsAKeyRecordOnlyWhenItSaysSomethingNew) {
    // 40 send steps: a key record due at the even ones; the held keys change at
    // steps 12 and 28, the host's token arrives before step 20
    const int changes[] = {0, 12, 20, 28};
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "first records");
        Peer peer;
        connectGameTo(peer, 2);
        SessionGuard host;
        if (keyed) {
            guardReset(&host, 1);
            guardReset(&sessionGuard, 2);
            ASSERT_TRUE(guardNewShare(&host));
            ASSERT_TRUE(guardNewShare(&sessionGuard));
            uint8_t hostShare[KEY_SHARE_BYTES], joinShare[KEY_SHARE_BYTES];
            std::memcpy(hostShare, host.ownPublic, sizeof hostShare);
            std::memcpy(joinShare, sessionGuard.ownPublic, sizeof joinShare);
            ASSERT_TRUE(guardKeyHost(&host, joinShare));
            ASSERT_TRUE(guardKeyJoining(&sessionGuard, hostShare, host.cookie, nowSeconds() - 2));
        }
        int keyRecords = 0, updates = 0, repeatsAlone = 0;
        for (int step = 0; step < 40; step++) {
            players[2].keyLeft = step >= 12 && step < 28 ? 1 : 0;
            if (step == 20) {
                std::vector<uint8_t> k = keyed ? sealWith(&host, keyBytes(0, 33).b) : keyBytes(0, 33).b;
                send(peer.fd, k.data(), k.size(), 0);
                receiveState(gameSocket, 1);
                ASSERT_EQ(pingToken, 33);
            }
            advanceClock(0.02);
            sendState(gameSocket, 2);
            Bytes d = receiveRaw(peer.fd, 0.01);
            int at = keyed && !d.b.empty() ? guardOpen(&host, d.b.data(), (int)d.b.size()) : 0;
            ASSERT_GE(at, 0);
            size_t size = d.b.size(), payload = size - (size_t)at;
            bool key = payload >= 5 && d.b[size - 5] == 0x42 && d.b[size - 4] == 1;
            bool changed = std::find(std::begin(changes), std::end(changes), step) != std::end(changes);
            if (step % 2 == 0 && changed) {
                EXPECT_TRUE(key) << "step " << step;
            }
            if (key) {
                keyRecords++;
                EXPECT_EQ(d.b[size - 3], heldKeyBits(2));
                EXPECT_EQ((int8_t)d.b[size - 2], pingToken);
                repeatsAlone += !changed && payload == 5;
            }
            updates += payload >= 112 && d.b[size - 112] == 0x42 && d.b[size - 111] == 2;
        }
        EXPECT_EQ(updates, 20);
        if (keyed) {
            EXPECT_EQ(repeatsAlone, 0);
            EXPECT_LE(keyRecords, 10) << "repeats go only with this build's own records";
        } else {
            EXPECT_EQ(keyRecords, 20);
        }
        endNetworkGame();
    }

    // a keyed host takes the delay from its token coming back in an update record
    Peer peer;
    connectGameTo(peer, 1);
    SessionGuard join;
    guardReset(&join, 2);
    guardReset(&sessionGuard, 1);
    ASSERT_TRUE(guardNewShare(&join));
    ASSERT_TRUE(guardNewShare(&sessionGuard));
    uint8_t hostShare[KEY_SHARE_BYTES], joinShare[KEY_SHARE_BYTES];
    std::memcpy(hostShare, sessionGuard.ownPublic, sizeof hostShare);
    std::memcpy(joinShare, join.ownPublic, sizeof joinShare);
    ASSERT_TRUE(guardKeyHost(&sessionGuard, joinShare));
    ASSERT_TRUE(guardKeyJoining(&join, hostShare, sessionGuard.cookie, nowSeconds() - 2));
    sessionGuard.proven = 1;
    Bytes echo = updateBytes(1, 3);
    echo.b[109] = 0;  // token 0 comes back: the limit of 2 s
    Bytes sealed(0);
    sealed.b = sealWith(&join, echo.b);
    send(peer.fd, sealed.b.data(), sealed.b.size(), 0);
    receiveState(gameSocket, 2);
    EXPECT_FLOAT_EQ(lagHistory[LAG_HISTORY_SIZE - 1], 2);
    EXPECT_EQ(lagTicks, 100);
    endNetworkGame();
}

TEST_F(NetSession, APeerOfTheFirstRecordsGetsOnlyThemWithin256Bytes) {
    Peer peer;
    connectGameTo(peer, 1);
    placeFighter(1, -1, 2);
    size_t largest = 0;
    int datagrams = 0, explosions = 0, ours = 0;
    for (int i = 0; i < 400; i++) {
        if (i % 20 == 0) sendExplosion(1, 4);
        if (i % 2 == 0) paintDisc(-5 + (i % 100) * 0.1f, -1.9f, 0.3f, 0, 0, 0, 0);
        advanceClock(0.02);
        sendState(gameSocket, 1);
        for (;;) {
            Bytes d = receiveRaw(peer.fd, 0.001);
            if (d.b.empty()) break;
            datagrams++;
            largest = std::max(largest, d.b.size());
            explosions += d.b.size() == 32 && d.b[1] == 6;
            ours += d.b.size() >= 2 && d.b[0] == 0x42 && isExtraType(d.b[1]);
        }
    }
    EXPECT_GT(datagrams, 300);
    EXPECT_LE(largest, 256u);
    EXPECT_EQ(explosions, 20);
    EXPECT_EQ(ours, 0);
}

// Small things the two screens must agree on, each as the peer sends it.
TEST_F(NetSession, TheRemoteFighterIsTakenAsItsMachineHasIt) {
    Peer peer;
    connectGameTo(peer, 2);
    uncappedPower = 0;
    // a beam head past the side of the level stays where it is
    Bytes u = updateBytes(5, 3, 200);
    u.f32(84, 8.5f);
    send(peer.fd, u.b.data(), 112, 0);
    receiveState(gameSocket, 1);
    EXPECT_FLOAT_EQ(players[1].beamX, 8.5f);
    // a power above this machine's ceiling (the peer plays with --sexy)
    EXPECT_FLOAT_EQ(players[1].power, 200);
    // the Spirit bomb on a fighter stops its sideways knock, as on the host
    placeFighter(1, -1, 2);
    placeFighter(2, 1, 2);
    players[2].knockVX = 0.5f;
    send(peer.fd, explosionBytes(1, 2, 1, 1, 2, 1, 0, 0).b.data(), 32, 0);
    receiveState(gameSocket, 1);
    EXPECT_FLOAT_EQ(players[2].knockVX, 0);
    EXPECT_EQ(players[2].state, 66);
}

TEST_F(NetSession, HostingOnATakenPortShowsANoticeAndStaysInTheMenu) {
    Peer squatter(GAME_PORT);
    ASSERT_GE(squatter.fd, 0);
    menuStartServer();
    EXPECT_EQ(hosting, 0);
    EXPECT_EQ(hostSocket, -1);
    EXPECT_STREQ(noticeText, "port 10100 is in use");
    EXPECT_EQ(noticeValue, 1);
}

// The joining side's socket is connected to the host before it waits: an
// answer from any other address is never read, the host's is.
TEST_F(NetSession, TheJoiningSideReadsOnlyTheHostsAnswer) {
    currentLevel = 1;
    Peer host(GAME_PORT), stranger;
    ASSERT_GE(host.fd, 0);
    std::thread hostThread([&] {
        sockaddr_in from;
        Bytes asked = host.receive(3, &from);
        if (asked.b.empty()) return;
        Bytes forged = connectBytes(kChecksums[1], kBuild, "stranger", 1, 0, 0);
        sendto(stranger.fd, forged.b.data(), forged.b.size(), 0, (sockaddr*)&from, sizeof from);
        usleep(50000);
        Bytes a = connectBytes(kChecksums[0], kBuild, "thehost", 0, 1, 0);
        sendto(host.fd, a.b.data(), a.b.size(), 0, (sockaddr*)&from, sizeof from);
    });
    netSide = 2;
    int s = joinGame("127.0.0.1", GAME_PORT);
    hostThread.join();
    ASSERT_GE(s, 0);
    gameSocket = s;
    EXPECT_EQ(currentLevel, 0);
    EXPECT_STREQ(players[1].name, "thehost");
}

namespace {

// Keys the game's own guard (as `side`) and `other` as the two ends of a keyed
// match, the proof window over.
void keyWith(SessionGuard* other, int side) {
    SessionGuard* host = side == 1 ? &sessionGuard : other;
    SessionGuard* join = side == 1 ? other : &sessionGuard;
    guardReset(host, 1);
    guardReset(join, 2);
    guardNewShare(host);
    guardNewShare(join);
    uint8_t hostShare[KEY_SHARE_BYTES], joinShare[KEY_SHARE_BYTES];
    std::memcpy(hostShare, host->ownPublic, sizeof hostShare);
    std::memcpy(joinShare, join->ownPublic, sizeof joinShare);
    guardKeyHost(host, joinShare);
    guardKeyJoining(join, hostShare, host->cookie, nowSeconds() - 2);
    host->proven = 1;
}

// The paint record inside a payload (after this build's records), or an empty one.
Bytes paintIn(const Bytes& d, size_t from) {
    for (size_t i = from; i + 24 <= d.b.size(); i++) {
        if (d.b[i] == 0x42 && d.b[i + 1] == 3 && d.b[i + 20] == 5) {
            Bytes p(24);
            std::copy(d.b.begin() + (long)i, d.b.begin() + (long)i + 24, p.b.begin());
            return p;
        }
    }
    return Bytes(0);
}

}  // namespace

// Debris of brown or red ground (red above 100, green and blue below) is sent
// with alpha 255 and builds ground on the host; a receiver of the first records
// takes such a paint for a blood stain and only colours. A keyed host says in
// byte 2 how the alpha reads, and a keyed joining side builds exactly as the
// host did; with a peer of the first records both sides behave as before.
TEST_F(NetSession, AKeyedHostSaysHowItsPaintsAlphaReadsAndTheJoiningSideBuildsAsItDid) {
    struct Case {
        const char* name;
        int red, green, blue, alpha;
        int byte2Keyed;
    } cases[] = {
        {"debris of brown ground", 120, 90, 60, 255, PAINT_ALPHA_EXACT},
        {"debris of red ground", 180, 20, 20, 255, PAINT_ALPHA_EXACT},
        {"a blood stain", 150, 0, 0, -1, PAINT_ALPHA_KEPT},
        {"a dig", 0, 0, 0, 0, PAINT_ALPHA_EXACT},
    };
    for (bool keyed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keyed ? ", keyed" : ", first records"));
            // the host sends it
            {
                Peer peer;
                connectGameTo(peer, 1);
                SessionGuard join = {};
                if (keyed) keyWith(&join, 1);
                paintDisc(2, 1, 0.3f, c.red, c.green, c.blue, c.alpha);
                advanceClock(0.02);
                sendState(gameSocket, 1);
                Bytes d = receiveRaw(peer.fd, 1);
                int at = keyed ? guardOpen(&join, d.b.data(), (int)d.b.size()) : 0;
                ASSERT_GE(at, 0);
                Bytes p = paintIn(d, (size_t)at);
                ASSERT_EQ(p.b.size(), 24u);
                EXPECT_EQ(p.b[2], keyed ? c.byte2Keyed : 0);
                EXPECT_EQ(p.b[19], (uint8_t)c.alpha);
                endNetworkGame();
            }
            // the joining side paints it into the air at (2, 1)
            {
                resetLevels();
                Peer peer;
                connectGameTo(peer, 2);
                SessionGuard host = {};
                if (keyed) keyWith(&host, 2);
                ASSERT_TRUE(isFree(2, 1));
                Bytes paint = paintBytes(2, 1, 0.3f, c.red, c.green, c.blue, (uint8_t)c.alpha);
                paint.u8(2, keyed ? c.byte2Keyed : 0);
                std::vector<uint8_t> d = keyed ? sealWith(&host, paint.b) : paint.b;
                send(peer.fd, d.data(), d.size(), 0);
                receiveState(gameSocket, 1);
                EXPECT_EQ(recvMols, 1);
                bool builds = c.alpha > 0;
                bool guessedStain = c.red > 100 && c.green < 100 && c.blue < 100;
                EXPECT_EQ(!isFree(2, 1), keyed ? builds : builds && !guessedStain);
                endNetworkGame();
            }
        }
    }
    // byte 2 from a peer that has no key is not taken: the guess holds
    resetLevels();
    Peer peer;
    connectGameTo(peer, 2);
    Bytes paint = paintBytes(2, 1, 0.3f, 120, 90, 60, 255);
    paint.u8(2, PAINT_ALPHA_EXACT);
    send(peer.fd, paint.b.data(), 24, 0);
    receiveState(gameSocket, 1);
    EXPECT_EQ(recvMols, 1);
    EXPECT_TRUE(isFree(2, 1));
}

// The host owns the ground: the hole it digs under the joining side's fighter
// (a record that puts it inside the host's ground) goes to the joining side as
// a paint record, so the two grounds keep it alike.
TEST_F(NetSession, TheHostsHoleUnderTheRemoteFighterTravelsAsAPaint) {
    Peer peer;
    connectGameTo(peer, 1);
    ASSERT_FALSE(isFree(2, -1.8f));
    send(peer.fd, updateBytes(2, -1.8f).b.data(), 112, 0);
    receiveState(gameSocket, 2);
    EXPECT_TRUE(isFree(2, -1.8f));
    ASSERT_EQ(paintPending, 1);
    advanceClock(0.02);
    sendState(gameSocket, 1);
    Bytes paint = peer.receive(1);
    ASSERT_EQ(paint.b.size(), 24u);
    EXPECT_EQ(paint.b[1], 3);
    EXPECT_FLOAT_EQ(paint.readF32(4), 2);
    EXPECT_FLOAT_EQ(paint.readF32(8), -1.8f);
    EXPECT_FLOAT_EQ(paint.readF32(12), 0.5f);
    EXPECT_EQ(paint.b[19], 0);
    // with a paint already waiting for the send, no hole is dug now: the next
    // record that finds the fighter inside the ground digs it (and sends it)
    paintDisc(-3, -1.8f, 0.3f, 0, 0, 0, 0);
    send(peer.fd, updateBytes(-1, -1.8f).b.data(), 112, 0);
    receiveState(gameSocket, 2);
    EXPECT_FALSE(isFree(-1, -1.8f));
    advanceClock(0.02);
    sendState(gameSocket, 1);
    while (!peer.receive(0.05).b.empty()) {
    }
    send(peer.fd, updateBytes(-1, -1.8f).b.data(), 112, 0);
    receiveState(gameSocket, 2);
    EXPECT_TRUE(isFree(-1, -1.8f));
    EXPECT_EQ(paintPending, 1);
}

// A keyed host sends a new ping token at most every 0.2 s (each one costs a
// key record both ways); a peer that echoes every token at once still gets a
// new one with every echo from a host of the first records. Keyed, echoes of
// a token already back measure nothing.
TEST_F(NetSession, AKeyedHostMeasuresTheDelayAtMostFiveTimesASecond) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "first records");
        Peer peer;
        connectGameTo(peer, 1);
        SessionGuard join = {};
        if (keyed) keyWith(&join, 1);
        int tokens = 0, measured = 0;
        int lastToken = 1000;
        for (int step = 0; step < 50; step++) {  // one second of sends
            advanceClock(0.02);
            sendState(gameSocket, 1);
            Bytes d = receiveRaw(peer.fd, 0.05);
            if (d.b.empty()) continue;  // keyed: a key record with nothing new stays home
            int at = keyed ? guardOpen(&join, d.b.data(), (int)d.b.size()) : 0;
            ASSERT_GE(at, 0);
            size_t size = d.b.size();
            int token = size >= 5 && d.b[size - 5] == 0x42 && d.b[size - 4] == 1 ? (int8_t)d.b[size - 2]
                                                                                    : (int8_t)d.b[size - 3];
            if (token != lastToken) tokens++;
            lastToken = token;
            // the peer echoes it at once, twice
            for (int echo = 0; echo < 2; echo++) {
                Bytes k = keyBytes(0, token);
                std::vector<uint8_t> e = keyed ? sealWith(&join, k.b) : k.b;
                send(peer.fd, e.data(), e.size(), 0);
                float before = lagHistory[LAG_HISTORY_SIZE - 2];
                float newest = lagHistory[LAG_HISTORY_SIZE - 1];
                receiveState(gameSocket, 2);
                measured += lagHistory[LAG_HISTORY_SIZE - 2] != before || lagHistory[LAG_HISTORY_SIZE - 1] != newest;
            }
        }
        if (keyed) {
            EXPECT_LE(tokens, 6);
            EXPECT_GE(tokens, 4);
            EXPECT_LE(measured, 6);
        } else {
            EXPECT_GE(tokens, 15);
        }
        endNetworkGame();
    }
}
