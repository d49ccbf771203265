// The game's side of the master server: registration, the list with its pings,
// the chat room and the browser's use of them, against the real tov-master
// (in a thread of the test) or, for the odd replies, a scripted server. The
// game always uses ports 4666, 4668 and 10100: the binary holds their locks.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "content/characters.h"
#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/master.h"
#include "net/net.h"
#include "tests/master/test_sockets.h"
#include "tests/support/fake_seam.h"
#include "ui/browser.h"
#include "ui/input.h"
#include "ui/settings.h"

namespace {

// A one-connection server on a game port, running `session` on the accepted socket.
class ScriptedServer {
public:
    ScriptedServer(int port, std::function<void(int)> session) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons((uint16_t)port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening = bind(listener, (sockaddr*)&at, sizeof at) == 0 && listen(listener, 4) == 0;
        if (!listening) return;
        thread = std::thread([this, session] {
            pollfd p = {listener, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) return;
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            session(fd);
            close(fd);
        });
    }
    ~ScriptedServer() {
        if (thread.joinable()) thread.join();
        close(listener);
    }
    bool listening = false;

private:
    int listener = -1;
    std::thread thread;
};

// A list reply of `length` bytes with the given entries used.
std::string listWith(std::initializer_list<int> used, size_t length = SERVER_LIST_SIZE) {
    std::string list(SERVER_LIST_SIZE, '\0');
    for (int i : used) {
        char* e = &list[4 + 80 * i];
        e[0] = e[1] = 1;
        e[4] = (char)(3928 & 255);
        e[5] = (char)(3928 >> 8);
        std::snprintf(e + 12, 40, "game%d", i);
        std::snprintf(e + 52, 28, "127.0.0.1");
    }
    return list.substr(0, length);
}

// Runs the chat step until some chat line satisfies `test` (at most 3 s).
bool chatShows(const std::function<bool(const char*)>& test) {
    return waitFor([&] {
        pollChatRoom();
        for (auto& line : chatRoomLines)
            if (test(line)) return true;
        return false;
    }, 3);
}
bool chatHasLine(const std::string& text) {
    return chatShows([&](const char* line) { return text == line; });
}

class MasterClient : public ::testing::Test {
protected:
    void SetUp() override {
        installFakeSeam();
        std::strcpy(masterServerAddress, "localhost");
        std::strcpy(settings.netName, "ann");
        levelCount = 2;
        levelChecksum[0] = 4242;
        levelChecksum[1] = 5353;
        currentLevel = 0;
        hoveredRow = selectedRow = -1;
        loadingScreenActive = 0;
        browserOpen = 0;
        installBrowserHooks();
    }
    void TearDown() override {
        closeChatRoom();
        closeRegistration();
        loadingScreenActive = 0;
    }
};

}  // namespace

TEST_F(MasterClient, HostedGameIsListedWithItsAddressAndPingAndGoesWhenHostingStops) {
    MasterThread server(testMasterConfig(MASTER_LIST_PORT, MASTER_CHAT_PORT));
    ASSERT_TRUE(server.started);
    PingAnswerer host(GAME_PORT, 5);  // the hosting game answers "PI" at its next frame
    ASSERT_TRUE(host.bound);

    ASSERT_GE(registerWithMaster(3928, 1, "alpha"), 0);
    for (int i = 0; i < 3; i++) sendKeepAlive();
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 1; }, 2));
    ASSERT_TRUE(requestServerList());
    EXPECT_FALSE(loadingScreenActive);
    ASSERT_EQ(browserRowCount(), 1);
    int entry = browserEntryOfRow(0);
    char name[48], address[32];
    serverEntryName(entry, name, sizeof name);
    serverEntryAddress(entry, address, sizeof address);
    EXPECT_STREQ(name, "alpha");
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(serverEntryBuild(entry), 3928);
    EXPECT_EQ(serverEntryLevel(entry), 5353);  // the level's checksum
    EXPECT_GT(serverPings[entry], 0);
    EXPECT_LT(serverPings[entry], 500);
    char row[80];
    browserRowText(0, row, sizeof row);
    EXPECT_EQ(std::string(row), "alpha ping:" + std::to_string(serverPings[entry]));

    closeRegistration();
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 0; }, 2));
    ASSERT_TRUE(requestServerList());
    EXPECT_EQ(browserRowCount(), 0);
}

