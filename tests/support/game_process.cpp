/*
 * Runs the real game binary as a child process for end-to-end tests. startXvfb finds a free X
 * display and records it in the GameRun. startGame copies the game folder into a temporary run
 * folder, limits LAN broadcasts to loopback and forks the game with its output sent to log files
 * there. The wait helpers poll those logs or the process; findGameWindow must succeed before the
 * xdotool input helpers do anything, and grabScreen with countChanged or countColour compares
 * screenshots. stopGame ends the game and Xvfb and deletes the run folder.
 */
#include "tests/support/game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/seam.h"

#ifndef TOV_GAME_DIR
#define TOV_GAME_DIR "build/game"
#endif

namespace {

double monotonic() { return seamMonotonicClock(); }

void sleepMs(int ms) { usleep(ms * 1000); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each single quote becomes close, escaped quote, reopen: it's turns into 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// True when something accepts connections on the X server's local socket.
bool displayAnswers(int display) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", display);
    bool ok = connect(fd, (sockaddr*)&addr, sizeof addr) == 0;
    close(fd);
    return ok;
}

// Polls without blocking: 0 from waitpid means still running; anything else, including an already
// reaped pid, counts as gone, and status is filled only when this call reaped it.
bool processAlive(pid_t pid, int* status) {
    if (pid <= 0) return false;
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == 0) return true;
    if (r == pid && status) *status = st;
    return false;
}

int decodeStatus(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // A death by signal reads as 128 plus the signal, so SIGKILL gives 137, as shells report it.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

}  // namespace

// Returns the raw wait status, not the decoded one; a process already reaped earlier yields 0.
int stopProcess(pid_t pid) {
    if (pid <= 0) return -1;
    int st = 0;
    if (!processAlive(pid, &st)) return st;
    kill(pid, SIGTERM);
    double end = monotonic() + 2.0;
    while (monotonic() < end) {
        if (!processAlive(pid, &st)) return st;
        sleepMs(10);
    }
    // After two seconds of polling every 10 ms the process is killed outright and waited for.
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return st;
}

bool startXvfb(GameRun& run, int first, int last) {
    for (int n = first; n <= last; n++) {
        char lock[64];
        std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
        // A lock file or an answering socket marks the display as taken.
        if (access(lock, F_OK) == 0 || displayAnswers(n)) continue;
        pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            int nul = open("/dev/null", O_RDWR);
            dup2(nul, 0);
            dup2(nul, 1);
            dup2(nul, 2);
            char disp[16];
            std::snprintf(disp, sizeof disp, ":%d", n);
            // The server's output goes to /dev/null; 127 is the exit code if Xvfb cannot be run.
            execlp("Xvfb", "Xvfb", disp, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   (char*)nullptr);
            _exit(127);
        }
        // The server gets up to 10 s to accept connections before this display is given up.
        double end = monotonic() + 10.0;
        bool up = false, died = false;
        while (monotonic() < end) {
            if (!processAlive(pid, nullptr)) {
                died = true;
                break;
            }
            if (displayAnswers(n)) {
                up = true;
                break;
            }
            sleepMs(20);
        }
        if (up) {
            run.display = n;
            run.xvfbPid = pid;
            return true;
        }
        // A server that stayed alive without answering is stopped before the next display is
        // tried.
        if (!died) stopProcess(pid);
    }
    return false;
}

bool makeRunFolder(GameRun& run) {
    // A run keeps its folder across restarts of the game.
    if (!run.dir.empty()) return true;
    char tmpl[] = "/tmp/tovrun.XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) return false;
    std::string cmd = "cp -r " + quote(TOV_GAME_DIR) + "/. " + quote(d);
    if (std::system(cmd.c_str()) != 0) return false;
    run.dir = d;
    // A game under test asks for LAN games on the loopback only, never on the
    // machine's networks: the broadcast on 127.255.255.255 reaches every game
    // of this machine.
    std::string conf = run.dir + "/etc/tov.conf";
    std::ifstream in(conf);
    std::string text, line;
    while (std::getline(in, line))
        if (line.compare(0, 13, "LANBROADCAST ") != 0) text += line + "\n";
    in.close();
    // Rewrites the file with the appended setting, creating it with just that line if it was
    // missing.
    std::ofstream(conf) << text << "LANBROADCAST 127.255.255.255\n";
    return true;
}

