// tov-master under abuse from some addresses while others use it honestly.
// Loopback addresses stand for machines: 127.0.0.3 is the honest one, the
// others attack. Every attack is bounded and ends by itself.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/master/test_sockets.h"

namespace {

const int kListPort = 24676, kChatPort = 24678;
const char* const HONEST = "127.0.0.3";

double clockSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void roomForDescriptors(rlim_t wanted) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max < wanted ? limit.rlim_max : wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string entryName(const std::string& list, int i) {
    const char* e = list.data() + 4 + 80 * i;
    return std::string(e + 12, strnlen(e + 12, 40));
}
std::string entryAddress(const std::string& list, int i) {
    const char* e = list.data() + 4 + 80 * i;
    return std::string(e + 52, strnlen(e + 52, 28));
}
bool entryUsed(const std::string& list, int i) { return list[4 + 80 * i] && list[5 + 80 * i]; }

std::string listFrom(const char* source, double seconds) {
    int fd = tcpConnectFrom(source, kListPort);
    if (fd < 0) return "";
    tcpSend(fd, "GetMyList");
    std::string list = tcpRead(fd, seconds, [](const std::string& t) { return t.size() >= MASTER_LIST_BYTES; });
    close(fd);
    return list;
}

// A chat member on the honest machine that reads as the game does: at most
// 256 bytes every 50 ms (a slow game's frames), in a thread of its own.
class SlowReader {
public:
    // It says "name: here" every second, so the idle limit does not take it.
    explicit SlowReader(const std::string& name) {
        fd = tcpConnectFrom(HONEST, kChatPort);
        tcpSend(fd, name + "\n");
        thread = std::thread([this] {
            double lastSaid = clockSeconds();
            while (!stop) {
                if (clockSeconds() - lastSaid > 1) {
                    tcpSend(fd, "here\n");
                    lastSaid = clockSeconds();
                }
                char buffer[256];
                ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0) {
                    closed = true;
                    break;
                }
                if (n > 0) {
                    std::lock_guard<std::mutex> hold(lock);
                    text.append(buffer, (size_t)n);
                }
                usleep(50000);
            }
        });
    }
    ~SlowReader() {
        stop = true;
        thread.join();
        close(fd);
    }
    bool sees(const std::string& line, double seconds) {
        return waitFor(
            [&] {
                std::lock_guard<std::mutex> hold(lock);
                return text.find(line) != std::string::npos;
            },
            seconds);
    }
    size_t count(const std::string& piece) {
        std::lock_guard<std::mutex> hold(lock);
        size_t n = 0;
        for (size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at++) n++;
        return n;
    }
    int fd = -1;
    std::atomic<bool> closed{false};

private:
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::string text;
    std::thread thread;
};

MasterConfig abuseConfig() {
    MasterConfig config = testMasterConfig(kListPort, kChatPort);
    config.handshakeTimeout = 1;        // the request time
    config.chatIdleTimeout = 2.5;
    config.stalledOutputTimeout = 2;
    config.maxClients = 4000;
    return config;
}

}  // namespace

