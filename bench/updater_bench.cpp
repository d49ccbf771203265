// The updater's figures: a 20 MB patch from a loopback web server (a thread of
// this program), through the whole "update" button (version check, download,
// rename). The notice is redrawn from the transfer's progress; the redraw here
// is a stand-in frame that keeps the processor busy for frame_ms.
//   BM_UpdaterDownload/pace_mbps:P/frame_ms:F
//     P = 0: as fast as loopback goes; P > 0: the server sends P MB/s (a real
//     link); F = 0: no drawing at all (the transfer alone).
// Counters: redraws per download, redraw_share = time in redraws / transfer
// time, best_s = the fastest download of the run, slowdown = extra best time
// against the same pace without drawing (target: the notice costs under
// 10 %; the updater keeps its redraws under a twelfth of the time). At full
// loopback speed a download takes tens of milliseconds and the machine's load
// moves best_s more than the redraws do; the paced runs show the cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "core/seam.h"
#include "net/patch_signature.h"
#include "net/updater.h"
#include "tests/support/fake_seam.h"
#include "tests/support/web_servers.h"
#include "ui/settings.h"

namespace {

const size_t PATCH_SIZE = 20 * 1024 * 1024;
double frameCost = 0;

void standInFrame() {
    double end = seamMonotonicClock() + frameCost;
    while (seamMonotonicClock() < end) {
    }
}

const std::string& patch() {
    static std::string bytes = [] {
        std::string b(PATCH_SIZE, 0);
        uint32_t x = 1;
        for (char& c : b) {
            x = x * 1664525u + 1013904223u;
            c = (char)(x >> 24);
        }
        return b;
    }();
    return bytes;
}

void serve(int fd, const std::string& path, int paceMbps) {
    if (path == "/version") {
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\nversion=3929");
        return;
    }
    const std::string& body = patch();
    sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n");
    if (paceMbps <= 0) {
        sendAll(fd, body);
        return;
    }
    const size_t chunk = 64 * 1024;
    auto start = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < body.size(); sent += chunk) {
        size_t n = std::min(chunk, body.size() - sent);
        if (!sendAll(fd, body.data() + sent, n)) return;
        std::this_thread::sleep_until(start + std::chrono::duration<double>((double)(sent + n) /
                                                                            (paceMbps * 1024.0 * 1024.0)));
    }
}

// The best download without drawing, per pace: the base of "slowdown".
std::map<int, double> plainSeconds;

void BM_UpdaterDownload(benchmark::State& state) {
    int pace = (int)state.range(0);
    frameCost = state.range(1) / 1000.0;
    installFakeSeam();
    seam.drawFrame = standInFrame;
    char tmpl[] = "/tmp/tovupdatebench.XXXXXX";
    char cwd[4096];
    if (!mkdtemp(tmpl) || !getcwd(cwd, sizeof cwd) || chdir(tmpl) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    patch();
    ScriptedServer server([pace](int fd, const std::string& path, const std::atomic<bool>&) { serve(fd, path, pace); });
    std::snprintf(settings.updateServer, sizeof settings.updateServer, "127.0.0.1:%d", server.port());
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    double transfer = 0, redraw = 0, redraws = 0, best = 1e9;
    bool ok = true;
    for (auto _ : state) {
        std::fflush(stdout);
        int saved = dup(1), devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        checkForUpdate();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(devnull);
        struct stat info;
        ok &= stat("patch.exe", &info) == 0 && (size_t)info.st_size == PATCH_SIZE;
        transfer += updaterReport.transferSeconds;
        best = std::min(best, updaterReport.transferSeconds);
        redraw += updaterReport.redrawSeconds;
        redraws += updaterReport.redraws;
    }
    if (!ok) state.SkipWithError("the patch did not arrive whole");
    double n = (double)state.iterations();
    state.counters["download_s"] = transfer / n;
    state.counters["best_s"] = best;
    state.counters["redraws"] = redraws / n;
    state.counters["redraw_share"] = transfer > 0 ? redraw / transfer : 0;
    state.counters["MB_per_s"] = transfer > 0 ? PATCH_SIZE * n / transfer / (1024 * 1024) : 0;
    if (frameCost == 0) plainSeconds[pace] = best;
    else if (plainSeconds.count(pace)) state.counters["slowdown"] = best / plainSeconds[pace] - 1;
    chdir(cwd);
    std::system((std::string("rm -rf '") + tmpl + "'").c_str());
}

}  // namespace

BENCHMARK(BM_UpdaterDownload)
    ->ArgNames({"pace_mbps", "frame_ms"})
    ->Args({0, 0})->Args({0, 5})->Args({0, 25})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdaterDownload)
    ->ArgNames({"pace_mbps", "frame_ms"})
    ->Args({10, 0})->Args({10, 5})->Args({10, 25})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The signature check of a 20 MB patch (minisign's prehashed signature, made
// by minisign itself): what the updater adds once a download is in.
namespace {
void BM_PatchSignatureCheck(benchmark::State& state) {
    char folder[] = "/tmp/tovsign.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string dir = folder;
    {
        std::string bytes(PATCH_SIZE, 0);
        uint32_t x = 99;
        for (char& c : bytes) c = (char)((x = x * 1103515245u + 12345u) >> 23);
        FILE* f = std::fopen((dir + "/patch.exe").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string quiet = " >/dev/null 2>&1";
    if (std::system(("minisign -G -W -p " + dir + "/k.pub -s " + dir + "/k.key" + quiet).c_str()) != 0 ||
        std::system(("minisign -S -s " + dir + "/k.key -m " + dir + "/patch.exe" + quiet).c_str()) != 0) {
        state.SkipWithError("minisign failed");
        std::system(("rm -rf " + dir).c_str());
        return;
    }
    auto slurp = [](const std::string& path) {
        std::string text;
        FILE* f = std::fopen(path.c_str(), "rb");
        char buffer[4096];
        size_t n;
        while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        if (f) std::fclose(f);
        return text;
    };
    std::string pub = slurp(dir + "/k.pub");
    std::string key = pub.substr(pub.find('\n') + 1);
    key = key.substr(0, key.find('\n'));
    std::string signature = slurp(dir + "/patch.exe.minisig");
    bool valid = true;
    for (auto _ : state) {
        char why[128];
        valid &= patchSignatureValid((dir + "/patch.exe").c_str(), signature.data(), signature.size(), key.c_str(),
                                     why, sizeof why);
    }
    if (!valid) state.SkipWithError("the signature did not verify");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)PATCH_SIZE);
    std::system(("rm -rf " + dir).c_str());
}
}  // namespace
BENCHMARK(BM_PatchSignatureCheck)->UseRealTime()->Unit(benchmark::kMillisecond);
