// The updater against real web servers on loopback ports chosen at run time:
// Python's http.server for the plain answers, a scripted raw-socket server for
// the awkward ones (no length, split packets, cut connections, silence,
// redirects, huge announcements).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/seam.h"
#include "net/updater.h"
#include "tests/support/fake_seam.h"
#include "tests/support/web_servers.h"
#include "ui/settings.h"

namespace {

// The contents of patch.exe before each update; an outcome that must keep nothing compares against
// this.
const char* const EARLIER = "an earlier patch";

// Every notice drawn, in order (repeats of one notice once).
std::vector<std::string> drawnNotices;
// This is installed as the frame hook, so each drawn frame records the current notice, and
// consecutive frames with one notice leave a single entry.
void recordDraw() {
    if (drawnNotices.empty() || drawnNotices.back() != noticeText) drawnNotices.push_back(noticeText);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

bool exists(const std::string& path) {
    struct stat info;
    // lstat makes a folder or a dangling link named this count as present too.
    return lstat(path.c_str(), &info) == 0;
}

// Bytes that look like a program: every value, no pattern a cut would hide.
std::string patchBytes(size_t size) {
    // A linear congruential generator with a fixed seed gives the same bytes for the same size on
    // every call. The value is shifted right by 23 to take high bits, because the low bits of such
    // a generator repeat with a short period.
    std::string bytes(size, 0);
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 23);
    }
    return bytes;
}

class Updater : public testing::Test {
protected:
    void SetUp() override {
        // Each test runs in a fresh root/run folder holding the earlier patch.exe, with root/site
        // as the folder served to the updater. The timeouts are cut short so cases that stall end
        // quickly.
        installFakeSeam();
        seam.drawFrame = recordDraw;
        drawnNotices.clear();
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        home = cwd;
        char tmpl[] = "/tmp/tovupdate.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        ASSERT_EQ(mkdir((root + "/site").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/run").c_str(), 0755), 0);
        ASSERT_EQ(chdir((root + "/run").c_str()), 0);
        writeFile("patch.exe", EARLIER);
        savedServer = settings.updateServer;
        updateStallTimeout = 1;
        updateConnectTimeout = 2;
        // Proxy variables are cleared so that no proxy from the environment sits between the
        // updater and the loopback servers.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }
    void TearDown() override {
        // The test leaves the temporary folder before deleting it, then puts the server setting,
        // timeouts and limits back to the values the other tests expect.
        chdir(home.c_str());
        std::system(("rm -rf '" + root + "'").c_str());
        std::snprintf(settings.updateServer, sizeof settings.updateServer, "%s", savedServer.c_str());
        updateStallTimeout = 20;
        updateConnectTimeout = 10;
        updateTotalLimit = 600;
        updatePatchLimit = (int64_t)512 * 1024 * 1024;
        hideLoadingScreen();
    }
    void useServer(const std::string& address) {
        std::snprintf(settings.updateServer, sizeof settings.updateServer, "%s", address.c_str());
    }
    void useServer(int port) { useServer("127.0.0.1:" + std::to_string(port)); }
    // Presses "update"; returns the console (standard output).
    std::string pressUpdate() {
        drawnNotices.clear();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        checkForUpdate();
        std::string out = testing::internal::GetCapturedStdout();
        // Standard error is captured only to keep it off the test output.
        testing::internal::GetCapturedStderr();
        return out;
    }
    // The finished state: the notice with its ok button, and either the new
    // patch or the earlier one untouched; never a partial file left over.
    void expectOutcome(const char* notice, const std::string& patch) {
        EXPECT_STREQ(noticeText, notice);
        EXPECT_EQ(noticeValue, 1);
        EXPECT_TRUE(readFile("patch.exe") == patch) << "patch.exe has " << readFile("patch.exe").size() << " bytes";
        EXPECT_FALSE(exists("patch.exe.part"));
    }
    std::string home, root, savedServer;
};

// ---- plain answers from Python's http.server ---------------------------------------

struct PlainCase {
    const char* name;
    const char* version;  // the served "version" file; nullptr: none (404)
    bool patchServed;     // "patch.exe" is there (else 404)
    const char* notice;
    bool downloads;
};