TEST(MasterServer, HoldsAgainstCrowdsKeepAlivesSlowRequestsFloodsAndGameSpam) {
    roomForDescriptors(8192);
    MasterConfig config = abuseConfig();
    config.log = std::fopen("/dev/null", "w");
    {
        MasterThread server(config);
        ASSERT_TRUE(server.started);

        // The honest machine: a listed game (with its keep-alives) and two chat members.
        int game = tcpConnectFrom(HONEST, kListPort);
        ASSERT_GE(game, 0);
        tcpSend(game, registrationRecord(3928, 7, "honest game"));
        ASSERT_TRUE(waitFor([] { return masterStats().registrations == 1; }, 2));
        SlowReader ann("ann");
        ASSERT_TRUE(ann.sees("#ann entered the room\n", 2));
        int bob = tcpConnectFrom(HONEST, kChatPort);
        tcpSend(bob, "bob\n");
        ASSERT_TRUE(ann.sees("#bob entered the room\n", 2));
        std::atomic<bool> attacking{true};
        std::thread keepAlive([&] {
            while (attacking) {
                tcpSend(game, "CYA");
                usleep(200000);
            }
        });

        // 2,000 connections from one address, each sending a name.
        std::vector<int> crowd;
        long long refusedBefore = masterStats().refused;
        for (int i = 0; i < 2000; i++) {
            int fd = tcpConnectFrom("127.0.0.2", kChatPort, false);
            if (fd >= 0) crowd.push_back(fd);
        }
        usleep(300000);
        for (size_t i = 0; i < crowd.size(); i++) {
            std::string name = "crowd" + std::to_string(i) + "\n";
            send(crowd[i], name.data(), name.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        EXPECT_TRUE(waitFor([&] { return masterStats().refused - refusedBefore >= 1900; }, 5))
            << masterStats().refused - refusedBefore;
        // The honest game, ann and bob, and at most 32 of the crowd.
        EXPECT_LE(masterStats().connections, 3 + 32);
        tcpSend(bob, "what a crowd\n");
        EXPECT_TRUE(ann.sees("bob: what a crowd\n", 1));

        // Chat members that send line feeds only, and requests sent a byte at a time.
        std::vector<int> idlers;
        for (int i = 0; i < 3; i++) {
            int fd = tcpConnectFrom("127.0.0.4", kChatPort);
            tcpSend(fd, "idler" + std::to_string(i) + "\n");
            idlers.push_back(fd);
        }
        int slowAsk = tcpConnectFrom("127.0.0.5", kListPort);
        int slowGame = tcpConnectFrom("127.0.0.5", kListPort);
        int lingering = tcpConnectFrom("127.0.0.5", kListPort);
        tcpSend(lingering, "GetMyList");
        std::string slowRecord = registrationRecord(3928, 1, "slow");
        std::thread trickle([&] {
            for (int step = 0; step < 12 && attacking; step++) {
                for (int fd : idlers) tcpSend(fd, "\n");
                tcpSend(slowAsk, std::string(1, "GetMyList"[step % 9]));
                tcpSend(slowGame, std::string(1, slowRecord[step]));
                tcpSend(lingering, "x");
                usleep(300000);
            }
        });

        // A chat flood from a dozen connections of one address: 240-byte
        // lines as fast as they go, for 3 s.
        std::vector<int> flooders;
        for (int i = 0; i < 12; i++) {
            int fd = tcpConnectFrom("127.0.0.6", kChatPort);
            tcpSend(fd, "flood" + std::to_string(i) + "\n");
            flooders.push_back(fd);
        }
        std::thread flood([&] {
            std::string line(239, 'f');
            line += '\n';
            double end = clockSeconds() + 3;
            while (clockSeconds() < end) {
                for (int fd : flooders) send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                usleep(2000);
            }
        });

        // Five addresses with four games each.
        std::vector<int> spam;
        for (int a = 1; a <= 5; a++) {
            std::string source = "127.0.1." + std::to_string(a);
            for (int g = 0; g < 4; g++) {
                int fd = tcpConnectFrom(source.c_str(), kListPort);
                tcpSend(fd, registrationRecord(3928, g, "spam" + std::to_string(a) + "." + std::to_string(g)));
                spam.push_back(fd);
            }
        }
        ASSERT_TRUE(waitFor([] { return masterStats().registrations == 21; }, 3)) << masterStats().registrations;

        // While the flood goes on, bob talks and ann hears him.
        for (int i = 0; i < 5; i++) {
            tcpSend(bob, "still here " + std::to_string(i) + "\n");
            EXPECT_TRUE(ann.sees("bob: still here " + std::to_string(i) + "\n", 1.5)) << i;
            usleep(300000);
        }
        flood.join();
        trickle.join();

        // The line-feed senders and the slow requests are gone, the flooders
        // were held back or dropped, the readers were not.
        for (int fd : idlers) EXPECT_TRUE(tcpClosedByPeer(fd, 1)) << "a line-feed sender kept its slot";
        for (int fd : {slowAsk, slowGame, lingering}) EXPECT_TRUE(tcpClosedByPeer(fd, 1)) << "a slow request stayed";
        EXPECT_FALSE(ann.closed.load()) << "a reader was dropped";
        for (int fd : flooders) EXPECT_TRUE(tcpClosedByPeer(fd, 1)) << "a flooder stayed";
        // What reached the reader of the flood: no more than the room's
        // budget for the flood's 3 s (its burst and 3 s of its rate).
        size_t floodLines = ann.count(": " + std::string(40, 'f'));
        EXPECT_LE(floodLines * 250, (size_t)(config.roomBurst + 3 * config.roomBytesPerSecond)) << floodLines;

        // Afterwards: a list within 1 s for the honest machine, with its game
        // in it and at most 2 games of each other address while others wait.
        double asked = clockSeconds();
        std::string list = listFrom(HONEST, 1);
        EXPECT_LT(clockSeconds() - asked, 1.0);
        ASSERT_EQ(list.size(), (size_t)MASTER_LIST_BYTES);
        bool honestListed = false;
        int rows = 0, perAddress[6] = {};
        for (int i = 0; i < MASTER_LIST_ENTRIES; i++) {
            if (!entryUsed(list, i)) continue;
            rows++;
            honestListed |= entryName(list, i) == "honest game" && entryAddress(list, i) == HONEST;
            std::string address = entryAddress(list, i);
            if (address.rfind("127.0.1.", 0) == 0) perAddress[address[8] - '0']++;
        }
        EXPECT_TRUE(honestListed);
        EXPECT_EQ(rows, MASTER_LIST_ENTRIES);  // the spare rows are filled again
        for (int a = 1; a <= 5; a++) EXPECT_GE(perAddress[a], 2);

        // And the room still carries the honest machine's lines at once.
        tcpSend(bob, "after the storm\n");
        EXPECT_TRUE(ann.sees("bob: after the storm\n", 1));

        attacking = false;
        keepAlive.join();
        for (int fd : crowd) close(fd);
        for (int fd : idlers) close(fd);
        for (int fd : flooders) close(fd);
        for (int fd : spam) close(fd);
        for (int fd : {slowAsk, slowGame, lingering, bob, game}) close(fd);
    }
    std::fclose(config.log);
}

// Which games the list shows: newest first, at most two of an address while
// games of other addresses wait, the rest filled in afterwards.
TEST(MasterServer, ListShowsFewGamesPerAddressWhileOthersWait) {
    MasterConfig config = abuseConfig();
    MasterThread server(config);
    ASSERT_TRUE(server.started);
    struct Game { const char* source; const char* name; };
    const Game games[] = {{"127.0.0.3", "oldest"}, {"127.0.2.1", "a1"}, {"127.0.2.1", "a2"}, {"127.0.2.1", "a3"},
                          {"127.0.2.2", "b1"},     {"127.0.2.1", "a4"}};
    std::vector<int> fds;
    for (const Game& g : games) {
        fds.push_back(tcpConnectFrom(g.source, kListPort));
        tcpSend(fds.back(), registrationRecord(3928, 1, g.name));
        size_t count = fds.size();
        ASSERT_TRUE(waitFor([&] { return masterStats().registrations == (int)count; }, 2));
    }
    // Five rows: all of them, newest first (no other address waits for a row).
    std::string list = listFrom(HONEST, 1);
    ASSERT_EQ(list.size(), (size_t)MASTER_LIST_BYTES);
    const char* expected[] = {"a4", "b1", "a3", "a2", "a1", "oldest"};
    for (int i = 0; i < 6; i++) EXPECT_EQ(entryName(list, i), expected[i]) << i;
    // Twenty rows wanted by 21 games: newest first alone would drop the
    // oldest game; with two rows an address until the others are in, a1
    // (the third of its address) makes way for it.
    for (int a = 3; a <= 9; a++)
        for (int g = 0; g < 2; g++) {
            std::string source = "127.0.3." + std::to_string(a);
            fds.push_back(tcpConnectFrom(source.c_str(), kListPort));
            tcpSend(fds.back(), registrationRecord(3928, 1, "c" + std::to_string(a) + "." + std::to_string(g)));
        }
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 20; }, 2));
    fds.push_back(tcpConnectFrom("127.0.3.10", kListPort));
    tcpSend(fds.back(), registrationRecord(3928, 1, "newest"));
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 21; }, 2));
    list = listFrom(HONEST, 1);
    std::vector<std::string> names;
    for (int i = 0; i < MASTER_LIST_ENTRIES; i++) names.push_back(entryName(list, i));
    EXPECT_EQ(names.front(), "newest");
    EXPECT_NE(std::find(names.begin(), names.end(), "oldest"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "a2"), names.end());  // a spare row refilled
    EXPECT_EQ(std::find(names.begin(), names.end(), "a1"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "a4"), names.end());
    for (int fd : fds) close(fd);
}

