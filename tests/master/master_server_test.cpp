// tov-master on its own: what it says on both ports, and that it keeps
// serving while clients abuse it. It runs in a thread of the test on ports of
// its own (never the game's), so these tests need no port lock.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/master/test_sockets.h"

namespace {

const int kListPort = 24666, kChatPort = 24668;

struct Entry {
    bool used;
    int build, level;
    std::string name, address;
};

Entry entryOf(const std::string& list, int i) {
    const unsigned char* e = (const unsigned char*)list.data() + 4 + 80 * i;
    Entry out;
    out.used = e[0] && e[1];
    out.build = (int)(e[4] | e[5] << 8 | e[6] << 16 | (uint32_t)e[7] << 24);
    out.level = (int)(e[8] | e[9] << 8 | e[10] << 16 | (uint32_t)e[11] << 24);
    out.name = std::string((const char*)e + 12, strnlen((const char*)e + 12, 40));
    out.address = std::string((const char*)e + 52, strnlen((const char*)e + 52, 28));
    return out;
}

bool lineArrives(int fd, const std::string& line, double seconds = 2) {
    std::string got = tcpRead(fd, seconds, [&](const std::string& t) { return t.find(line) != std::string::npos; });
    return got.find(line) != std::string::npos;
}

int chatMember(const std::string& name) {
    int fd = tcpConnect(kChatPort);
    tcpSend(fd, name + "\n");
    lineArrives(fd, "#" + name + " entered the room\n");
    return fd;
}

// A chat member that reads everything in a thread of its own.
class Listener {
public:
    explicit Listener(const std::string& name) : fd(chatMember(name)) {
        thread = std::thread([this] {
            while (!stop) {
                std::string got = tcpRead(fd, 0.05);
                std::lock_guard<std::mutex> hold(lock);
                text += got;
            }
        });
    }
    ~Listener() {
        stop = true;
        thread.join();
        close(fd);
    }
    std::string seen() {
        std::lock_guard<std::mutex> hold(lock);
        return text;
    }
    bool sees(const std::string& line, double seconds) {
        return waitFor([&] { return seen().find(line) != std::string::npos; }, seconds);
    }

private:
    int fd;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::string text;
    std::thread thread;
};

}  // namespace

TEST(MasterServer, ListsNewestFirstWithTheAddressItSawAndForgetsClosedAndSilentGames) {
    MasterConfig config = testMasterConfig(kListPort, kChatPort);
    config.keepAliveTimeout = 0.5;
    MasterThread server(config);
    ASSERT_TRUE(server.started);

    // The second game claims another address in its name and in the bytes after it.
    int first = tcpConnect(kListPort), second = tcpConnect(kListPort), kept = tcpConnect(kListPort);
    tcpSend(first, registrationRecord(3928, 111, "first"));
    std::string claim = registrationRecord(3927, 222, "10.9.8.7");
    std::memcpy(&claim[56], "10.9.8.7", 8);
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 1; }, 2));
    tcpSend(second, claim);
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 2; }, 2));
    tcpSend(kept, registrationRecord(3928, 333, "kept"));
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 3; }, 2));

    std::string list = fetchList(kListPort);
    ASSERT_EQ(list.size(), 1608u);
    struct Expect { const char* name; int build, level; } expected[] = {
        {"kept", 3928, 333}, {"10.9.8.7", 3927, 222}, {"first", 3928, 111}};
    for (int i = 0; i < 3; i++) {
        Entry e = entryOf(list, i);
        EXPECT_TRUE(e.used);
        EXPECT_EQ(e.name, expected[i].name);
        EXPECT_EQ(e.build, expected[i].build);
        EXPECT_EQ(e.level, expected[i].level);
        EXPECT_EQ(e.address, "127.0.0.1");
    }
    // Everything past the three entries is zero.
    EXPECT_EQ(list.find_first_not_of('\0', 4 + 3 * 80), std::string::npos);

    // A closed connection goes at once; a game without "CYA" after the time-out.
    close(first);
    for (int i = 0; i < 8; i++) {
        tcpSend(kept, "CYA");
        usleep(100000);
    }
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 1; }, 2));
    list = fetchList(kListPort);
    EXPECT_EQ(entryOf(list, 0).name, "kept");
    EXPECT_FALSE(entryOf(list, 1).used);
    close(second);
    close(kept);
}