// Builds up to 3928 count as current, so only 3929 and higher download; an empty, wordy or missing
// version file gives no number and counts as current.
const PlainCase plainCases[] = {
    {"newer build", "version=3929", true, "done: restart tov", true},
    {"same build", "version=3928", true, "you have the latest version", false},
    {"older build", "version=12", true, "you have the latest version", false},
    {"no number", "version=", true, "you have the latest version", false},
    {"words, no number", "version=latest", true, "you have the latest version", false},
    {"no version file (404)", nullptr, true, "you have the latest version", false},
    {"no patch file (404)", "version=4000", false, "no patch on update server", false},
};

TEST_F(Updater, PlainWebServer) {
    // 3 * 1024 * 1024 + 17 = 3,145,745 bytes, the size the console must report for the download.
    const std::string patch = patchBytes(3 * 1024 * 1024 + 17);
    PythonWebServer server(root + "/site");
    ASSERT_NE(server.port(), 0) << "python3 -m http.server did not start";
    useServer(server.port());
    for (const PlainCase& c : plainCases) {
        SCOPED_TRACE(c.name);
        writeFile("patch.exe", EARLIER);
        // Both served files are removed before each case, so a case that writes neither gets a 404
        // from the server.
        unlink((root + "/site/version").c_str());
        unlink((root + "/site/patch.exe").c_str());
        if (c.version) writeFile(root + "/site/version", c.version);
        if (c.patchServed) writeFile(root + "/site/patch.exe", patch);
        std::string console = pressUpdate();
        expectOutcome(c.notice, c.downloads ? patch : EARLIER);
        EXPECT_EQ(drawnNotices.front(), "checking for updates");
        if (c.downloads) {
            for (const char* line : {"Found size header!\n", "found start!\n", "new version should be: 3929\n",
                                     "new version needed!\n", "Found header!\n", "File size should be: 3145745\n"})
                EXPECT_NE(console.find(line), std::string::npos) << line;
            EXPECT_NE(std::find(drawnNotices.begin(), drawnNotices.end(), "getting update"), drawnNotices.end());
        }
    }
}

// ---- awkward answers from a scripted server ----------------------------------------

enum Mode { WHOLE, NO_LENGTH, SPLIT, CUT, SILENT, STALL, HUGE, REDIRECT, REDIRECT_FTP, ENDLESS_REDIRECT, CHUNKED,
            CHUNKED_CUT, DRIBBLE };

void waitForPeer(int fd, const std::atomic<bool>& stopping) {
    // Polls in 50 ms steps until the client closes or the server stops, holding the connection
    // open without answering.
    char buffer[256];
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
}

// A pause between sends, so that header and body parts are likely to reach the updater in separate
// reads.
void gap() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

std::string head(const std::string& status, long long length, const std::string& extra = "") {
    // A negative length leaves out Content-Length; with Connection: close, the end of the body is
    // then only the closing connection.
    std::string h = "HTTP/1.1 " + status + "\r\n" + extra + "Connection: close\r\n";
    if (length >= 0) h += "Content-Length: " + std::to_string(length) + "\r\n";
    return h + "\r\n";
}

