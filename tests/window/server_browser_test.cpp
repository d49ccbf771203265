// Finding a game as players do: tov-master and two games, each under its own
// Xvfb. One opens netplay and hosts from the browser; the other opens netplay,
// sees that game listed with a ping, chats with it, clicks its row and "join",
// and the match starts on both. The games use the fixed ports 4666, 4668 and
// 10100 (the window tests run one at a time).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/game_process.h"

extern char** environ;

namespace {

// One key at a time, as a person types. The window toolkit takes a release
// for a key repeat when that key is already down again by the time the game
// reads it, so a game slowed by a busy machine needs the keys spaced out.
void typeText(const GameRun& run, const std::string& text) {
    for (char c : text) {
        sendKey(run, c == ' ' ? "space" : std::string(1, c));
        usleep(80000);
    }
    sendKey(run, "Return");
}

// "start", "internet", then "open netplay" in the internet window.
void openNetplay(const GameRun& run) {
    clickGui(run, -2.15f, 2.0f);
    clickGui(run, -1.85f, -0.1f + 1.2f);
    usleep(800000);
    clickGui(run, 0, -1.25f + 1.5f);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitForFile(const std::string& path, const std::string& text, double seconds) {
    for (double t = 0; t < seconds; t += 0.2) {
        if (readFile(path).find(text) != std::string::npos) return true;
        usleep(200000);
    }
    return false;
}

// A game with its own nickname in its settings file.
bool startNamedGame(GameRun& run, int firstDisplay, const std::string& name) {
    if (!startXvfb(run, firstDisplay, firstDisplay + 8) || !makeRunFolder(run)) return false;
    std::string conf = run.dir + "/etc/tov.conf";
    std::string text = readFile(conf);
    std::ofstream(conf) << "NAME " << name << "\n" << text.substr(text.find('\n') + 1);
    return startGame(run, {}) && waitForLog(run, "TOV up and running.", 90) &&
           waitForLog(run, "Setting GL window: 1024x768", 20) && findGameWindow(run, 10);
}

struct MasterProcess {
    pid_t pid = -1;
    std::string log;
    ~MasterProcess() {
        if (pid > 0) stopProcess(pid);
        if (!log.empty()) unlink(log.c_str());
    }
};

bool startMaster(MasterProcess& master) {
    char path[] = "/tmp/tov-master-log-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    master.log = path;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    std::string program = std::string(TOV_BINARY_DIR) + "/tov-master";
    char* argv[] = {(char*)program.c_str(), (char*)"--bind", (char*)"127.0.0.1", nullptr};
    int rc = posix_spawn(&master.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    return rc == 0 && waitForFile(master.log, "tov-master up", 10);
}

struct StopAtEnd {
    GameRun& run;
    ~StopAtEnd() { stopGame(run); }
};

}  // namespace

TEST(ServerBrowserWindow, HostFromTheBrowserAndJoinFromTheList) {
    MasterProcess master;
    ASSERT_TRUE(startMaster(master));
    GameRun host, guest;
    StopAtEnd stopHost{host}, stopGuest{guest};
    ASSERT_TRUE(startNamedGame(host, 31, "hoster")) << readLog(host);
    ASSERT_TRUE(startNamedGame(guest, 41, "joiner")) << readLog(guest);
    usleep(1000000);

    // The host opens netplay and hosts from the browser.
    openNetplay(host);
    ASSERT_TRUE(waitForFile(master.log, "hoster (127.0.0.1) entered the chat room", 15)) << readFile(master.log);
    typeText(host, "a line typed that is long enough to wrap around the chat panel of the browser");
    ASSERT_TRUE(waitForFile(master.log, "chat hoster: a line typed", 10)) << readFile(master.log);
    clickGui(host, 1.85f, -1.7f);  // "host game"
    ASSERT_TRUE(waitForFile(master.log, "game \"hoster\" registered at 127.0.0.1", 15)) << readFile(master.log);

    // The guest opens netplay: the hosted game is listed twice, found on the
    // local network (the first row, marked LAN) and in the master server's
    // list (the second row), each with a ping (white: answered; red would be 999).
    openNetplay(guest);
    ASSERT_TRUE(waitForFile(master.log, "joiner (127.0.0.1) entered the chat room", 15)) << readFile(master.log);
    ASSERT_TRUE(waitForLog(guest, "LAN game found: hoster at 127.0.0.1", 10)) << readLog(guest);
    // (a ping's answer can take a moment on a busy machine: look again for
    // up to 8 s before judging the rows)
    int white[2] = {0, 0}, red[2] = {0, 0};
    Image browser;
    for (int look = 0; look < 16; look++) {
        usleep(500000);
        ASSERT_TRUE(grabScreen(guest, browser));
        bool answered = true;
        for (int r = 0; r < 2; r++) {
            int rowX = screenX(1.2f), rowY = screenY(1.85f - 0.1f * r), rowW = screenX(2.6f) - rowX;
            int rowH = screenY(1.75f - 0.1f * r) - rowY;
            white[r] = countColour(browser, 255, 255, 255, rowX, rowY, rowW, rowH, 60);
            red[r] = countColour(browser, 255, 0, 0, rowX, rowY, rowW, rowH, 60);
            answered = answered && white[r] > 20 && red[r] < white[r] / 4;
        }
        if (answered) break;
    }
    for (int r = 0; r < 2; r++) {
        EXPECT_GT(white[r], 20) << "the listed game's row " << r;
        EXPECT_LT(red[r], white[r] / 4) << "the game answered its ping, row " << r;
    }

    // They chat in the room.
    typeText(guest, "hello hoster");
    ASSERT_TRUE(waitForFile(master.log, "chat joiner: hello hoster", 10)) << readFile(master.log);
    typeText(host, "hi joiner");
    ASSERT_TRUE(waitForFile(master.log, "chat hoster: hi joiner", 10)) << readFile(master.log);
    usleep(500000);
    Image chat;
    ASSERT_TRUE(grabScreen(guest, chat));
    int chatX = screenX(-2.6f), chatY = screenY(1.9f), chatW = screenX(1) - chatX, chatH = screenY(-1.9f) - chatY;
    EXPECT_GT(countChanged(browser, chat, chatX, chatY, chatW, chatH, 40), 50) << "the host's line shows";

    // The guest clicks the master server's row and "join": the match starts on both.
    clickGui(guest, 1.85f, 1.73f);  // row 1 (its band is 1.65 to 1.75)
    clickGui(guest, 1.85f, 0);
    ASSERT_TRUE(waitForLog(guest, "Connecting to 127.0.0.1!", 10)) << readLog(guest);
    ASSERT_TRUE(waitForLog(guest, "Level code ==", 10)) << readLog(guest);
    EXPECT_EQ(readLog(guest).find("no responce"), std::string::npos) << readLog(guest);
    // The host's registration and both chat connections end with the start.
    EXPECT_TRUE(waitForFile(master.log, "game \"hoster\" at 127.0.0.1 closed its registration", 15))
        << readFile(master.log);
    EXPECT_TRUE(waitForFile(master.log, "hoster (127.0.0.1) left the chat room", 15)) << readFile(master.log);
    EXPECT_TRUE(waitForFile(master.log, "joiner (127.0.0.1) left the chat room", 15)) << readFile(master.log);
    // Each side chooses its own fighter (the host player 1, the guest player 2)
    // and sees the other's choice.
    usleep(1500000);
    holdKey(host, "f", 0.5);
    holdKey(guest, "k", 0.5);
    EXPECT_TRUE(waitForCount(host, "has chosen:", 2, 20)) << readLog(host);
    EXPECT_TRUE(waitForCount(guest, "has chosen:", 2, 20)) << readLog(guest);
}