TEST(MasterServer, ChatRoomNamesJoinsLinesPlayersAndLeaves) {
    MasterThread server(testMasterConfig(kListPort, kChatPort));
    ASSERT_TRUE(server.started);
    int ann = chatMember("ann");
    int bob = tcpConnect(kChatPort);
    tcpSend(bob, "bob");  // the game sends its name without a line end
    EXPECT_TRUE(lineArrives(ann, "#bob entered the room\n"));
    EXPECT_TRUE(lineArrives(bob, "#bob entered the room\n"));
    usleep(50000);
    tcpSend(bob, "hello\r\x01 ann");
    EXPECT_TRUE(lineArrives(ann, "bob: hello ann\n"));
    tcpSend(ann, "/players");
    auto both = [](const std::string& t) {
        return t.find(">ann, bob\n") != std::string::npos || t.find(">bob, ann\n") != std::string::npos;
    };
    std::string answer = tcpRead(ann, 2, both);
    EXPECT_TRUE(both(answer)) << answer;
    EXPECT_NE(answer.find(">2 in the room:\n"), std::string::npos) << answer;
    EXPECT_FALSE(lineArrives(bob, ">", 0.3));  // the answer goes to the asker alone
    close(bob);
    EXPECT_TRUE(lineArrives(ann, "#bob left the room\n"));
    close(ann);
}

TEST(MasterServer, KeepsServingThroughGarbageHugeLinesIdlersAndAClientThatNeverReads) {
    MasterConfig config = testMasterConfig(kListPort, kChatPort);
    config.handshakeTimeout = 1;
    config.stalledOutputTimeout = 1;
    config.chatLinesPerSecond = 100000;  // the talker below may fill the non-reader quickly
    config.chatBurst = 100000;
    config.roomBytesPerSecond = config.roomBurst = 1e9;
    config.maxConnectionsPerAddress = MASTER_MAX_CLIENTS;  // everyone here is 127.0.0.1
    config.newConnectionsPerMinute = 1e6;
    config.log = std::fopen("/dev/null", "w");
    {
        MasterThread server(config);
        ASSERT_TRUE(server.started);
        Listener reader("reader");

        // Garbage on both ports: the list port hangs up, the chat port takes it as text.
        int garbage = tcpConnect(kListPort);
        tcpSend(garbage, std::string("\x00\xff\x13garbage", 10));
        EXPECT_TRUE(tcpClosedByPeer(garbage, 2));
        close(garbage);

        // A 1 MB line: cut, and the room gets a bounded number of short lines.
        int huge = chatMember("huge");
        tcpSend(huge, std::string(1 << 20, 'x'));
        usleep(1500000);
        std::string seen = reader.seen();
        size_t lines = 0, longest = 0, from = 0;
        for (size_t at; (at = seen.find('\n', from)) != std::string::npos; from = at + 1, lines++)
            longest = std::max(longest, at - from);
        EXPECT_LE(longest, (size_t)(MASTER_LINE_MAX + MASTER_NAME_SIZE + 2));
        EXPECT_LT(lines * (MASTER_LINE_MAX + 8), (size_t)(1 << 20) / 4);

        // 500 connections opened and left idle.
        std::vector<int> idle;
        for (int i = 0; i < 500; i++) idle.push_back(tcpConnect(i % 2 ? kChatPort : kListPort));
        ASSERT_TRUE(waitFor([] { return masterStats().connections >= 500; }, 3));

        // A member that never reads, with a small receive window, while the talker talks.
        int deaf = socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        setsockopt(deaf, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kChatPort);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(deaf, (sockaddr*)&at, sizeof at), 0);
        tcpSend(deaf, "deaf\n");
        long long droppedBefore = masterStats().clientsDropped;
        int talker = chatMember("talker");
        std::string chatter;
        for (int i = 0; i < 4000; i++) chatter += "a line of chat that is neither short nor long at all\n";
        tcpSend(talker, chatter);
        EXPECT_TRUE(waitFor([&] { return masterStats().clientsDropped > droppedBefore; }, 5));

        // Still answering: a list within 1 s, and the chat works.
        int asker = tcpConnect(kListPort);
        tcpSend(asker, "GetMyList");
        std::string list = tcpRead(asker, 1, [](const std::string& t) { return t.size() >= 1608; });
        EXPECT_EQ(list.size(), 1608u);
        close(asker);
        int late = tcpConnect(kChatPort);
        tcpSend(late, "late\n");
        EXPECT_TRUE(reader.sees("#late entered the room\n", 3));

        // The idlers of the list port are dropped, those of the chat port
        // become guests; nothing waits or grows behind them.
        EXPECT_TRUE(waitFor([] { return masterStats().connections <= 6 + 250; }, 4)) << masterStats().connections;
        EXPECT_GE(masterStats().chatMembers, 250);
        MasterStats s = masterStats();
        EXPECT_LT(s.outBytesWaiting, 4 * MASTER_OUT_SIZE);
        EXPECT_LT(s.logLines, 5000) << "log lines";
        for (int fd : idle) close(fd);
        for (int fd : {huge, deaf, talker, late}) close(fd);
    }
    std::fclose(config.log);
}

