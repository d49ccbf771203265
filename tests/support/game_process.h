// Running the real `tov` program from a test: under its own Xvfb, in a
// temporary copy of the run folder, with its console log captured in files.
//
// Typical window test:
//
//     GameRun run;
//     ASSERT_TRUE(startXvfb(run, 11, 19));             // first free display of :11..:19
//     ASSERT_TRUE(startGame(run, {}));                 // ./tov with no options
//     ASSERT_TRUE(waitForLog(run, "TOV up and running.", 20));
//     ASSERT_TRUE(findGameWindow(run, 10));
//     sendKey(run, "Escape");
//     Image a; grabScreen(run, a);
//     ...
//     stopGame(run);                                    // the game, then Xvfb, by pid
//
// A test that needs no window (options that end before the window opens)
// leaves out startXvfb: the program then runs without DISPLAY.
//
// Everything here shells out to Xvfb, xdotool and ImageMagick's `import`;
// nothing links against X or OpenGL, so headless tests and benchmarks can use
// it too. Every process started here is ended by its pid in stopGame (or in
// the destructor-free cleanup: call stopGame even when a test fails early,
// e.g. with a small scope guard).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct GameRun {
    int display = -1;        // the X display number, -1: none
    pid_t xvfbPid = -1;
    pid_t gamePid = -1;
    int exitStatus = -1;     // set by waitForExit once the game has ended
    std::string dir;         // temporary copy of the run folder the game runs in
    std::string outPath;     // the game's standard output
    std::string errPath;     // the game's standard error
    std::string window;      // X window id of "TovarokglGAME", once found
};

// Starts `Xvfb :N -screen 0 1024x768x24 -nolisten tcp` on the first display of
// first..last that is free, and waits until it answers. False if none started.
bool startXvfb(GameRun& run, int first, int last);

// Copies the run folder (TOV_GAME_DIR) into a fresh temporary folder and
// stores it in run.dir. The copy's LANBROADCAST is 127.255.255.255: a game
// under test looks for LAN games on the loopback only. startGame does this itself when run.dir is empty; call
// it first to change files in the copy before the game starts.
bool makeRunFolder(GameRun& run);

// Starts ./tov in run.dir with the given arguments. The environment gets
// DISPLAY (when Xvfb runs; else DISPLAY is removed), ALSOFT_DRIVERS=null and
// the extra "NAME=value" entries. Standard input is /dev/null.
bool startGame(GameRun& run, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {});

// The captured log so far: standard output, then standard error.
std::string readStdout(const GameRun& run);
std::string readStderr(const GameRun& run);
std::string readLog(const GameRun& run);

// Waits until `text` appears in the captured log (either stream). False on
// timeout or when the game ended without printing it.
bool waitForLog(const GameRun& run, const std::string& text, double timeoutSeconds);

// Waits until the game process ends; stores and returns its exit status
// (128 + signal when killed), -1 on timeout (the game keeps running).
int waitForExit(GameRun& run, double timeoutSeconds);

// Finds the game's window by its title and stores its id in run.window.
bool findGameWindow(GameRun& run, double timeoutSeconds);

// Input through xdotool, sent to the game's window. Key names are X keysym
// names: "a", "Return", "Escape", "Up", "F1", "BackSpace", "semicolon".
bool sendKey(const GameRun& run, const std::string& key);
bool keyDown(const GameRun& run, const std::string& key);
bool keyUp(const GameRun& run, const std::string& key);
bool mouseMove(const GameRun& run, int x, int y);   // screen pixels
bool mouseClick(const GameRun& run, int button);    // 1 left, 2 middle, 3 right

// A picture of the whole X screen, 8-bit RGB, rows top to bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};
bool grabScreen(const GameRun& run, Image& out);
// Also keeps the shot as a PNG (for looking at it while writing a test).
bool saveScreen(const GameRun& run, const std::string& pngPath);
// Reads a binary PPM (P6, maxval 255).
bool readPpm(const std::string& path, Image& out);

// Pixel checks over the rectangle x, y, w, h (clipped to the picture).
// Number of pixels whose colour differs between a and b by more than `tolerance`
// in any component.
int countChanged(const Image& a, const Image& b, int x, int y, int w, int h, int tolerance = 8);
// Number of pixels within `tolerance` of the colour r, g, b.
int countColour(const Image& img, int r, int g, int b, int x, int y, int w, int h,
                int tolerance = 8);

// Ends the game (SIGTERM, then SIGKILL after 2 s), then Xvfb, both by pid,
// and removes the temporary run folder. Safe to call twice.
void stopGame(GameRun& run);
// Ends one process by pid the same way and reaps it; returns its wait status.
int stopProcess(pid_t pid);

// Runs a shell command with DISPLAY set to the run's display; returns its
// standard output (trailing newline removed) and sets *status when given.
std::string runWithDisplay(const GameRun& run, const std::string& command, int* status = nullptr);

// ---- driving the menus and reading the log --------------------------------------------------
// The game runs full screen on the 1024 by 768 X screen that startXvfb makes;
// GUI units map onto it as the mouse handler maps pixels back.
const int kScreenW = 1024, kScreenH = 768;
int screenX(float gx);
int screenY(float gy);
// Moves onto a GUI point in two steps (the game sees the mouse arrive) and clicks.
void clickGui(const GameRun& run, float gx, float gy);
// Holds a key long enough for several frames to see it, even on a busy machine.
void holdKey(const GameRun& run, const std::string& key, double seconds);
// How often `what` occurs in `text`.
int occurrences(const std::string& text, const std::string& what);
// Waits until the game's log holds `what` at least `count` times.
bool waitForCount(const GameRun& run, const std::string& what, int count, double seconds);
