// The master server's and the browser's figures:
//   BM_MasterListRequests   tov-master (the real program) answering "GetMyList" on
//                           loopback, one connection per request, while 1,000 idle
//                           chat clients are connected (target: >= 5,000 lists/s);
//                           also reports its memory (VmRSS) before and with the clients;
//                           the requests come from 8,000 addresses (127.2.x.y) in turn,
//                           as from many players: one address may open only 60 a minute
//   BM_MasterUnderAttack    the same while 127.0.0.2 holds 2,000 connections (and keeps
//                           opening more) and a dozen connections flood the chat room
//                           (back from a new address each time one is dropped): list
//                           requests a second from other addresses
//                           (target: >= 5,000) and the time an honest member's chat line
//                           takes to reach another (target: < 0.5 s)
//   BM_OpenBrowser          "open netplay" with 20 listed games of which 10 never
//                           answer their ping: list, pings, chat room (target: < 1 s)
// BM_OpenBrowser uses the game's fixed ports 4666, 4668 and 10100 (on 127.0.0.1
// to 127.0.0.20); BM_MasterListRequests ports 34666 and 34668, BM_MasterUnderAttack
// 34676 and 34678.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "master/master_server.h"
#include "net/master.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "tests/support/game_process.h"
#include "ui/browser.h"
#include "ui/settings.h"

extern char** environ;

namespace {

void raiseFileLimit() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int connectFrom(const char* from, const char* to, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    if (from) {
        inet_pton(AF_INET, from, &at.sin_addr);
        bind(fd, (sockaddr*)&at, sizeof at);
    }
    at.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, to, &at.sin_addr);
    if (connect(fd, (sockaddr*)&at, sizeof at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool readAll(int fd, size_t want) {
    char buffer[2048];
    size_t got = 0;
    while (got < want) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) return false;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        got += (size_t)n;
    }
    return true;
}

// User and system CPU time of a process so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t at = text.rfind(')');
    if (at == std::string::npos) return 0;
    std::istringstream fields(text.substr(at + 2));
    std::string skip;
    for (int i = 0; i < 11; i++) fields >> skip;  // state .. cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / sysconf(_SC_CLK_TCK);
}

long rssKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Starts tov-master on 127.0.0.1 with the two ports (its log thrown away) and
// waits until a connection from `probeFrom` (null: any address) reaches its
// list port; the process id, or -1 when it cannot be started.
pid_t startMaster(int listPort, int chatPort, const char* probeFrom) {
    std::string program = std::string(TOV_BINARY_DIR) + "/tov-master";
    std::string list = std::to_string(listPort), chat = std::to_string(chatPort);
    char* argv[] = {(char*)program.c_str(), (char*)"--bind", (char*)"127.0.0.1", (char*)"--list-port",
                    (char*)list.c_str(), (char*)"--chat-port", (char*)chat.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int probe = -1;
    for (int i = 0; i < 100 && probe < 0; i++) {
        usleep(20000);
        probe = connectFrom(probeFrom, "127.0.0.1", listPort);
    }
    if (probe >= 0) close(probe);
    return pid;
}

void BM_MasterListRequests(benchmark::State& state) {
    raiseFileLimit();
    pid_t pid = startMaster(34666, 34668, nullptr);
    if (pid < 0) {
        state.SkipWithError("cannot start tov-master");
        return;
    }
    long before = rssKilobytes(pid);
    std::vector<int> idle;
    for (int i = 0; i < 1000; i++) {
        // 40 addresses with 25 members each: one address may hold 32 connections.
        char from[32];
        std::snprintf(from, sizeof from, "127.3.0.%d", i / 25 + 1);
        int fd = connectFrom(from, "127.0.0.1", 34668);
        if (fd < 0) break;
        std::string name = "idler" + std::to_string(i) + "\n";
        send(fd, name.data(), name.size(), MSG_NOSIGNAL);
        idle.push_back(fd);
    }
    usleep(500000);
    // Everyone's join lines have gone out; the clients stay connected and silent.
    long withClients = rssKilobytes(pid);
    long failures = 0;
    double cpuBefore = cpuSeconds(pid);
    int turn = 0;
    for (auto _ : state) {
        char from[32];
        std::snprintf(from, sizeof from, "127.2.%d.%d", turn / 250, turn % 250 + 1);
        turn = (turn + 1) % 8000;
        int fd = connectFrom(from, "127.0.0.1", 34666);
        if (fd < 0 || send(fd, "GetMyList", 9, MSG_NOSIGNAL) != 9 || !readAll(fd, 1608)) failures++;
        if (fd >= 0) close(fd);
    }
    double serverCpu = cpuSeconds(pid) - cpuBefore;
    state.SetItemsProcessed(state.iterations());
    // What one list costs the server itself; its own ceiling is 1 / this.
    state.counters["server_cpu_us_per_list"] = serverCpu * 1e6 / (double)state.iterations();
    state.counters["idle_chat_clients"] = (double)idle.size();
    state.counters["failed"] = (double)failures;
    state.counters["rss_kB_empty"] = (double)before;
    state.counters["rss_kB_1000_clients"] = (double)withClients;
    for (int fd : idle) close(fd);
    stopProcess(pid);
}
BENCHMARK(BM_MasterListRequests)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

double nowSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int connectNonBlockingFrom(const char* from, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, from, &at.sin_addr);
    bind(fd, (sockaddr*)&at, sizeof at);
    at.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    if (connect(fd, (sockaddr*)&at, sizeof at) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

void BM_MasterUnderAttack(benchmark::State& state) {
    raiseFileLimit();
    const int listPort = 34676, chatPort = 34678;
    pid_t pid = startMaster(listPort, chatPort, "127.0.0.9");
    if (pid < 0) {
        state.SkipWithError("cannot start tov-master");
        return;
    }

    // Two honest members on 127.0.0.3: one speaks every 250 ms, the other
    // notes when each line arrives.
    int speaker = connectFrom("127.0.0.3", "127.0.0.1", chatPort);
    int hearer = connectFrom("127.0.0.3", "127.0.0.1", chatPort);
    send(speaker, "Sheng\n", 6, MSG_NOSIGNAL);
    send(hearer, "Kira\n", 5, MSG_NOSIGNAL);
    usleep(200000);

    std::atomic<bool> running{true};
    // The crowd: 2,000 connections from one address, each sending a name, and
    // 200 more every second for as long as the run lasts.
    std::vector<int> crowd;
    for (int i = 0; i < 2000; i++) {
        int fd = connectNonBlockingFrom("127.0.0.2", chatPort);
        if (fd >= 0) crowd.push_back(fd);
    }
    usleep(100000);
    for (size_t i = 0; i < crowd.size(); i++) send(crowd[i], "crowd\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
    std::thread storm([&] {
        while (running) {
            for (int i = 0; i < 20; i++) {
                int fd = connectNonBlockingFrom("127.0.0.2", chatPort);
                if (fd >= 0) close(fd);
            }
            usleep(100000);
        }
    });
    // The flood: a dozen members sending 240-byte lines as fast as they go,
    // and coming back from a fresh address (127.4.x.y) whenever the server
    // drops one, so that the per-address limits alone cannot end it.
    long long floodLines = 0;
    std::thread flood([&] {
        int fds[12];
        int nextAddress = 0;
        auto join = [&](int i) {
            char from[32];
            std::snprintf(from, sizeof from, "127.4.%d.%d", nextAddress / 250 % 250, nextAddress % 250 + 1);
            nextAddress++;
            fds[i] = connectNonBlockingFrom(from, chatPort);
            std::string name = "flood" + std::to_string(i) + "\n";
            usleep(2000);
            if (fds[i] >= 0) send(fds[i], name.data(), name.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        };
        for (int i = 0; i < 12; i++) join(i);
        std::string line;
        for (int k = 0; k < 10; k++) line += std::string(239, 'f') + "\n";  // ten lines a send
        char sink[4096];
        while (running) {
            for (int i = 0; i < 12; i++) {
                if (fds[i] < 0) continue;
                while (recv(fds[i], sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
                ssize_t n = send(fds[i], line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) floodLines += n / 240;
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    close(fds[i]);
                    join(i);
                }
            }
            usleep(1000);
        }
        for (int fd : fds)
            if (fd >= 0) close(fd);
    });
    // The honest line's way from speaker to hearer.
    std::atomic<double> latencySum{0}, latencyMax{0};
    std::atomic<int> heard{0}, said{0};
    std::thread honest([&] {
        std::string received;
        double sentAt[4096] = {};
        int next = 0;
        double lastSaid = 0;  // 4 lines a second: within a member's 5
        char buffer[4096];
        while (running) {
            double t = nowSeconds();
            if (t - lastSaid >= 0.25 && next < 4096) {
                std::string text = "line " + std::to_string(next) + "\n";
                sentAt[next++] = t;
                send(speaker, text.data(), text.size(), MSG_NOSIGNAL);
                lastSaid = t;
                said++;
            }
            pollfd p = {hearer, POLLIN, 0};
            if (poll(&p, 1, 5) != 1) continue;
            ssize_t n = recv(hearer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, (size_t)n);
            size_t end;
            while ((end = received.find('\n')) != std::string::npos) {
                std::string line = received.substr(0, end);
                received.erase(0, end + 1);
                if (line.rfind("Sheng: line ", 0) != 0) continue;
                int k = std::atoi(line.c_str() + 12);
                if (k < 0 || k >= next) continue;
                double latency = nowSeconds() - sentAt[k];
                latencySum = latencySum + latency;
                if (latency > latencyMax) latencyMax = latency;
                heard++;
            }
        }
    });
    usleep(500000);  // the attack under way

    double started = nowSeconds();
    long failures = 0;
    int turn = 0;
    for (auto _ : state) {
        char from[32];
        std::snprintf(from, sizeof from, "127.2.%d.%d", turn / 250, turn % 250 + 1);
        turn = (turn + 1) % 8000;
        int fd = connectFrom(from, "127.0.0.1", listPort);
        if (fd < 0 || send(fd, "GetMyList", 9, MSG_NOSIGNAL) != 9 || !readAll(fd, 1608)) failures++;
        if (fd >= 0) close(fd);
    }
    double elapsed = nowSeconds() - started;
    running = false;
    storm.join();
    flood.join();
    honest.join();
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = (double)failures;
    state.counters["honest_said"] = (double)said.load();
    state.counters["honest_heard"] = (double)heard.load();
    state.counters["honest_latency_ms_mean"] = heard ? latencySum.load() / heard.load() * 1000 : -1;
    state.counters["honest_latency_ms_max"] = latencyMax.load() * 1000;
    state.counters["flood_lines_per_s"] = (double)floodLines / elapsed;  // as taken by the sockets
    for (int fd : crowd) close(fd);
    close(speaker);
    close(hearer);
    stopProcess(pid);
}
BENCHMARK(BM_MasterUnderAttack)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 20 games on 127.0.0.1 .. 127.0.0.20: the first ten answer "PI" after 2 ms,
// the others never.
struct ListedGames {
    int registrations[20], udp[20];
    std::atomic<bool> stop{false};
    std::thread answerer;
    bool ready = true;
    ListedGames() {
        for (int i = 0; i < 20; i++) {
            char address[32];
            std::snprintf(address, sizeof address, "127.0.0.%d", i + 1);
            udp[i] = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(GAME_PORT);
            inet_pton(AF_INET, address, &at.sin_addr);
            if (bind(udp[i], (sockaddr*)&at, sizeof at) != 0) ready = false;
            registrations[i] = connectFrom(address, "127.0.0.1", MASTER_LIST_PORT);
            uint8_t record[70] = {'c'};
            record[12] = 3928 & 255;
            record[13] = 3928 >> 8;
            std::snprintf((char*)record + 16, 40, "game %d", i + 1);
            record[68] = 5;
            if (registrations[i] < 0 || send(registrations[i], record, 70, MSG_NOSIGNAL) != 70) ready = false;
        }
        answerer = std::thread([this] {
            while (!stop) {
                pollfd p[10];
                for (int i = 0; i < 10; i++) p[i] = {udp[i], POLLIN, 0};
                if (poll(p, 10, 20) <= 0) continue;
                for (int i = 0; i < 10; i++) {
                    if (!p[i].revents) continue;
                    char buffer[16];
                    sockaddr_in from{};
                    socklen_t length = sizeof from;
                    if (recvfrom(udp[i], buffer, sizeof buffer, 0, (sockaddr*)&from, &length) < 2) continue;
                    usleep(2000);  // a hosting game answers at its next frame
                    sendto(udp[i], "PI", 2, 0, (sockaddr*)&from, length);
                }
            }
        });
    }
    ~ListedGames() {
        stop = true;
        answerer.join();
        for (int i = 0; i < 20; i++) {
            if (registrations[i] >= 0) close(registrations[i]);
            close(udp[i]);
        }
    }
};

void BM_OpenBrowser(benchmark::State& state) {
    MasterConfig config;
    std::strcpy(config.bindAddress, "127.0.0.1");
    config.log = nullptr;
    if (!masterStart(config)) {
        state.SkipWithError("ports 4666/4668 are taken");
        return;
    }
    std::thread server(masterRun);
    {
        ListedGames games;
        usleep(200000);
        installFakeSeam();
        installBrowserHooks();
        std::strcpy(masterServerAddress, "127.0.0.1");
        int listed = 0, answered = 0;
        for (auto _ : state) {
            menuOpenNetplay();
            state.PauseTiming();
            listed = browserRowCount();
            answered = 0;
            for (int i = 0; i < SERVER_LIST_ENTRIES; i++)
                if (serverEntryUsed(i) && serverPings[i] != 999) answered++;
            closeChatRoom();
            state.ResumeTiming();
        }
        state.counters["listed"] = listed;
        state.counters["answered"] = answered;
        if (!games.ready) state.SkipWithError("could not set up the 20 games");
    }
    masterStop();
    server.join();
    masterClose();
}
BENCHMARK(BM_OpenBrowser)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