bool startGame(GameRun& run, const std::vector<std::string>& args,
               const std::vector<std::string>& env) {
    if (!makeRunFolder(run)) return false;
    run.outPath = run.dir + "/.stdout.log";
    run.errPath = run.dir + "/.stderr.log";
    run.exitStatus = -1;
    // Flushes stdio buffers so the child does not write out a copy of the parent's pending output.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(run.dir.c_str()) != 0) _exit(127);
        int in = open("/dev/null", O_RDONLY);
        int out = open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Any failure in the child exits with 127, which the waits later report as exit status
        // 127.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (run.display >= 0) {
            char disp[16];
            std::snprintf(disp, sizeof disp, ":%d", run.display);
            setenv("DISPLAY", disp, 1);
        } else {
            unsetenv("DISPLAY");
        }
        // Selects OpenAL Soft's null output so no sound device is needed.
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Entries are NAME=VALUE and those without '=' are skipped; they are applied last, so they
        // can override DISPLAY and the audio driver.
        for (const std::string& e : env) {
            size_t eq = e.find('=');
            if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        std::vector<char*> argv;
        argv.push_back((char*)"./tov");
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv("./tov", argv.data());
        _exit(127);
    }
    // Success only means the fork worked; a failed exec shows up later as exit status 127.
    run.gamePid = pid;
    return true;
}

std::string readStdout(const GameRun& run) { return readFile(run.outPath); }
std::string readStderr(const GameRun& run) { return readFile(run.errPath); }
// Stdout comes first and stderr after, so the order between the two streams is lost.
std::string readLog(const GameRun& run) { return readStdout(run) + readStderr(run); }

bool waitForLog(const GameRun& run, const std::string& text, double timeoutSeconds) {
    // Polls every 20 ms until the text shows up, the game ends or the time runs out.
    double end = monotonic() + timeoutSeconds;
    for (;;) {
        if (readLog(run).find(text) != std::string::npos) return true;
        int st;
        bool alive = processAlive(run.gamePid, &st);
        if (!alive) {
            // one last look: the text may have been written just before the end
            const_cast<GameRun&>(run).exitStatus = decodeStatus(st);
            // The pid is cleared through a cast on the const run so later waits see the game as
            // finished.
            const_cast<GameRun&>(run).gamePid = -1;
            return readLog(run).find(text) != std::string::npos;
        }
        if (monotonic() > end) return false;
        sleepMs(20);
    }
}

int waitForExit(GameRun& run, double timeoutSeconds) {
    // Once the game has been reaped, its stored status is returned again; -1 means the timeout
    // passed with the game still running.
    if (run.gamePid <= 0) return run.exitStatus;
    double end = monotonic() + timeoutSeconds;
    while (monotonic() < end) {
        int st;
        if (!processAlive(run.gamePid, &st)) {
            run.exitStatus = decodeStatus(st);
            run.gamePid = -1;
            return run.exitStatus;
        }
        sleepMs(10);
    }
    return -1;
}

std::string runWithDisplay(const GameRun& run, const std::string& command, int* status) {
    // The command runs in a shell; stderr is discarded, trailing newlines are stripped, and status
    // is -1 when the shell cannot start or does not exit normally.
    std::string cmd = "DISPLAY=:" + std::to_string(run.display) + " " + command + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return "";
    }
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool findGameWindow(GameRun& run, double timeoutSeconds) {
    double end = monotonic() + timeoutSeconds;
    while (monotonic() < end) {
        int st = -1;
        // The anchored pattern matches the window title exactly; only the first id is kept, and
        // the search is retried every 100 ms.
        std::string id =
            runWithDisplay(run, "timeout 5 xdotool search --name '^TovarokglGAME$'", &st);
        if (st == 0 && !id.empty()) {
            size_t nl = id.find('\n');
            run.window = id.substr(0, nl);
            return true;
        }
        sleepMs(100);
    }
    return false;
}

namespace {
bool xdotool(const GameRun& run, const std::string& args) {
    if (run.window.empty()) return false;
    int st = -1;
    // The window is focused before every action, and timeout stops a hung xdotool after 5 s.
    runWithDisplay(run, "timeout 5 xdotool windowfocus " + run.window + " " + args, &st);
    return st == 0;
}
}  // namespace

bool sendKey(const GameRun& run, const std::string& key) { return xdotool(run, "key " + quote(key)); }
bool keyDown(const GameRun& run, const std::string& key) {
    return xdotool(run, "keydown " + quote(key));
}
bool keyUp(const GameRun& run, const std::string& key) { return xdotool(run, "keyup " + quote(key)); }
bool mouseMove(const GameRun& run, int x, int y) {
    return xdotool(run, "mousemove " + std::to_string(x) + " " + std::to_string(y));
}
bool mouseClick(const GameRun& run, int button) {
    return xdotool(run, "click " + std::to_string(button));
}

bool readPpm(const std::string& path, Image& out) {
    std::string data = readFile(path);
    size_t pos = 0;
    auto skipSpace = [&]() {
        for (;;) {
            while (pos < data.size() && std::isspace((unsigned char)data[pos])) pos++;
            if (pos < data.size() && data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') pos++;
            } else {
                return;
            }
        }
    };
    auto number = [&](int& v) {
        skipSpace();
        // A number stops at the first non-digit or once its value reaches 100000.
        if (pos >= data.size() || !std::isdigit((unsigned char)data[pos])) return false;
        v = 0;
        while (pos < data.size() && std::isdigit((unsigned char)data[pos]) && v < 100000)
            v = v * 10 + (data[pos++] - '0');
        return true;
    };
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return false;
    pos = 2;
    int w, h, maxval;
    // Only binary P6 with maxval 255 is accepted, which import's -depth 8 produces.
    if (!number(w) || !number(h) || !number(maxval) || maxval != 255) return false;
    pos++;  // the single blank after maxval
    // A 1024 by 768 image needs 2359296 bytes after the header; trailing bytes are ignored.
    size_t need = (size_t)w * h * 3;
    if (w <= 0 || h <= 0 || data.size() < pos + need) return false;
    out.width = w;
    out.height = h;
    out.rgb.assign(data.begin() + pos, data.begin() + pos + need);
    return true;
}

