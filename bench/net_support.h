// Small helpers shared by the network benchmarks (net_bench, lan_bench).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "net/net.h"

namespace benchnet {

// The game stops hosting when it cannot bind its port: look first.
inline bool gamePortFree() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(GAME_PORT);
    bool free = bind(s, (sockaddr*)&a, sizeof a) == 0;
    close(s);
    return free;
}

// The console stays quiet while the game prints its frame-by-frame lines.
struct Quiet {
    int saved;
    Quiet() {
        std::fflush(stdout);
        saved = dup(1);
        FILE* devnull = std::fopen("/dev/null", "w");
        dup2(fileno(devnull), 1);
        std::fclose(devnull);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// Processor time of the calling thread.
inline double threadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The frame figures of a flood benchmark: mean, 99th percentile and worst
// frame (wall clock), frames over 12 ms and the worst frame's processor time.
inline void reportFrameTimes(benchmark::State& state, std::vector<double>& times, double worstCpu) {
    std::sort(times.begin(), times.end());
    double total = 0;
    int over = 0;
    for (double t : times) {
        total += t;
        over += t > 0.012;
    }
    size_t n = times.size();
    state.counters["mean_ms"] = n ? total / n * 1e3 : 0;
    state.counters["p99_ms"] = n ? times[n * 99 / 100] * 1e3 : 0;
    state.counters["worst_ms"] = n ? times.back() * 1e3 : 0;
    state.counters["frames_over_12ms"] = over;
    state.counters["worst_cpu_ms"] = worstCpu * 1e3;
}

}  // namespace benchnet