void answer(int fd, Mode mode, const std::string& body, const std::atomic<bool>& stopping) {
    // CUT, STALL and the chunked modes split the body at this point.
    size_t half = body.size() / 2;
    switch (mode) {
        case WHOLE: sendAll(fd, head("200 OK", (long long)body.size()) + body); break;
        case NO_LENGTH: sendAll(fd, head("200 OK", -1) + body); break;
        case SPLIT:
            sendAll(fd, head("200 OK", (long long)body.size()));
            gap();
            sendAll(fd, body.substr(0, half));
            gap();
            sendAll(fd, body.substr(half));
            break;
        // CUT announces the full length but sends only half before the handler returns.
        case CUT: sendAll(fd, head("200 OK", (long long)body.size()) + body.substr(0, half)); break;
        case SILENT: waitForPeer(fd, stopping); break;
        case STALL:
            sendAll(fd, head("200 OK", (long long)body.size()) + body.substr(0, half));
            waitForPeer(fd, stopping);
            break;
        case HUGE:
            // 600,000,000 bytes is more than the default limit of 512 * 1024 * 1024 = 536,870,912,
            // so the size announcement alone must stop the download.
            sendAll(fd, head("200 OK", 600000000LL) + body.substr(0, 100));
            waitForPeer(fd, stopping);
            break;
        case REDIRECT: sendAll(fd, head("302 Found", 0, "Location: /files/patch.bin\r\n")); break;
        case REDIRECT_FTP: sendAll(fd, head("302 Found", 0, "Location: ftp://127.0.0.1/patch.exe\r\n")); break;
        // Points back to the same path; the case expects 7 requests: the version, the first patch
        // request and five redirects followed.
        case ENDLESS_REDIRECT: sendAll(fd, head("302 Found", 0, "Location: /patch.exe\r\n")); break;
        case CHUNKED:
        case CHUNKED_CUT: {
            std::string h = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            char size[32];
            // Chunk sizes are written in hex. CHUNKED_CUT sends only the first chunk and never the
            // closing zero-size chunk.
            std::snprintf(size, sizeof size, "%zx\r\n", half);
            h += size + body.substr(0, half) + "\r\n";
            if (mode == CHUNKED) {
                std::snprintf(size, sizeof size, "%zx\r\n", body.size() - half);
                h += size + body.substr(half) + "\r\n0\r\n\r\n";
            }
            sendAll(fd, h);
            break;
        }
        case DRIBBLE:  // a byte every half second: never silent, never getting anywhere
            sendAll(fd, head("200 OK", (long long)body.size()));
            for (size_t i = 0; i < body.size() && !stopping; i++) {
                if (!sendAll(fd, body.data() + i, 1)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            break;
    }
}

struct AwkwardCase {
    const char* name;
    Mode version, patch;
    // The limit is an announced or counted size in bytes, compared with what the server sends.
    int64_t limit;  // updatePatchLimit for the case; 0: the game's
    const char* notice;
    bool downloads;
    int requests;   // requests the server saw
};

const AwkwardCase awkwardCases[] = {
    // Without a length the end of a cut answer looks like the end of the patch:
    // with no key to check it against, such a patch is not kept.
    {"no Content-Length: not kept unsigned", NO_LENGTH, NO_LENGTH, 0, "download failed", false, 2},
    {"chunked: its end is marked", WHOLE, CHUNKED, 0, "done: restart tov", true, 2},
    {"chunked, cut", WHOLE, CHUNKED_CUT, 0, "download failed", false, 2},
    {"a byte every half second", WHOLE, DRIBBLE, 0, "update server not answering", false, 2},
    {"header and body in separate packets", SPLIT, SPLIT, 0, "done: restart tov", true, 2},
    {"connection cut halfway", WHOLE, CUT, 0, "download failed", false, 2},
    {"version server accepts and never answers", SILENT, WHOLE, 0, "update server not answering", false, 1},
    {"patch server stops answering halfway", WHOLE, STALL, 0, "update server not answering", false, 2},
    {"Content-Length over the limit", WHOLE, HUGE, 0, "patch too big", false, 2},
    {"no Content-Length, body over the limit", WHOLE, NO_LENGTH, 1000, "patch too big", false, 2},
    {"redirect followed", WHOLE, REDIRECT, 0, "done: restart tov", true, 3},
    {"redirect to ftp refused", WHOLE, REDIRECT_FTP, 0, "download failed", false, 2},
    {"endless redirects end", WHOLE, ENDLESS_REDIRECT, 0, "download failed", false, 7},
};

TEST_F(Updater, AwkwardServers) {
    const std::string patch = patchBytes(200000);
    for (const AwkwardCase& c : awkwardCases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](int fd, const std::string& path, const std::atomic<bool>& stopping) {
            // The handler picks an answer by path; the redirect target always gets the whole
            // patch.
            if (path == "/version") answer(fd, c.version, "version=3929", stopping);
            else if (path == "/files/patch.bin") answer(fd, WHOLE, patch, stopping);
            else answer(fd, c.patch, patch, stopping);
        });
        ASSERT_NE(server.port(), 0);
        useServer(server.port());
        // A limit of 0 in the table stands for the default, 512 MiB.
        updatePatchLimit = c.limit ? c.limit : (int64_t)512 * 1024 * 1024;
        writeFile("patch.exe", EARLIER);
        auto start = std::chrono::steady_clock::now();
        pressUpdate();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        expectOutcome(c.notice, c.downloads ? patch : EARLIER);
        EXPECT_EQ((int)server.requests().size(), c.requests);
        EXPECT_LT(seconds, 15.0) << "the updater hung";  // a guard, not a speed test
        if (c.patch == SPLIT) {
            // the percentage was redrawn while the body came in
            bool shown = false;
            for (const std::string& n : drawnNotices)
                shown |= n.rfind("downloading patch: ", 0) == 0 && n != "downloading patch: 0%";
            EXPECT_TRUE(shown);
        }
    }
}