// The chat port's words: names the room would strip to nothing and silence
// make guests; two lines in one send stay two; wrapped lines never start a
// continuation with a colour mark; a refused game is told why.
TEST(MasterServer, GuestsLineFramingWrapGuardAndRefusals) {
    MasterConfig config = abuseConfig();
    config.chatIdleTimeout = 60;
    config.maxRegistrationsPerAddress = 1;
    MasterThread server(config);
    ASSERT_TRUE(server.started);
    SlowReader ann("ann");
    ASSERT_TRUE(ann.sees("#ann entered the room\n", 2));

    struct NameCase { const char* sent; const char* joined; };
    const NameCase names[] = {{"#\n", "#guest1 entered"}, {">> \n", "#guest2 entered"},
                              {"   ", "#guest3 entered"}, {"", "#guest4 entered"},  // silence: after the request time
                              {"#>Yune\n", "#Yune entered"}};
    std::vector<int> fds;
    for (const NameCase& c : names) {
        int fd = tcpConnectFrom(HONEST, kChatPort);
        if (c.sent[0]) tcpSend(fd, c.sent);
        EXPECT_TRUE(ann.sees(c.joined, 3)) << c.joined;
        fds.push_back(fd);
    }

    int kira = tcpConnectFrom(HONEST, kChatPort);
    tcpSend(kira, "Kira\nhi\n/players\n");  // three lines in one send
    EXPECT_TRUE(ann.sees("Kira: hi\n", 2));
    std::string answer = tcpRead(kira, 2, [](const std::string& t) { return t.find(" in the room:\n") != std::string::npos; });
    EXPECT_NE(answer.find(">7 in the room:\n"), std::string::npos) << answer;

    // "Kira: " and 39 characters: the 46th character, a "#", would begin the
    // game's second line; a blank goes before it.
    std::string text = std::string(39, 'k') + "#red?";
    tcpSend(kira, text + "\n");
    EXPECT_TRUE(ann.sees("Kira: " + std::string(39, 'k') + " #red?\n", 2));

    // One game per address here: the second is told why and closed.
    int first = tcpConnectFrom(HONEST, kListPort), second = tcpConnectFrom(HONEST, kListPort);
    tcpSend(first, registrationRecord(3928, 1, "first"));
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 1; }, 2));
    tcpSend(second, registrationRecord(3928, 1, "second"));
    EXPECT_EQ(tcpRead(second, 2), "NO: too many games from your address\n");
    EXPECT_TRUE(tcpClosedByPeer(second, 1));
    for (int fd : fds) close(fd);
    for (int fd : {kira, first, second}) close(fd);
}