bool grabScreen(const GameRun& run, Image& out) {
    char tmpl[] = "/tmp/tovshot.XXXXXX";
    // mkstemp only reserves a unique name; import writes over the closed file, and it is removed
    // whatever the outcome.
    int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    close(fd);
    int st = -1;
    runWithDisplay(run, std::string("timeout 20 import -window root -depth 8 ppm:") + tmpl, &st);
    bool ok = st == 0 && readPpm(tmpl, out);
    unlink(tmpl);
    return ok;
}

bool saveScreen(const GameRun& run, const std::string& pngPath) {
    int st = -1;
    runWithDisplay(run, "timeout 20 import -window root png:" + quote(pngPath), &st);
    return st == 0;
}

namespace {
// Shrinks the rectangle to the image: x = -10, w = 50 becomes x = 0, w = 40; a rectangle wholly
// outside ends with a width or height of zero or less, so the loops do nothing.
void clip(const Image& img, int& x, int& y, int& w, int& h) {
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    if (x + w > img.width) w = img.width - x;
    if (y + h > img.height) h = img.height - y;
}
}  // namespace

int countChanged(const Image& a, const Image& b, int x, int y, int w, int h, int tolerance) {
    // Returns -1 for images of different sizes; a pixel counts as changed when any channel differs
    // by more than tolerance.
    if (a.width != b.width || a.height != b.height) return -1;
    clip(a, x, y, w, h);
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            const uint8_t* p = a.at(i, j);
            const uint8_t* q = b.at(i, j);
            if (std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance ||
                std::abs(p[2] - q[2]) > tolerance)
                n++;
        }
    return n;
}

int countColour(const Image& img, int r, int g, int b, int x, int y, int w, int h, int tolerance) {
    clip(img, x, y, w, h);
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            const uint8_t* p = img.at(i, j);
            // A pixel matches only when all three channels are within tolerance, inclusive.
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                std::abs(p[2] - b) <= tolerance)
                n++;
        }
    return n;
}

void stopGame(GameRun& run) {
    if (run.gamePid > 0) {
        int st = stopProcess(run.gamePid);
        // A status already taken by an earlier wait is kept.
        if (run.exitStatus < 0) run.exitStatus = decodeStatus(st);
        run.gamePid = -1;
    }
    if (run.xvfbPid > 0) {
        stopProcess(run.xvfbPid);
        run.xvfbPid = -1;
    }
    // Only folders named like makeRunFolder's are removed; a failed removal is ignored.
    if (!run.dir.empty() && run.dir.rfind("/tmp/tovrun.", 0) == 0) {
        std::string cmd = "rm -rf " + quote(run.dir);
        if (std::system(cmd.c_str()) != 0) {
        }
        run.dir.clear();
    }
}

// ---- driving the menus and reading the log --------------------------------------------------

int screenX(float gx) { return (int)std::lround((gx + 2.75f) / 5.5f * kScreenW); }
// GUI y runs from 2.1 at the top to -2.1 at the bottom, so gy = 0 lands at half the screen height;
// screenX likewise maps gx from -2.75 to 2.75 across the width.
int screenY(float gy) { return (int)std::lround((2.1f - gy) / 4.2f * kScreenH); }

void clickGui(const GameRun& run, float gx, float gy) {
    // Moving first to 3 pixels below and then onto the point gives a real pointer motion onto the
    // target even when the pointer already rests there; the pauses give the game 0.3, 0.5 and 0.8
    // s to react.
    mouseMove(run, screenX(gx), screenY(gy) + 3);
    usleep(300000);
    mouseMove(run, screenX(gx), screenY(gy));
    usleep(500000);
    mouseClick(run, 1);
    usleep(800000);
}

void holdKey(const GameRun& run, const std::string& key, double seconds) {
    keyDown(run, key);
    usleep((useconds_t)(seconds * 1e6));
    keyUp(run, key);
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // Matches may overlap because the search restarts one past each hit: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

bool waitForCount(const GameRun& run, const std::string& what, int count, double seconds) {
    // Checks every 0.2 s by counting steps, not by the clock, so time spent reading the log makes
    // the real wait longer than seconds.
    for (double t = 0; t < seconds; t += 0.2) {
        if (occurrences(readLog(run), what) >= count) return true;
        usleep(200000);
    }
    return false;
}