// A "patch.exe" that cannot be made: "no file rights" before the patch is asked for.
TEST_F(Updater, NoFileRightsBeforeConnecting) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& run);
    };
    const Case cases[] = {
        {"patch.exe is a folder",
         [](const std::string&) {
             unlink("patch.exe");
             mkdir("patch.exe", 0755);
         }},
        {"the temporary file cannot be made", [](const std::string&) { mkdir("patch.exe.part", 0755); }},
        {"the working folder is gone", [](const std::string& run) { std::system(("rm -rf '" + run + "'").c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case index, taken from its address in the array, gives each case its own folder:
        // run0, run1, run2.
        std::string run = root + "/run" + std::to_string(&c - cases);
        ASSERT_EQ(mkdir(run.c_str(), 0755), 0);
        ASSERT_EQ(chdir(run.c_str()), 0);
        writeFile("patch.exe", EARLIER);
        // Preparation runs after patch.exe is written, so each case breaks a folder that was in a
        // good state first.
        c.prepare(run);
        ScriptedServer server([](int fd, const std::string& path, const std::atomic<bool>& stopping) {
            answer(fd, WHOLE, path == "/version" ? "version=3929" : "new bytes", stopping);
        });
        useServer(server.port());
        pressUpdate();
        EXPECT_STREQ(noticeText, "no file rights");
        // Only the version is requested: the file check has to fail before the patch is asked for.
        EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /version HTTP/1.1"});
        EXPECT_NE(readFile("patch.exe"), "new bytes");
    }
}

// "patch.exe" turns into a folder while the patch is on its way: the whole
// download cannot take its place; "no file rights", and no file left behind.
TEST_F(Updater, PatchThatCannotBeReplacedAfterDownload) {
    ScriptedServer server([](int fd, const std::string& path, const std::atomic<bool>& stopping) {
        // The patch file is broken only when the patch itself is requested, after any check made
        // before the request has already passed.
        if (path == "/patch.exe") {
            unlink("patch.exe");
            mkdir("patch.exe", 0755);
        }
        answer(fd, WHOLE, path == "/version" ? "version=3929" : "new bytes", stopping);
    });
    useServer(server.port());
    pressUpdate();
    EXPECT_STREQ(noticeText, "no file rights");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(exists("patch.exe.part"));
}

// The setting: host:port, or behind http://, reaches the server; anything
// that is not a host name is refused before a connection is tried.
TEST_F(Updater, ServerAddressForms) {
    ScriptedServer server([](int fd, const std::string&, const std::atomic<bool>& stopping) {
        // Every reachable form gets a version no newer than the game's, so reaching the server
        // ends in "you have the latest version".
        answer(fd, WHOLE, "version=3928", stopping);
    });
    std::string port = std::to_string(server.port());
    struct Case {
        std::string address;
        const char* notice;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, "you have the latest version"},
        {"http://127.0.0.1:" + port + "/", "you have the latest version"},
        {"localhost:" + port, "you have the latest version"},
        {"127.0.0.1:" + std::to_string(freeLoopbackPort()), "connection refused"},
        {"", "update server not found"},
        {"127.0.0.1:" + port + "/version?x", "update server not found"},
        {"user@127.0.0.1:" + port, "update server not found"},
        {"127.0.0.1:99999", "update server not found"},
        {"127.0.0.1 :" + port, "update server not found"},
        {"ftp://127.0.0.1:" + port, "update server not found"},
        {"http://", "update server not found"},
    };
    size_t reached = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        useServer(c.address);
        pressUpdate();
        EXPECT_STREQ(noticeText, c.notice);
        EXPECT_EQ(noticeValue, 1);
        if (!std::strcmp(c.notice, "you have the latest version")) reached++;
    }
    // Forms refused before connecting never reach the server, so the server's request count equals
    // the number of forms that reached it.
    EXPECT_EQ(server.requests().size(), reached);
}

}  // namespace

