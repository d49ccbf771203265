// The network game's figures:
//   BM_NetStepNothingToReceive   the receive step of a frame when the peer sent nothing
//                                (target: < 30 us); also with the send step of the frame
//   BM_SilentSocketWait          what a timed 20 us wait on a silent socket really
//                                takes (why the receive step does not wait)
//   BM_FrameUnderJunkFlood       whole frame updates while 10,000 junk datagrams a
//                                second arrive: at a waiting host (on port 10100) and at
//                                a running match from the peer's own socket (target:
//                                every frame < 12 ms); reports the mean, the 99th
//                                percentile and the worst, in wall time and in the
//                                game thread's own processor time
//   BM_LoopbackMatch60s          two games (this process hosts, a forked child joins)
//                                play 60 s over loopback at 60 frames a second; bytes
//                                sent per second in each direction (bound: 50 sends x
//                                (112 + 24) bytes = 6.8 KB/s). Arg 1: two games of this
//                                build (keyed, tagged); arg 0: the joining side speaks
//                                the first records only, so its address is never
//                                proven: the host's bytes to it over the bytes from it
//                                (at most 3) and what the rule held back. Each prints
//                                the split of what was sent (first records, tags and
//                                proof, ground repair with its slices, impacts and
//                                score) and what the same match weighed in first
//                                records alone; after both, the keyed match's bytes,
//                                the unkeyed match's, their ratio, and the keyed
//                                match over its own first records (target: at most
//                                +15 %)
//   BM_TagDatagram, BM_CheckDatagram  the session tag of one datagram of 117 bytes
//                                (an update and a key record): sealing it, and checking
//                                it at the receiver (target: < 2 us each)
//   BM_ForgedConnect             a connect record with a forged source (an address
//                                that never reads), then a small datagram from it every
//                                0.2 s for 8 s of game: the host's bytes to it over the
//                                bytes from it (at most 3)
// The floods and the match stop by themselves (bounded in time and count).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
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
#include "match/player.h"
#include "net/extra.h"
#include "net/guard.h"
#include "net/impacts.h"
#include "net/net.h"
#include "net/repair.h"
#include "net/sync.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "bench/net_support.h"
#include "ui/settings.h"
#include "world/terrain.h"

using benchnet::gamePortFree;
using benchnet::Quiet;
using benchnet::threadCpuSeconds;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

int boundSocket(int port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    bind(s, (sockaddr*)&a, sizeof a);
    return s;
}

int portOf(int s) {
    sockaddr_in a;
    socklen_t n = sizeof a;
    getsockname(s, (sockaddr*)&a, &n);
    return ntohs(a.sin_port);
}



// A running network game on this side, its game socket connected to `peer`.
void connectGame(int peer, int side) {
    int s = boundSocket(0);
    sockaddr_in to = loopback(portOf(peer));
    connect(s, (sockaddr*)&to, sizeof to);
    sockaddr_in mine = loopback(portOf(s));
    connect(peer, (sockaddr*)&mine, sizeof mine);
    gameSocket = s;
    netSide = side;
    netActive = netConnected = 1;
    resetSync();
}

void endGame() {
    endNetworkGame();
    loadingScreenActive = 0;
    paused = 0;
}

// Sends junk at `rate` datagrams a second from `from` (to `port`, or on its
// connected peer when port is 0) until told to stop, at most `limit` datagrams.
void flood(int from, int port, int rate, std::atomic<bool>& stop, long limit, std::atomic<long>& sentCount) {
    uint8_t junk[256];
    uint32_t r = 12345;
    sockaddr_in to = loopback(port);
    double start = seamMonotonicClock();
    for (long sent = 0; !stop && sent < limit; sent++) {
        // paced: datagram n leaves at start + n / rate
        while (!stop && seamMonotonicClock() < start + (double)sent / rate) usleep(200);
        r = r * 1103515245u + 12345u;
        size_t n = 1 + (r >> 16) % 255;
        // junk rich in record marks: the scan's worst case
        for (size_t i = 0; i < n; i++) {
            r = r * 1103515245u + 12345u;
            junk[i] = (r >> 20) & 1 ? 0x42 : (uint8_t)(r >> 24);
        }
        if (port) sendto(from, junk, n, 0, (sockaddr*)&to, sizeof to);
        else send(from, junk, n, 0);
        sentCount = sent + 1;
    }
}


