// Games on the local network, measured:
//   BM_LanRowShown            from opening "join net" to the hosted game's row,
//                             with the host a second program on the loopback;
//                             both run their frames at 60 a second (target: < 1 s)
//   BM_FrameUnderLanQueries   whole frame updates of a waiting host (port 10100)
//                             while 10,000 LAN queries a second arrive, against no
//                             queries at all; the mean, the 99th percentile and the
//                             worst frame and the answers sent a second (the waiting
//                             host's flood figure of net_bench: every frame < 12 ms),
//                             with frames back to back (as net_bench's flood) and at
//                             60 a second (each frame then answers ~170 queries)
// The queries go to 127.255.255.255 and 127.0.0.1 only. Everything stops by
// itself (bounded in time and count).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "net/lan.h"
#include "net/net.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "ui/lan_rows.h"
#include "ui/menus.h"
#include "bench/net_support.h"
#include "ui/settings.h"

using benchnet::gamePortFree;
using benchnet::Quiet;
using benchnet::threadCpuSeconds;

namespace {



double realClock() { return seamMonotonicClock(); }

// A game at the menu on the real clock, asking for LAN games on the loopback only.
void prepareSide() {
    startArenaMatch();
    seam.clock = realClock;
    frameStart = realClock();
    announceToMaster = 0;
    std::strcpy(settings.lanBroadcast, "127.255.255.255");
    std::strcpy(settings.netName, "Brakka");
    clearMenus();
    buildMenus();
}

// Sleeps out the rest of a 60-a-second frame that began at `frameAt`.
void paceFrame(double frameAt) {
    double left = 1.0 / 60 - (realClock() - frameAt);
    if (left > 0) usleep((useconds_t)(left * 1e6));
}


// Sends the LAN query at `rate` a second to the game port on 127.0.0.1 until
// told to stop, at most `limit` of them; the answers are read and counted.
void queryFlood(int rate, std::atomic<bool>& stop, long limit, std::atomic<long>& sent,
                std::atomic<long>& answers) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(GAME_PORT);
    uint8_t query[LAN_QUERY_SIZE];
    char cookie[LAN_COOKIE_DIGITS + 1];
    makeLanCookie(cookie);
    encodeLanQuery(cookie, query);
    double start = realClock();
    for (long n = 0; !stop && n < limit; n++) {
        while (!stop && realClock() < start + (double)n / rate) {
            uint8_t back[256];
            while (recv(s, back, sizeof back, MSG_DONTWAIT) > 0) answers++;
            usleep(200);
        }
        sendto(s, query, sizeof query, 0, (sockaddr*)&to, sizeof to);
        sent = n + 1;
    }
    close(s);
}

}  // namespace

static void BM_LanRowShown(benchmark::State& state) {
    if (!gamePortFree()) {
        state.SkipWithError("UDP port 10100 is in use");
        return;
    }
    int ready[2];
    if (pipe(ready) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        // the host: waits for a player at 60 frames a second, at most 120 s
        close(ready[0]);
        Quiet quiet;
        prepareSide();
        startHosting(GAME_PORT);
        ssize_t w = write(ready[1], "h", 1);
        (void)w;
        close(ready[1]);
        double giveUp = realClock() + 120;
        while (hosting && realClock() < giveUp) {
            double at = realClock();
            pollHost();
            paceFrame(at);
        }
        _exit(0);
    }
    close(ready[1]);
    char go = 0;
    ssize_t r = read(ready[0], &go, 1);
    close(ready[0]);
    if (r != 1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        state.SkipWithError("the host did not start");
        return;
    }
    std::vector<double> times;
    {
        Quiet quiet;
        prepareSide();
        for (auto _ : state) {
            lanSearchStop();
            joinWindow.visible = 0;
            updateFrame();
            double opened = realClock();
            joinWindow.visible = 1;  // "join net" opens
            while (lanGameCount == 0 && realClock() < opened + 5) {
                double at = realClock();
                updateFrame();
                if (lanGameCount > 0) break;
                paceFrame(at);
            }
            double took = lanGameCount > 0 ? realClock() - opened : 5;
            state.SetIterationTime(took);
            times.push_back(took);
        }
        lanSearchStop();
        joinWindow.visible = 0;
        clearMenus();
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times) total += t;
    state.counters["mean_ms"] = times.empty() ? 0 : total / times.size() * 1e3;
    state.counters["worst_ms"] = times.empty() ? 0 : times.back() * 1e3;
    state.counters["over_1s"] = (double)std::count_if(times.begin(), times.end(), [](double t) { return t >= 1; });
    state.SetLabel("open \"join net\" -> row shown, host in another program");
}
BENCHMARK(BM_LanRowShown)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_FrameUnderLanQueries(benchmark::State& state) {
    int rate = (int)state.range(0);
    bool paced = state.range(1) != 0;  // frames at 60 a second: each answers a sixtieth of a second's queries
    if (!gamePortFree()) {
        state.SkipWithError("UDP port 10100 is in use");
        return;
    }
    Quiet quiet;
    startArenaMatch();
    announceToMaster = 0;
    std::strcpy(settings.netName, "Brakka");
    startHosting(GAME_PORT);
    std::atomic<bool> stop(false);
    std::atomic<long> sent(0), answers(0);
    std::thread flooder;
    int64_t answeredBefore = lanAnswersSent;
    double floodStart = realClock();
    if (rate > 0) flooder = std::thread(queryFlood, rate, std::ref(stop), 60L * rate, std::ref(sent), std::ref(answers));
    std::vector<double> times;
    times.reserve(1 << 16);
    double worstCpu = 0;
    for (auto _ : state) {
        advanceClock(1.0 / 60);
        double c0 = threadCpuSeconds();
        double t0 = realClock();
        updateFrame();
        times.push_back(realClock() - t0);
        worstCpu = std::max(worstCpu, threadCpuSeconds() - c0);
        if (paced) paceFrame(t0);
    }
    stop = true;
    if (flooder.joinable()) flooder.join();
    double seconds = realClock() - floodStart;
    state.counters["queries_per_s"] = sent / seconds;
    state.counters["answers_per_s"] = (lanAnswersSent - answeredBefore) / seconds;
    benchnet::reportFrameTimes(state, times, worstCpu);
    state.SetLabel(std::string(rate ? "waiting host, 10,000 LAN queries/s" : "waiting host, no queries") +
                   (paced ? ", 60 frames/s" : ", frames back to back"));
    stopHosting();
}
BENCHMARK(BM_FrameUnderLanQueries)
    ->Args({0, 0})->Args({10000, 0})->Args({0, 1})->Args({10000, 1})->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
