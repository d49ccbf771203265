// The model viewer under its own Xvfb: a lit, outlined fighter on screen, and
// every animation reachable by name from the keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "content/md2.h"
#include "tests/support/game_process.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts tov-modelview CHARACTER in the run folder on the run's display.
pid_t startViewer(const GameRun& run, const char* character, const std::string& logPath) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(TOV_GAME_DIR) != 0) _exit(126);
        std::string display = ":" + std::to_string(run.display);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::string exe = TOV_BINARY_DIR "/tools/modelview/tov-modelview";
        execl(exe.c_str(), "tov-modelview", character, (char*)nullptr);
        _exit(127);
    }
    return pid;
}

bool waitFor(double seconds, const std::function<bool()>& ready) {
    for (double t = 0; t < seconds; t += 0.1) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

// Pixels of the window's figure area (the window sits at 10, 10 and is 800 x 600).
int countDark(const Image& img) {
    int n = 0;
    for (int y = 70; y < 540; y++)
        for (int x = 20; x < 800; x++) {
            const uint8_t* p = img.at(x, y);
            if (p[0] < 40 && p[1] < 40 && p[2] < 40) n++;
        }
    return n;
}

// Orange jacket and trousers of character 0 at a given light level: the skin
// colour times the shade ramp (255, 160, 150 or 120 of 255).
int countOrange(const Image& img, int minRed, int maxRed) {
    int n = 0;
    for (int y = 70; y < 540; y++)
        for (int x = 20; x < 800; x++) {
            const uint8_t* p = img.at(x, y);
            if (p[0] < minRed || p[0] > maxRed) continue;
            float g = (float)p[1] / p[0], b = (float)p[2] / p[0];
            if (g > 0.38f && g < 0.65f && b < 0.25f) n++;
        }
    return n;
}

}  // namespace

TEST(ModelviewWindow, DrawsALitOutlinedFigureAndPlaysEveryAnimation) {
    GameRun run;
    ASSERT_TRUE(startXvfb(run, 31, 39));
    std::string log = "/tmp/tov_modelview_" + std::to_string(getpid()) + ".log";
    run.gamePid = startViewer(run, "0", log);
    ASSERT_GT(run.gamePid, 0);
    std::string window;
    bool found = waitFor(20, [&] {
        window = runWithDisplay(run, "xdotool search --name 'TOV model viewer' 2>/dev/null | head -1");
        return !window.empty();
    });
    if (!found) {
        stopGame(run);
        FAIL() << readFile(log);
    }
    run.window = window;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    Image lit;
    ASSERT_TRUE(grabScreen(run, lit));
    // Cel shading: the same cloth at full light and in shade.
    int bright = countOrange(lit, 200, 255), shaded = countOrange(lit, 95, 175);
    // The outline: switching it off takes black pixels away.
    sendKey(run, "o");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Image plain;
    ASSERT_TRUE(grabScreen(run, plain));
    int darkWith = countDark(lit), darkWithout = countDark(plain);
    sendKey(run, "o");

    // Every animation by name, one key press each.
    for (int i = 1; i < MD2_GAME_ANIMATIONS; i++) {
        sendKey(run, "Right");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::string text;
    bool all = waitFor(5, [&] {
        text = readFile(log);
        return text.find("animation 18 of 18:") != std::string::npos;
    });
    stopGame(run);
    std::printf("lit cloth %i, shaded cloth %i, dark pixels %i with outline, %i without\n", bright, shaded,
                darkWith, darkWithout);

    EXPECT_GT(bright, 1000) << "fully lit cloth";
    EXPECT_GT(shaded, 500) << "shaded cloth";
    EXPECT_GT(darkWith - darkWithout, 1000) << darkWith << " dark pixels with the outline, " << darkWithout
                                           << " without";
    EXPECT_TRUE(all) << text;
    for (const char* name : md2GameAnimations) EXPECT_NE(text.find(std::string(": ") + name + "\n"), std::string::npos) << name;
    std::remove(log.c_str());
}