// One frame update of the arena match: its wall time, and in *cpu the time
// this thread really ran (the wall time also counts other programs' turns on
// a busy machine).
double timedFrame(double* cpu) {
    advanceClock(1.0 / 60);
    double c0 = threadCpuSeconds();
    double t0 = seamMonotonicClock();
    updateFrame();
    double t = seamMonotonicClock() - t0;
    *cpu = threadCpuSeconds() - c0;
    return t;
}

}  // namespace

static void BM_NetStepNothingToReceive(benchmark::State& state) {
    bool withSend = state.range(0) != 0;
    Quiet quiet;
    startArenaMatch();
    int peer = boundSocket(0);
    connectGame(peer, 1);
    for (auto _ : state) {
        if (withSend) sendState(gameSocket, 1);
        receiveState(gameSocket, 2);
        advanceClock(1e-3);  // the peer stays heard: no time-out while measuring
        lastHeardAt = fake.now;
    }
    state.SetLabel(withSend ? "send and receive" : "receive only");
    endGame();
    close(peer);
}
BENCHMARK(BM_NetStepNothingToReceive)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_SilentSocketWait(benchmark::State& state) {
    int s = boundSocket(0);
    double seconds = state.range(0) * 1e-6;
    for (auto _ : state) benchmark::DoNotOptimize(waitReadable(s, seconds));
    state.SetLabel(state.range(0) ? "20 us timed wait" : "no wait");
    close(s);
}
BENCHMARK(BM_SilentSocketWait)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_FrameUnderJunkFlood(benchmark::State& state) {
    bool waitingHost = state.range(0) == 0;
    int rate = (int)state.range(1);
    if (waitingHost && !gamePortFree()) {
        state.SkipWithError("UDP port 10100 is in use");
        return;
    }
    Quiet quiet;
    startArenaMatch();
    announceToMaster = 0;
    int peer = boundSocket(0);
    if (waitingHost) startHosting(GAME_PORT);
    else connectGame(peer, 1);
    std::atomic<bool> stop(false);
    std::atomic<long> flooded(0);
    std::thread flooder;
    double floodStart = seamMonotonicClock();
    if (rate > 0)
        flooder = std::thread(flood, peer, waitingHost ? (int)GAME_PORT : 0, rate, std::ref(stop), 60L * rate,
                              std::ref(flooded));
    std::vector<double> times;
    times.reserve(1 << 16);
    double worstCpu = 0;
    for (auto _ : state) {
        lastHeardAt = fake.now;  // the flood is the peer: it is heard
        double cpu;
        times.push_back(timedFrame(&cpu));
        if (cpu > worstCpu) worstCpu = cpu;
        benchmark::DoNotOptimize(players[1].x);
    }
    stop = true;
    if (flooder.joinable()) flooder.join();
    state.counters["junk_per_s"] = flooded / (seamMonotonicClock() - floodStart);
    benchnet::reportFrameTimes(state, times, worstCpu);
    state.SetLabel(std::string(waitingHost ? "waiting host" : "running match") +
                   (rate ? ", 10,000 junk datagrams/s" : ", no flood"));
    if (waitingHost) stopHosting();
    else endGame();
    close(peer);
}
BENCHMARK(BM_FrameUnderJunkFlood)
    ->Args({0, 0})->Args({0, 10000})->Args({1, 0})->Args({1, 10000})
    ->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// ---- a whole match over loopback ----------------------------------------------------------------

namespace {

double realClock() { return seamMonotonicClock(); }

// Plays `seconds` of frames at 60 a second on the real clock; the joining side
// presses a new set of keys every half second so both fighters act.
void playFor(double seconds, bool joining) {
    double start = realClock();
    double nextKeys = start;
    uint32_t r = joining ? 777 : 555;
    while (realClock() < start + seconds && netActive) {
        double frameStartAt = realClock();
        if (joining && frameStartAt >= nextKeys) {
            r = r * 1103515245u + 12345u;
            Player& p = players[2];
            p.keyUp = (r >> 16) & 1;
            p.keyDown = !p.keyUp && ((r >> 17) & 1);
            p.keyLeft = (r >> 18) & 1;
            p.keyRight = !p.keyLeft && ((r >> 19) & 1);
            p.keyAttack1 = (r >> 20) & 1;
            p.keyAttack2 = ((r >> 21) & 3) == 0;
            p.keyKi = ((r >> 23) & 3) == 0;
            nextKeys = frameStartAt + 0.5;
        }
        updateFrame();
        double left = 1.0 / 60 - (realClock() - frameStartAt);
        if (left > 0) usleep((useconds_t)(left * 1e6));
    }
}

void prepareSide() {
    startArenaMatch();
    seam.clock = realClock;
    frameStart = realClock();
    announceToMaster = 0;
    netTestMode = 0;
}

void startMatchAfterHandshake() {
    selectingCharacters = 0;
    players[1].characterChosen = players[2].characterChosen = 1;
    warmup = 0;
}

}  // namespace