TEST(MasterServer, CapsConnectionsAndGamesPerAddress) {
    MasterConfig config = testMasterConfig(kListPort, kChatPort);
    config.maxClients = 20;
    config.maxRegistrationsPerAddress = 2;
    MasterThread server(config);
    ASSERT_TRUE(server.started);
    int games[3];
    for (int i = 0; i < 3; i++) {
        games[i] = tcpConnect(kListPort);
        tcpSend(games[i], registrationRecord(3928, i, "game" + std::to_string(i)));
    }
    EXPECT_TRUE(tcpClosedByPeer(games[2], 2));
    EXPECT_EQ(masterStats().registrations, 2);
    std::vector<int> crowd;
    for (int i = 0; i < 30; i++) crowd.push_back(tcpConnect(kChatPort));
    EXPECT_TRUE(waitFor([] { return masterStats().refused >= 12; }, 2));
    EXPECT_LE(masterStats().connections, 20);
    for (int fd : crowd) close(fd);
    for (int fd : games) close(fd);
}

TEST(MasterServer, OptionsNameBothPorts) {
    MasterConfig config;
    bool help = false;
    const char* args[] = {"tov-master", "--list-port", "5000", "--chat-port", "5002", "--keepalive", "30"};
    ASSERT_TRUE(masterParseArgs(7, (char**)args, config, &help));
    EXPECT_EQ(config.listPort, 5000);
    EXPECT_EQ(config.chatPort, 5002);
    EXPECT_EQ(config.keepAliveTimeout, 30);
    const char* bad[][3] = {{"tov-master", "--list-port", "0"},
                            {"tov-master", "--chat-port", "70000x"},
                            {"tov-master", "--bind", "not-an-address"},
                            {"tov-master", "--what", "1"},
                            {"tov-master", "--list-port", "4668"}};
    for (auto& b : bad) {
        MasterConfig c;
        EXPECT_FALSE(masterParseArgs(3, (char**)b, c, &help)) << b[1] << " " << b[2];
    }
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    masterUsage(out);
    std::fclose(out);
    EXPECT_NE(std::string(text).find("--list-port"), std::string::npos);
    EXPECT_NE(std::string(text).find("--chat-port"), std::string::npos);
    free(text);
}