// ---- Escape and signed updates ----------------------------------------------------

int escapeAfterPolls = -1;  // the poll that sees Escape; -1: never
int escapePolls = 0;
// With escapeAfterPolls at 3, polls 1 to 3 return false and every poll from the 4th returns true.
bool escapeOnPoll() { return escapeAfterPolls >= 0 && ++escapePolls > escapeAfterPolls; }

TEST_F(Updater, EscapeCancelsADownloadAndKeepsNothing) {
    const std::string patch = patchBytes(200000);
    ScriptedServer server([&](int fd, const std::string& path, const std::atomic<bool>& stopping) {
        answer(fd, path == "/version" ? WHOLE : STALL, path == "/version" ? "version=3929" : patch, stopping);
    });
    useServer(server.port());
    updateStallTimeout = 30;  // only Escape ends this one
    escapePolls = 0;
    escapeAfterPolls = 3;
    // The hook is put back after the call so later tests see the fake's own Escape handling.
    bool (*saved)() = seam.escapePressed;
    seam.escapePressed = escapeOnPoll;
    auto start = std::chrono::steady_clock::now();
    pressUpdate();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    escapeAfterPolls = -1;
    seam.escapePressed = saved;
    expectOutcome("download failed", EARLIER);
    EXPECT_LT(seconds, 10.0) << "Escape did not end the download";
}

// A download that keeps going, but too slowly to end within the total limit.
TEST_F(Updater, TotalLimitEndsADownloadThatNeverFinishes) {
    const std::string patch = patchBytes(200000);
    ScriptedServer server([&](int fd, const std::string& path, const std::atomic<bool>& stopping) {
        if (path == "/version") answer(fd, WHOLE, "version=3929", stopping);
        else answer(fd, DRIBBLE, patch, stopping);  // never silent for long
    });
    useServer(server.port());
    // The dribble sends a byte every half second, which keeps the stall timer from firing, so only
    // the 2-second total limit can end the download.
    updateStallTimeout = 30;
    updateTotalLimit = 2;  // whole seconds
    auto start = std::chrono::steady_clock::now();
    pressUpdate();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    expectOutcome("update server not answering", EARLIER);
    EXPECT_LT(seconds, 10.0);
}

// The publisher's key pair and signatures are made by minisign itself.
class SignedUpdater : public Updater {
protected:
    void SetUp() override {
        Updater::SetUp();
        keys = root + "/keys";
        ASSERT_EQ(mkdir(keys.c_str(), 0700), 0);
        // -W makes a key pair without a password, so signing later needs no input.
        ASSERT_EQ(run("minisign -G -W -p '" + keys + "/tov.pub' -s '" + keys + "/tov.key'"), 0);
        std::string pub = readFile(keys + "/tov.pub");
        size_t line = pub.find('\n');
        ASSERT_NE(line, std::string::npos);
        // The key is the second line of the public key file, the line after the untrusted comment.
        publicKey = pub.substr(line + 1, pub.find('\n', line + 1) - line - 1);
        ASSERT_EQ(publicKey.rfind("RW", 0), 0u) << publicKey;
    }
    void TearDown() override {
        // The key is cleared so that tests after this one check updates without a signature.
        settings.updateKey[0] = 0;
        Updater::TearDown();
    }
    // Output is discarded; only the exit status tells whether the command worked.
    static int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
    // Signs site/patch.exe (extra: "-l" for the older kind) into site/patch.exe.minisig.
    void sign(const std::string& extra = "") {
        // The signature is written beside the patch as site/patch.exe.minisig, where the handler
        // below serves it.
        ASSERT_EQ(run("minisign -S " + extra + " -s '" + keys + "/tov.key' -m '" + root + "/site/patch.exe'"), 0);
    }
    std::string keys, publicKey;
};

