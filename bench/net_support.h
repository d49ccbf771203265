// Small helpers shared by the network benchmarks (net_bench, lan_bench).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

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

}  // namespace benchnet