TEST_F(MasterClient, TwoPlayersChatInTheRoomAndAskWhoIsThere) {
    MasterThread server(testMasterConfig(MASTER_LIST_PORT, MASTER_CHAT_PORT));
    ASSERT_TRUE(server.started);
    guiVisible = 1;
    menuOpenNetplay();  // list, room, and "ann" as the first line
    ASSERT_TRUE(browserOpen);
    EXPECT_FALSE(guiVisible);
    ASSERT_TRUE(chatHasLine("#ann entered the room"));

    int bob = tcpConnect(MASTER_CHAT_PORT);
    tcpSend(bob, "bob");
    ASSERT_TRUE(chatHasLine("#bob entered the room"));
    float rgb[3];
    chatLineColour("#bob entered the room", rgb);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[1], 0);

    // Typed into the browser and sent with Enter.
    for (char c : std::string("hi bob")) onKeyUp((unsigned char)c, 0, 0);
    onKeyUp(KEY_CODE_ENTER, 0, 0);
    std::string seen = tcpRead(bob, 2, [](const std::string& t) { return t.find("ann: hi bob\n") != std::string::npos; });
    EXPECT_NE(seen.find("ann: hi bob\n"), std::string::npos) << seen;
    tcpSend(bob, "hello ann\n");
    EXPECT_TRUE(chatHasLine("bob: hello ann"));

    // The "players" button.
    mouseX = -2;
    mouseY = 1.7f;
    browserClick(0);
    EXPECT_TRUE(chatHasLine(">2 in the room:"));
    EXPECT_TRUE(chatShows([](const char* line) {
        std::string l = line;
        return l[0] == '>' && l.find("ann") != std::string::npos && l.find("bob") != std::string::npos;
    }));

    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_FALSE(browserOpen);
    EXPECT_TRUE(guiVisible);
    seen = tcpRead(bob, 2, [](const std::string& t) { return t.find("#ann left the room\n") != std::string::npos; });
    EXPECT_NE(seen.find("#ann left the room\n"), std::string::npos);
    close(bob);
}

TEST_F(MasterClient, OddListsAndSilentGames) {
    struct Case {
        const char* what;
        std::string reply;
        bool inTwoPieces;
        int rows;
        int firstEntry;
        const char* printed;  // expected on standard output, or null for nothing
    } cases[] = {
        {"a 1000-byte list", listWith({0, 11}, 1000), false, 2, 0, "got a 1000 bytes list\n"},
        {"the tenth slot only", listWith({9}), false, 1, 9, nullptr},
        {"a list in two pieces", listWith({3, 19}), true, 2, 3, nullptr},
    };
    PingAnswerer silent(GAME_PORT, -1);  // a listed game that never answers
    ASSERT_TRUE(silent.bound);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer list(MASTER_LIST_PORT, [&](int fd) {
            tcpRead(fd, 2, [](const std::string& t) { return t.size() >= 9; });
            if (c.inTwoPieces) {
                tcpSend(fd, c.reply.substr(0, 500));
                usleep(300000);
                tcpSend(fd, c.reply.substr(500));
            } else {
                tcpSend(fd, c.reply);
            }
            tcpClosedByPeer(fd, 3);
        });
        ASSERT_TRUE(list.listening);
        testing::internal::CaptureStdout();
        bool ok = requestServerList();
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok);
        EXPECT_EQ(printed, c.printed ? c.printed : "");
        EXPECT_EQ(browserRowCount(), c.rows);
        EXPECT_EQ(browserEntryOfRow(0), c.firstEntry);
        for (int r = 0; r < c.rows; r++) {
            EXPECT_EQ(serverPings[browserEntryOfRow(r)], 999);
            float rgb[3];
            hoveredRow = r;  // red even when hovered
            browserRowColour(r, rgb);
            EXPECT_EQ(rgb[1], 0);
            hoveredRow = -1;
        }
    }
}

TEST_F(MasterClient, ChatLinesWrapKeepTheirMarkAndDropControlBytes) {
    int step = 0;
    ScriptedServer room(MASTER_CHAT_PORT, [&](int fd) {
        tcpRead(fd, 2, [](const std::string& t) { return !t.empty(); });  // the name
        tcpSend(fd, "first line\n#second line\n");
        waitFor([&] { return step == 1; }, 3);
        tcpSend(fd, std::string(60, 'y'));
        waitFor([&] { return step == 2; }, 3);
        tcpSend(fd, "a\r\x01" "b\n#" + std::string(59, 'z') + "\n" + std::string(45, 'w') + "\nnext\n");
        waitFor([&] { return step == 3; }, 3);
    });
    ASSERT_TRUE(room.listening);
    openChatRoom();
    ASSERT_TRUE(browserOpen);
    sendChatRoomLine("ann");
    ASSERT_TRUE(chatHasLine("#second line"));
    EXPECT_STREQ(chatRoomLines[35], "first line");
    EXPECT_STREQ(chatRoomLines[36], "#second line");
    float rgb[3];
    chatLineColour(chatRoomLines[36], rgb);
    EXPECT_TRUE(rgb[0] == 1 && rgb[1] == 0 && rgb[2] == 0);

    step = 1;
    ASSERT_TRUE(chatShows([](const char* line) { return std::string(line) == std::string(15, 'y'); }));
    EXPECT_EQ(std::string(chatRoomLines[36]), std::string(45, 'y'));
    EXPECT_EQ(std::string(chatRoomLines[37]), std::string(15, 'y'));

    step = 2;
    ASSERT_TRUE(chatHasLine("next"));
    EXPECT_EQ(std::string(chatRoomLines[32]), std::string(15, 'y') + "ab");
    EXPECT_EQ(std::string(chatRoomLines[33]), "#" + std::string(44, 'z'));
    EXPECT_EQ(std::string(chatRoomLines[34]), "#" + std::string(15, 'z'));
    EXPECT_EQ(std::string(chatRoomLines[35]), std::string(45, 'w'));  // no empty line after it
    EXPECT_STREQ(chatRoomLines[36], "next");

    step = 3;
    EXPECT_TRUE(waitFor([] {
        pollChatRoom();
        return !browserOpen;
    }, 3));
    EXPECT_TRUE(loadingScreenActive);
    EXPECT_STREQ(noticeText, "disconnected");
}