TEST_F(SignedUpdater, KeptOnlyWithAValidSignature) {
    const std::string patch = patchBytes(300000);
    enum Served { SIGNED, SIGNED_LEGACY, FORGED, OTHER_KEY, COMMENT_CHANGED, NO_SIGNATURE, GARBAGE };
    struct Case {
        const char* name;
        bool keySet;
        Served served;
        Mode mode;  // how patch.exe is answered
        const char* notice;
        bool kept;
    };
    const Case cases[] = {
        {"valid signature", true, SIGNED, WHOLE, "done: restart tov", true},
        {"valid signature of the older kind", true, SIGNED_LEGACY, WHOLE, "done: restart tov", true},
        {"valid signature, answer without a length", true, SIGNED, NO_LENGTH, "done: restart tov", true},
        {"cut answer without a length", true, SIGNED, NO_LENGTH, "patch signature invalid", false},
        {"patch changed after signing", true, FORGED, WHOLE, "patch signature invalid", false},
        {"signed with another key", true, OTHER_KEY, WHOLE, "patch signature invalid", false},
        {"trusted comment changed", true, COMMENT_CHANGED, WHOLE, "patch signature invalid", false},
        {"key set, no signature", true, NO_SIGNATURE, WHOLE, "patch signature invalid", false},
        {"key set, garbage signature", true, GARBAGE, WHOLE, "patch signature invalid", false},
        {"no key: unsigned patch", false, NO_SIGNATURE, WHOLE, "done: restart tov", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("patch.exe", EARLIER);
        writeFile(root + "/site/patch.exe", patch);
        unlink((root + "/site/patch.exe.minisig").c_str());
        // The forged and changed-comment cases start from a valid signature and are tampered with
        // afterwards.
        if (c.served == SIGNED || c.served == FORGED || c.served == COMMENT_CHANGED) sign();
        if (c.served == SIGNED_LEGACY) sign("-l");
        if (c.served == OTHER_KEY) {
            ASSERT_EQ(run("minisign -G -f -W -p '" + keys + "/other.pub' -s '" + keys + "/other.key'"), 0);
            ASSERT_EQ(run("minisign -S -s '" + keys + "/other.key' -m '" + root + "/site/patch.exe'"), 0);
        }
        std::string signature = readFile(root + "/site/patch.exe.minisig");
        if (c.served == COMMENT_CHANGED) {
            // "\ntrusted comment: " is 18 characters long, so the words go in right at the start
            // of the trusted comment text.
            size_t at = signature.find("\ntrusted comment: ");
            ASSERT_NE(at, std::string::npos);
            signature.insert(at + 18, "version 99999 ");
        }
        if (c.served == GARBAGE) signature = "untrusted comment: x\nRWQ=\ntrusted comment: y\n!!!\n";
        std::string served = patch;
        // Flipping one bit after signing keeps the size the same, so only the signature can catch
        // the change.
        if (c.served == FORGED) served[1234] ^= 1;
        bool cut = std::string(c.name).find("cut") != std::string::npos;
        // Half a body sent without a length looks complete to the download, so only the signature
        // check can reject it.
        if (cut) served.resize(served.size() / 2);
        // An empty key turns checking off; then an unsigned patch is kept, with an "unsigned
        // patch" warning drawn.
        snprintf(settings.updateKey, sizeof settings.updateKey, "%s", c.keySet ? publicKey.c_str() : "");
        ScriptedServer server([&](int fd, const std::string& path, const std::atomic<bool>& stopping) {
            if (path == "/version") answer(fd, WHOLE, "version=3929", stopping);
            else if (path == "/patch.exe") answer(fd, c.mode, served, stopping);
            else if (path == "/patch.exe.minisig" && c.served != NO_SIGNATURE) answer(fd, WHOLE, signature, stopping);
            else sendAll(fd, head("404 Not Found", 0));
        });
        useServer(server.port());
        std::string console = pressUpdate();
        expectOutcome(c.notice, c.kept ? patch : EARLIER);
        bool warned = std::find(drawnNotices.begin(), drawnNotices.end(), "unsigned patch") != drawnNotices.end();
        EXPECT_EQ(warned, !c.keySet);
        // verifySeconds must be above zero whenever a signed patch is kept, which shows the check
        // took place.
        if (c.keySet && c.kept) EXPECT_GT(updaterReport.verifySeconds, 0.0);
    }
}

// An https update server (Python's, with a certificate made for the test)
// whose patch.exe is a redirect: to https it is followed, down to http never,
// not even when the game came to https from http.
TEST_F(Updater, RedirectFromHttpsNeverGoesDownToHttp) {
    const std::string patch = patchBytes(50000);
    writeFile(root + "/site/patch.bin", patch);
    std::string cert = root + "/cert.pem", key = root + "/key.pem";
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                           "' >/dev/null 2>&1").c_str()),
              0);
    writeFile(root + "/https.py",
              "import http.server, ssl, sys\n"
              "port, target, cert, key, patch = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]\n"
              "class Handler(http.server.BaseHTTPRequestHandler):\n"
              "    def answer(self, status, body, extra=None):\n"
              "        self.send_response(status)\n"
              "        for k, v in (extra or {}).items(): self.send_header(k, v)\n"
              "        self.send_header('Content-Length', str(len(body)))\n"
              "        self.end_headers()\n"
              "        self.wfile.write(body)\n"
              "    def do_GET(self):\n"
              "        if self.path == '/version': self.answer(200, b'version=3929')\n"
              "        elif self.path.startswith('/files/'): self.answer(200, open(patch, 'rb').read())\n"
              "        else: self.answer(302, b'', {'Location': target + self.path})\n"
              "    def log_message(self, *args): pass\n"
              "server = http.server.HTTPServer(('127.0.0.1', port), Handler)\n"
              "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
              "context.load_cert_chain(cert, key)\n"
              "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
              "server.serve_forever()\n");
    int httpsPort = 0;
    // The lambda captures httpsPort by reference and reads it when each request comes in, so every
    // case can point the redirect at its own https port.
    ScriptedServer plain([&](int fd, const std::string& path, const std::atomic<bool>& stopping) {
        if (path == "/version") {
            answer(fd, WHOLE, "version=3929", stopping);
        } else if (path == "/patch.exe") {
            std::string to = "https://127.0.0.1:" + std::to_string(httpsPort) + "/patch.exe";
            sendAll(fd, head("302 Found", 0, "Location: " + to + "\r\n"));
        } else {
            answer(fd, WHOLE, patch, stopping);  // "/back/patch.exe": must never be asked for
        }
    });
    // Any request the plain server sees for /back shows that a redirect went down from https to
    // http.
    std::string back = "http://127.0.0.1:" + std::to_string(plain.port()) + "/back";
    // The updater is given the test certificate to check the https server against.
    std::snprintf(updateTrustFile, sizeof updateTrustFile, "%s", cert.c_str());
    struct Case {
        const char* name;
        bool fromHttp, toHttp;
        const char* notice;
        bool kept;
    };
    const Case cases[] = {{"https to https", false, false, "done: restart tov", true},
                          {"https to http", false, true, "download failed", false},
                          {"http to https to http", true, true, "download failed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int port = freeLoopbackPort();
        std::string portText = std::to_string(port);
        httpsPort = port;
        std::string target = c.toHttp ? back : "https://127.0.0.1:" + portText + "/files";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            // The child's output goes to /dev/null; if exec fails, _exit(127) ends the child
            // without running the parent's test code.
            dup2(null, 1);
            dup2(null, 2);
            execlp("python3", "python3", (root + "/https.py").c_str(), portText.c_str(), target.c_str(), cert.c_str(),
                   key.c_str(), (root + "/site/patch.bin").c_str(), (char*)nullptr);
            _exit(127);
        }
        // The child is killed and reaped before the start is asserted, so a failed start never
        // leaves a running server behind.
        bool up = waitForPort(port, 10);
        if (up) {
            writeFile("patch.exe", EARLIER);
            if (c.fromHttp) useServer(plain.port());
            else useServer("https://127.0.0.1:" + portText);
            pressUpdate();
            expectOutcome(c.notice, c.kept ? patch : EARLIER);
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(up) << "the https server did not start";
    }
    for (const std::string& request : plain.requests())
        EXPECT_EQ(request.find("/back"), std::string::npos) << "the game followed https down to http";
    // The trust file is cleared so later tests connect without this certificate.
    updateTrustFile[0] = 0;
}