// What one side of a match sent, from the counters of its process.
struct MatchBytes {
    int64_t sent, datagrams, first;  // everything; datagrams; the same sends in first records alone
    int64_t tags;                    // tag and proof records
    int64_t repair, slices;          // the ground repair's records, and of them the slices
    int64_t impacts;                 // numbered impacts, acknowledgements and score
};

static MatchBytes operator+(const MatchBytes& a, const MatchBytes& b) {
    return {a.sent + b.sent, a.datagrams + b.datagrams, a.first + b.first, a.tags + b.tags,
            a.repair + b.repair, a.slices + b.slices, a.impacts + b.impacts};
}

// The counters run since start-up (a forked side holds its parent's already),
// and the session's own start afresh with each game: read at the match's end.
static MatchBytes matchBytesNow() {
    return {bytesSent, datagramsSent, firstRecordBytes, (int64_t)sessionGuard.bytesAdded,
            (int64_t)groundSync.bytesSent, (int64_t)groundSync.slicesBytes, (int64_t)impactSync.bytesSent};
}

// What a side sent in its match: the counters since start-up less what they
// held before it, the session's own as they stand.
static MatchBytes matchBytesSince(const MatchBytes& before) {
    MatchBytes now = matchBytesNow();
    now.sent -= before.sent;
    now.datagrams -= before.datagrams;
    now.first -= before.first;
    return now;
}