TEST_F(MasterClient, MasterServerDownShowsItsNoticeAndLeavesTheGameRunning) {
    EXPECT_FALSE(requestServerList());
    EXPECT_STREQ(noticeText, "connection refused");
    EXPECT_EQ(noticeValue, 1);
    loadingScreenActive = 0;
    // the browser opens all the same, for the games on the local network,
    // with the notice on top and no chat room
    menuOpenNetplay();
    EXPECT_TRUE(browserOpen);
    EXPECT_EQ(chatSocket, -1);
    EXPECT_STREQ(noticeText, "connection refused");
    closeChatRoom();
    EXPECT_FALSE(browserOpen);
    EXPECT_EQ(registerWithMaster(3928, 0, "alpha"), -1);
    EXPECT_EQ(registrationSocket, -1);
}

// What the game sends the chat room: every line ends with a line feed, and
// the name is never one the room would strip to nothing (the fighter's name
// stands in for an empty nick).
TEST_F(MasterClient, NickFallsBackToTheFighterAndLinesEndWithLineFeeds) {
    characterCount = 2;
    std::strcpy(characters[0].name, "Tenkai");
    std::strcpy(characters[1].name, "Yune");
    players[1].characterIndex = 1;
    struct Case { const char* nick; const char* sent; };
    const Case cases[] = {{"", "Yune"}, {"#>", "Yune"}, {"  ", "Yune"}, {" >Sheng", "Sheng"}, {"Brakka", "Brakka"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick);
        std::strcpy(settings.netName, c.nick);
        EXPECT_STREQ(chatRoomName(), c.sent);
    }
    std::strcpy(settings.netName, "");
    std::string received;
    {
        ScriptedServer room(MASTER_CHAT_PORT, [&](int fd) {
            received = tcpRead(fd, 3, [](const std::string& t) { return t.find("/players\n") != std::string::npos; });
        });
        ASSERT_TRUE(room.listening);
        openChatRoom();
        ASSERT_TRUE(browserOpen);
        sendChatRoomLine(chatRoomName());
        sendChatRoomLine("hi");
        sendChatRoomLine("I started a server\n");  // already ended: not a second line feed
        sendChatRoomLine("/players");
    }  // the server's session has ended here
    closeChatRoom();
    EXPECT_EQ(received, "Yune\nhi\nI started a server\n/players\n");
}

// A continuation of a wrapped line never begins with a colour mark of its own.
TEST_F(MasterClient, WrappedContinuationNeverLooksLikeTheRoomsLine) {
    std::memset(chatRoomLines, 0, sizeof chatRoomLines);
    chatRoomColumn = 0;
    std::string line = "Vorn: " + std::string(39, 'v') + "#not red\n";
    takeChatRoomBytes((const uint8_t*)line.data(), (int)line.size());
    EXPECT_EQ(std::string(chatRoomLines[35]), "Vorn: " + std::string(39, 'v'));
    EXPECT_EQ(std::string(chatRoomLines[36]), " #not red");
    std::string news = "#" + std::string(44, 'n') + ">still news\n";  // a "#" line carries its mark on
    takeChatRoomBytes((const uint8_t*)news.data(), (int)news.size());
    EXPECT_EQ(std::string(chatRoomLines[36]), "#>still news");
}

// A registration the master server refuses: its line is shown as a notice,
// the registration ends, and the game goes on hosting unlisted.
TEST_F(MasterClient, RefusedRegistrationIsShownAndEnded) {
    MasterConfig config = testMasterConfig(MASTER_LIST_PORT, MASTER_CHAT_PORT);
    config.maxRegistrationsPerAddress = 1;
    MasterThread server(config);
    ASSERT_TRUE(server.started);
    int other = tcpConnect(MASTER_LIST_PORT);
    tcpSend(other, registrationRecord(3928, 1, "first"));
    ASSERT_TRUE(waitFor([] { return masterStats().registrations == 1; }, 2));
    ASSERT_GE(registerWithMaster(3928, 0, "second"), 0);
    EXPECT_TRUE(waitFor([] {
        sendKeepAlive();
        return registrationSocket < 0;
    }, 3));
    EXPECT_STREQ(noticeText, "NO: too many games from your address");
    EXPECT_TRUE(loadingScreenActive);
    EXPECT_EQ(masterStats().registrations, 1);
    close(other);
}
