// The "update" button of the real program, clicked as a player would, against
// Python's http.server on a loopback port: the patch arrives byte for byte and
// the notice panel says so on screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/game_process.h"
#include "tests/support/web_servers.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct StopAtEnd {
    GameRun& run;
    ~StopAtEnd() { stopGame(run); }
};

struct RemoveAtEnd {
    std::string folder;
    ~RemoveAtEnd() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

}  // namespace

TEST(UpdaterWindow, UpdateButtonDownloadsTheNewerBuildsPatch) {
    char tmpl[] = "/tmp/tovsite.XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string site = tmpl;
    RemoveAtEnd siteGuard{site};
    std::string patch(2 * 1024 * 1024, 0);
    for (size_t i = 0; i < patch.size(); i++) patch[i] = (char)(i * 7919 >> 5);
    std::ofstream(site + "/version", std::ios::binary) << "version=3929";
    std::ofstream(site + "/patch.exe", std::ios::binary) << patch;
    PythonWebServer server(site);
    ASSERT_NE(server.port(), 0) << "python3 -m http.server did not start";

    GameRun run;
    StopAtEnd guard{run};
    ASSERT_TRUE(makeRunFolder(run));
    {
        std::string conf = readFile(run.dir + "/etc/tov.conf");
        size_t at = conf.find("UPDATESERVER ");
        ASSERT_NE(at, std::string::npos);
        conf.replace(at, conf.find('\n', at) - at, "UPDATESERVER 127.0.0.1:" + std::to_string(server.port()));
        std::ofstream(run.dir + "/etc/tov.conf") << conf;
    }
    ASSERT_TRUE(startXvfb(run, 61, 69));
    ASSERT_TRUE(startGame(run, {}));
    ASSERT_TRUE(waitForLog(run, "TOV up and running.", 90)) << readLog(run);
    ASSERT_TRUE(waitForLog(run, "Setting GL window: 1024x768", 20)) << readLog(run);
    ASSERT_TRUE(findGameWindow(run, 10));
    usleep(1000000);
    Image before;  // the start screen stands still: only the notice changes it
    ASSERT_TRUE(grabScreen(run, before));

    clickGui(run, -2.15f, 2.0f);   // "start" on the toolbar
    clickGui(run, -1.85f, -0.1f);  // "update" in the main menu
    ASSERT_TRUE(waitForLog(run, "patch saved: 2097152 bytes", 30)) << readLog(run);
    EXPECT_NE(readStdout(run).find("new version needed!"), std::string::npos);
    EXPECT_TRUE(readFile(run.dir + "/patch.exe") == patch);
    EXPECT_NE(access((run.dir + "/patch.exe.part").c_str(), F_OK), 0);

    // The notice panel with "done: restart tov" and its ok button darkens a
    // band across the middle of the screen, also right of the main menu.
    usleep(1000000);
    Image after;
    ASSERT_TRUE(grabScreen(run, after));
    int changed = countChanged(before, after, 600, 320, 400, 160, 24);
    EXPECT_GT(changed, 400 * 160 / 2);
}

// Escape while the patch is on its way: the download ends ("download failed"),
// nothing is kept, and the game did not take the key for itself.
TEST(UpdaterWindow, EscapeCancelsTheRunningDownload) {
    ScriptedServer server([](int fd, const std::string& path, const std::atomic<bool>& stopping) {
        if (path == "/version") {
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\nversion=3929");
            return;
        }
        // A long patch that comes in a trickle: a kilobyte every 100 ms.
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\nConnection: close\r\n\r\n");
        std::string piece(1024, 'p');
        for (int i = 0; i < 600 && !stopping; i++) {
            if (!sendAll(fd, piece)) return;
            usleep(100000);
        }
    });
    ASSERT_NE(server.port(), 0);

    GameRun run;
    StopAtEnd guard{run};
    ASSERT_TRUE(makeRunFolder(run));
    {
        std::string conf = readFile(run.dir + "/etc/tov.conf");
        size_t at = conf.find("UPDATESERVER ");
        ASSERT_NE(at, std::string::npos);
        conf.replace(at, conf.find('\n', at) - at, "UPDATESERVER 127.0.0.1:" + std::to_string(server.port()));
        std::ofstream(run.dir + "/etc/tov.conf") << conf;
    }
    ASSERT_TRUE(startXvfb(run, 61, 69));
    ASSERT_TRUE(startGame(run, {}));
    ASSERT_TRUE(waitForLog(run, "TOV up and running.", 90)) << readLog(run);
    ASSERT_TRUE(findGameWindow(run, 10));
    usleep(1000000);
    clickGui(run, -2.15f, 2.0f);   // "start" on the toolbar
    clickGui(run, -1.85f, -0.1f);  // "update" in the main menu
    ASSERT_TRUE(waitForLog(run, "Found header!", 20)) << readLog(run);
    usleep(500000);
    ASSERT_TRUE(sendKey(run, "Escape"));
    ASSERT_TRUE(waitForLog(run, "recv: cancelled, nothing kept", 10)) << readLog(run);
    EXPECT_NE(access((run.dir + "/patch.exe").c_str(), F_OK), 0);
    EXPECT_NE(access((run.dir + "/patch.exe.part").c_str(), F_OK), 0);
    EXPECT_EQ(readLog(run).find("patch saved"), std::string::npos);
}