static void BM_LoopbackMatch60s(benchmark::State& state) {
    const double seconds = 60;
    const bool keyed = state.range(0) != 0;
    if (!gamePortFree()) {
        state.SkipWithError("UDP port 10100 is in use");
        return;
    }
    for (auto _ : state) {
        int results[2], ready[2];
        if (pipe(results) != 0 || pipe(ready) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        pid_t child = fork();
        if (child == 0) {
            // the joining side
            close(results[0]);
            close(ready[1]);
            MatchBytes before = matchBytesNow();
            MatchBytes sent = {};
            uint32_t digsBefore = remoteDigs;
            {
                Quiet quiet;
                prepareSide();
                char go = 0;
                ssize_t r = read(ready[0], &go, 1);  // the host has bound its port
                (void)r;
                netSide = 2;
                joinOffersKeys = keyed ? 1 : 0;
                gameSocket = joinGame("127.0.0.1", GAME_PORT);
                if (gameSocket >= 0) {
                    startMatchAfterHandshake();
                    playFor(seconds, true);
                }
                sent = matchBytesSince(before);
            }
            std::fprintf(stderr, "joining side: %i paints, %u wants, %u slices applied, %u rejected, %u holes under the host's fighter, %u paints deferred\n",
                         recvMols, groundSync.wantsSent, groundSync.slicesApplied, groundSync.recordsRejected,
                         remoteDigs - digsBefore, paintsDeferred);
            ssize_t w = write(results[1], &sent, sizeof sent);
            (void)w;
            _exit(gameSocket >= 0 ? 0 : 1);
        }
        close(results[1]);
        close(ready[0]);
        MatchBytes host = {};
        uint64_t guardIn = 0, guardOut = 0, guardHeld = 0;
        int wasKeyed = -1;
        {
            Quiet quiet;
            prepareSide();
            netTestMode = 1;  // the computer drives the host's fighter
            MatchBytes before = matchBytesNow();
            uint32_t paintsBefore = paintsSent, digsBefore = remoteDigs;
            startHosting(GAME_PORT);
            ssize_t w = write(ready[1], "g", 1);
            (void)w;
            close(ready[1]);
            double giveUp = realClock() + 10;
            while (hosting && realClock() < giveUp) {
                pollHost();
                usleep(2000);
            }
            if (netActive) {
                startMatchAfterHandshake();
                playFor(seconds, false);
            }
            host = matchBytesSince(before);
            guardIn = sessionGuard.bytesIn;
            guardOut = sessionGuard.bytesOut;
            guardHeld = sessionGuard.bytesHeldBack;
            std::fprintf(stderr, "host: %u paints sent, %u holes under the joining side's fighter\n",
                         paintsSent - paintsBefore, remoteDigs - digsBefore);
            wasKeyed = sessionGuard.keyed;
            if (hosting) stopHosting();
            endGame();
        }
        MatchBytes join = {};
        ssize_t got = read(results[0], &join, sizeof join);
        close(results[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != (ssize_t)sizeof join || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the joining side did not play");
            return;
        }
        if (wasKeyed != (keyed ? 1 : 0)) {
            state.SkipWithError(keyed ? "the match was not keyed" : "the match was keyed");
            return;
        }
        MatchBytes both = host + join;
        auto perSecond = [&](int64_t bytes) { return bytes / seconds; };
        state.counters["host_to_joining_Bps"] = perSecond(host.sent);
        state.counters["joining_to_host_Bps"] = perSecond(join.sent);
        state.counters["host_sends_per_s"] = host.datagrams / seconds;
        state.counters["joining_sends_per_s"] = join.datagrams / seconds;
        state.counters["sent_Bps"] = perSecond(both.sent);
        state.counters["first_records_Bps"] = perSecond(both.first);
        std::printf("loopback match (%s): host -> joining %.0f bytes/s (%.1f datagrams/s), joining -> host %.0f "
                    "bytes/s (%.1f datagrams/s)\n",
                    keyed ? "keyed" : "first records", perSecond(host.sent), host.datagrams / seconds,
                    perSecond(join.sent), join.datagrams / seconds);
        // the split of what went out; "first records" is what of them really
        // went (a keyed side leaves out a key record that says nothing new)
        int64_t firstSent = both.sent - both.tags - both.repair - both.impacts;
        std::printf("  split: first records %.0f, tags and proof %.0f, ground repair %.0f (slices %.0f, checks and "
                    "sums %.0f), impacts, acknowledgements and score %.0f bytes/s\n",
                    perSecond(firstSent), perSecond(both.tags), perSecond(both.repair), perSecond(both.slices),
                    perSecond(both.repair - both.slices), perSecond(both.impacts));
        // today's build would have sent the same match in first records alone
        double overFirst = both.first > 0 ? (double)both.sent / (double)both.first - 1 : 0;
        state.counters["over_first_records"] = overFirst;
        std::printf("  the same match in first records alone: %.0f bytes/s; sent %.0f bytes/s: %+.1f %%\n",
                    perSecond(both.first), perSecond(both.sent), overFirst * 100);
        // the keyed match's bytes over those of the match of the first records,
        // both played in this run (the keyed one runs first; two matches of
        // their own, with their own play: the paints differ a little)
        static double keyedBytesPerSecond = 0, keyedOverFirst = 0;
        if (keyed) {
            keyedBytesPerSecond = perSecond(both.sent);
            keyedOverFirst = overFirst;
        } else if (keyedBytesPerSecond > 0) {
            double unkeyed = perSecond(both.sent);
            double ratio = keyedBytesPerSecond / unkeyed;
            state.counters["keyed_over_unkeyed"] = ratio;
            std::printf("keyed match %.0f bytes/s, match of the first records %.0f bytes/s: ratio %.3f (%+.1f %%); "
                        "keyed over the same match in first records alone %+.1f %% (target: at most +15 %%)\n",
                        keyedBytesPerSecond, unkeyed, ratio, (ratio - 1) * 100, keyedOverFirst * 100);
        }
        if (!keyed) {
            double ratio = guardIn ? (double)guardOut / (double)guardIn : 0;
            state.counters["unproven_ratio"] = ratio;
            state.counters["held_back_bytes"] = (double)guardHeld;
            std::printf("unproven peer of the first records: %llu bytes to it, %llu from it, ratio %.2f, %llu bytes "
                        "held back\n",
                        (unsigned long long)guardOut, (unsigned long long)guardIn, ratio, (unsigned long long)guardHeld);
        }
    }
}
BENCHMARK(BM_LoopbackMatch60s)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- the session tag ---------------------------------------------------------------------------------

namespace {

// A keyed pair of guards, as two games of this build hold them after the handshake.
void keyedPair(SessionGuard* host, SessionGuard* join) {
    guardReset(host, 1);
    guardReset(join, 2);
    guardNewShare(host);
    guardNewShare(join);
    uint8_t hostShare[KEY_SHARE_BYTES], joinShare[KEY_SHARE_BYTES];
    std::memcpy(hostShare, host->ownPublic, sizeof hostShare);
    std::memcpy(joinShare, join->ownPublic, sizeof joinShare);
    guardKeyHost(host, joinShare);
    guardKeyJoining(join, hostShare, host->cookie, -1);  // the proof window is over: plain datagrams
}

}  // namespace

static void BM_TagDatagram(benchmark::State& state) {
    SessionGuard host, join;
    keyedPair(&host, &join);
    uint8_t payload[117], out[300];
    for (int i = 0; i < 117; i++) payload[i] = (uint8_t)(i * 37);
    for (auto _ : state) {
        int n = guardSeal(&host, payload, sizeof payload, out, sizeof out, 0);
        benchmark::DoNotOptimize(n);
    }
    state.counters["bytes_added"] = (double)(guardSeal(&host, payload, sizeof payload, out, sizeof out, 0) - 117);
}
BENCHMARK(BM_TagDatagram)->Unit(benchmark::kMicrosecond);

static void BM_CheckDatagram(benchmark::State& state) {
    SessionGuard host, join;
    keyedPair(&host, &join);
    uint8_t payload[117];
    for (int i = 0; i < 117; i++) payload[i] = (uint8_t)(i * 37);
    // a supply of sealed datagrams, each checked once (a replay would be refused early)
    enum { kCount = 4096 };
    static uint8_t sealed[kCount][300];
    static int length[kCount];
    int next = kCount, accepted = 0;
    for (auto _ : state) {
        if (next == kCount) {
            state.PauseTiming();
            keyedPair(&host, &join);
            for (int k = 0; k < kCount; k++) length[k] = guardSeal(&host, payload, sizeof payload, sealed[k], 300, 0);
            next = 0;
            state.ResumeTiming();
        }
        int at = guardOpen(&join, sealed[next], length[next]);
        accepted += at > 0;
        next++;
    }
    if (accepted != (int)state.iterations()) state.SkipWithError("a good datagram was refused");
}
BENCHMARK(BM_CheckDatagram)->Unit(benchmark::kMicrosecond);

// ---- a forged connect record --------------------------------------------------------------------------

static void BM_ForgedConnect(benchmark::State& state) {
    if (!gamePortFree()) {
        state.SkipWithError("UDP port 10100 is in use");
        return;
    }
    for (auto _ : state) {
        double ratio = 0;
        uint64_t fromIt = 0, toIt = 0;
        {
            Quiet quiet;
            startArenaMatch();
            announceToMaster = 0;
            startHosting(GAME_PORT);
            int victim = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in va = loopback(0);
            va.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2, never read
            bind(victim, (sockaddr*)&va, sizeof va);
            uint8_t connectRecord[CONNECT_RECORD_SIZE] = {'c'};
            int32_t build = buildNumber;
            std::memcpy(connectRecord + 12, &build, 4);
            connectRecord[68] = 5;
            sockaddr_in host = loopback(GAME_PORT);
            sendto(victim, connectRecord, sizeof connectRecord, 0, (sockaddr*)&host, sizeof host);
            fromIt += sizeof connectRecord;
            for (int i = 0; i < 100 && hosting; i++) {
                pollHost();
                usleep(1000);
            }
            // a want for every slice of region 40 (level, 1 region, its mask and
            // 8 slice sums, no groups, no group sums)
            uint8_t want[128];
            uint8_t body[4 + 1 + 2 + 4 * SLICES_PER_REGION + 2] = {0, 0, 0, 0, 1, 40, 0xFF};
            putBody32(body, (uint32_t)groundSync.levelCode);
            int wantLength = encodeExtraRecord(REC_GROUND_WANT, body, sizeof body, want, sizeof want);
            for (int i = 0; i < 400 && netActive; i++) {
                if (i % 10 == 0) {
                    sendto(victim, want, (size_t)wantLength, 0, (sockaddr*)&host, sizeof host);
                    fromIt += (uint64_t)wantLength;
                }
                if (i % 3 == 0) paintDisc(-5 + (i % 100) * 0.1f, -1.9f, 0.3f, 0, 0, 0, 0);
                advanceClock(0.02);
                sendState(gameSocket, 1);
                receiveState(gameSocket, 2);
            }
            toIt = sessionGuard.bytesOut;
            ratio = fromIt ? (double)toIt / (double)fromIt : 0;
            close(victim);
            if (hosting) stopHosting();
            endGame();
        }
        state.counters["ratio"] = ratio;
        std::printf("forged connect: %llu bytes from the forged address, %llu sent to it: %.2f times\n",
                    (unsigned long long)fromIt, (unsigned long long)toIt, ratio);
    }
}
BENCHMARK(BM_ForgedConnect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