// The log: one line per event, but an address's repeats folded into one line
// a little later, and bytes a client sent shown escaped.
TEST(MasterServer, LogFoldsRepeatsAndEscapesBytes) {
    MasterConfig config = abuseConfig();
    config.maxConnectionsPerAddress = 2;
    config.logFoldSeconds = 0.5;
    char* text = nullptr;
    size_t size = 0;
    config.log = open_memstream(&text, &size);
    {
        MasterThread server(config);
        ASSERT_TRUE(server.started);
        int named = tcpConnectFrom(HONEST, kChatPort);
        tcpSend(named, "Vorn\x9b\x1b[2J\n");
        std::vector<int> crowd;
        for (int i = 0; i < 200; i++) crowd.push_back(tcpConnectFrom("127.0.0.2", kChatPort));
        ASSERT_TRUE(waitFor([] { return masterStats().refused >= 198; }, 3));
        usleep(1500000);  // the fold time and the round that writes the folded line
        for (int fd : crowd) close(fd);
        close(named);
    }
    std::fclose(config.log);
    std::string log(text, size);
    free(text);
    size_t refusedLines = 0;
    for (size_t at = 0; (at = log.find("127.0.0.2 refused", at)) != std::string::npos; at++) refusedLines++;
    EXPECT_EQ(refusedLines, 5u) << log;  // the first few one line each, the rest folded
    int folded = 0;
    for (size_t at = 0; (at = log.find("127.0.0.2: ", at)) != std::string::npos; at++)
        if (log.compare(log.find(' ', at + 11), 25, " more connections refused") == 0)
            folded += std::atoi(log.c_str() + at + 11);
    EXPECT_EQ(folded, 193) << log;  // every refusal counted, in a line or two
    EXPECT_NE(log.find("Vorn\\x9b[2J"), std::string::npos) << log;  // the escape byte itself is dropped from names
    for (unsigned char c : log) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << (int)c;
}

TEST(MasterServer, AbuseLimitsAreOptions) {
    MasterConfig config;
    bool help = false;
    const char* args[] = {"tov-master", "--max-connections-per-address", "64", "--new-connections-per-minute", "120",
                          "--list-games-per-address", "3", "--request-timeout", "5", "--chat-idle", "600",
                          "--room-bytes-per-second", "4000"};
    ASSERT_TRUE(masterParseArgs(13, (char**)args, config, &help));
    EXPECT_EQ(config.maxConnectionsPerAddress, 64);
    EXPECT_EQ(config.newConnectionsPerMinute, 120);
    EXPECT_EQ(config.listGamesPerAddress, 3);
    EXPECT_EQ(config.handshakeTimeout, 5);
    EXPECT_EQ(config.chatIdleTimeout, 600);
    EXPECT_EQ(config.roomBytesPerSecond, 4000);
    const char* bad[][3] = {{"tov-master", "--max-connections-per-address", "0"},
                            {"tov-master", "--new-connections-per-minute", "-1"},
                            {"tov-master", "--list-games-per-address", "21"},
                            {"tov-master", "--request-timeout", "x"},
                            {"tov-master", "--chat-idle", "0"},
                            {"tov-master", "--room-bytes-per-second", "5"}};
    for (auto& b : bad) {
        MasterConfig c;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(masterParseArgs(3, (char**)b, c, &help)) << b[1] << " " << b[2];
        testing::internal::GetCapturedStderr();
    }
}
