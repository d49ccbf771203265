// The real program under its own Xvfb: the start-up log, the full-screen
// window, the fps line, and running on without a sound device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/game_process.h"

namespace {

size_t at(const std::string& text, const std::string& word, size_t from = 0) {
    return text.find(word, from);
}

}  // namespace

TEST(StartupWindow, OpensFullScreenAndCountsFrames) {
    GameRun run;
    ASSERT_TRUE(startXvfb(run, 11, 19));
    ASSERT_TRUE(startGame(run, {}));
    bool up = waitForLog(run, "TOV up and running.\n", 60);
    bool fps = waitForLog(run, "fps: ", 30);
    bool window = findGameWindow(run, 10);
    Image screen;
    bool shot = grabScreen(run, screen);
    // a window of another shape reports its size (the picture keeps its 4/3 projection)
    bool resized = false;
    if (window) {
        runWithDisplay(run, "timeout 5 xdotool windowsize " + run.window + " 1024 480");
        resized = waitForLog(run, "Setting GL window: 1024x480\n", 10);
    }
    std::string out = readStdout(run), err = readStderr(run);
    int exitStatus = run.exitStatus;
    stopGame(run);

    ASSERT_TRUE(up) << out << err;
    EXPECT_TRUE(fps) << out;
    EXPECT_TRUE(window);
    EXPECT_TRUE(resized);
    EXPECT_EQ(exitStatus, -1) << "the game ended by itself";
    // OpenGL start-up on the error stream, the driver on standard output
    size_t opengl = at(err, "Setting up opengl.\n");
    ASSERT_NE(opengl, std::string::npos) << err;
    EXPECT_LT(opengl, at(err, "Setting up soundsystem: FMOD.\nUsing: WINMM\n"));
    EXPECT_EQ(at(err, "Sounderror"), std::string::npos) << err;
    size_t version = at(out, "GL version: ");
    ASSERT_NE(version, std::string::npos) << out;
    float glVersion = 0;
    EXPECT_EQ(std::sscanf(out.c_str() + version, "GL version: %f.\n", &glVersion), 1);
    EXPECT_GE(glVersion, 1.1f);
    EXPECT_LT(version, at(out, "Vendor: "));
    EXPECT_LT(at(out, "Vendor: "), at(out, "Initialising data space for 1.\n"));
    EXPECT_EQ(at(out, "No multitexture support!"), std::string::npos);
    // the window: 800 by 600 first, then the whole screen
    size_t first = at(err, "Setting GL window: 800x600\n");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_NE(at(err, "Setting GL window: 1024x768\n", first), std::string::npos) << err;
    // the statistics line once a second: "fps: N" with a positive count
    size_t line = at(out, "fps: ");
    int frames = 0;
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(std::sscanf(out.c_str() + line, "fps: %i\n", &frames), 1);
    EXPECT_GT(frames, 0);
    // and the X server's picture of it
    ASSERT_TRUE(shot);
    EXPECT_EQ(screen.width, 1024);
    EXPECT_EQ(screen.height, 768);
}

TEST(StartupWindow, RunsOnWithoutASoundDevice) {
    GameRun run;
    ASSERT_TRUE(startXvfb(run, 11, 19));
    ASSERT_TRUE(startGame(run, {}, {"ALSOFT_DRIVERS=nosuchdriver"}));
    bool fps = waitForLog(run, "fps: ", 60);
    std::string out = readStdout(run), err = readStderr(run);
    stopGame(run);
    EXPECT_TRUE(fps) << out << err;
    EXPECT_NE(at(err, "Sounderror: Error initializing output device.\n"), std::string::npos) << err;
    EXPECT_NE(at(out, "TOV up and running.\n"), std::string::npos);
}

TEST(StartupWindow, DebugPrintsTheJoystickButtons) {
    GameRun run;
    ASSERT_TRUE(startXvfb(run, 11, 19));
    ASSERT_TRUE(startGame(run, {"--debug"}));
    bool started = waitForLog(run, "Setting up opengl.", 30);
    std::string out = readStdout(run);
    stopGame(run);
    ASSERT_TRUE(started);
    // "%i \n" with the toolkit's count (0: no joystick here), before the window
    int buttons = -1;
    size_t line = out.find(" \n");
    ASSERT_NE(line, std::string::npos) << out;
    size_t start = out.rfind('\n', line);
    start = start == std::string::npos ? 0 : start + 1;
    EXPECT_EQ(std::sscanf(out.c_str() + start, "%i \n", &buttons), 1);
    EXPECT_GE(buttons, 0);
    EXPECT_LT(line, out.find("GL version: "));
}
