/*
 * Helpers for the master-server tests: loopback TCP clients, a 70-byte registration record, the
 * master server run on a thread of the test process, and a UDP socket that answers "PI". Each wait
 * runs against a deadline on the monotonic clock and polls in 10 or 20 ms slices, so a silent peer
 * ends the wait instead of hanging the test. MasterThread starts masterRun only after masterStart
 * succeeds; its destructor stops, joins, then closes, in that order.
 */
#include "tests/master/test_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// The monotonic clock keeps deadlines steady when the wall clock is changed.
double seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}
sockaddr_in loopback(int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons((uint16_t)port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
}
}  // namespace

int tcpConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = loopback(port);
    if (fd >= 0 && connect(fd, (sockaddr*)&at, sizeof at) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

int tcpConnectFrom(const char* source, int port, bool wait) {
    // With wait false the socket is non-blocking, so connect returns EINPROGRESS, which the test
    // below accepts as a started connection.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in at = loopback(port);
    if (bind(fd, (sockaddr*)&local, sizeof local) == 0 &&
        (connect(fd, (sockaddr*)&at, sizeof at) == 0 || (!wait && errno == EINPROGRESS)))
        return fd;
    close(fd);
    return -1;
}

bool tcpSend(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; the loop
        // resumes after partial sends.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

std::string tcpRead(int fd, double limit, const std::function<bool(const std::string&)>& enough) {
    std::string text;
    double end = seconds() + limit;
    while (seconds() < end) {
        // Checked before each poll, so `enough` sees the empty text first; a recv of 0 (peer
        // closed) or an error ends the read.
        if (enough && enough(text)) break;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
    }
    return text;
}

bool tcpClosedByPeer(int fd, double limit) {
    double end = seconds() + limit;
    while (seconds() < end) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Data that arrives is discarded; only a recv of 0 or an error counts as closed.
        if (n <= 0) return true;
    }
    return false;
}

// Layout: 'c' at 0, level little-endian at 4..7, build at 12..15, up to 39 name bytes from 16
// (zero padded, so terminated), 5 at 68. Build 3928 is 0x0F58, giving bytes 0x58, 0x0F, 0, 0 at
// 12.
std::string registrationRecord(int build, int level, const std::string& name) {
    std::string r(70, '\0');
    r[0] = 'c';
    for (int i = 0; i < 4; i++) {
        r[4 + i] = (char)(((uint32_t)level >> (8 * i)) & 255);
        r[12 + i] = (char)(((uint32_t)build >> (8 * i)) & 255);
    }
    for (size_t i = 0; i < name.size() && i < 39; i++) r[16 + i] = name[i];
    r[68] = 5;
    return r;
}

std::string fetchList(int port) {
    int fd = tcpConnect(port);
    if (fd < 0) return "";
    tcpSend(fd, "GetMyList");
    // Stops at MASTER_LIST_BYTES or after 2 s, whichever comes first.
    std::string list = tcpRead(fd, 2, [](const std::string& t) { return t.size() >= MASTER_LIST_BYTES; });
    close(fd);
    return list;
}

bool waitFor(const std::function<bool()>& predicate, double limit) {
    double end = seconds() + limit;
    while (seconds() < end) {
        if (predicate()) return true;
        usleep(10000);
    }
    // One last check, so a condition that became true during the final sleep still counts.
    return predicate();
}

MasterConfig testMasterConfig(int listPort, int chatPort) {
    MasterConfig config;
    config.listPort = listPort;
    config.chatPort = chatPort;
    std::strcpy(config.bindAddress, "127.0.0.1");
    config.log = nullptr;
    return config;
}

MasterThread::MasterThread(const MasterConfig& config) {
    started = masterStart(config);
    if (started) thread = std::thread(masterRun);
}

MasterThread::~MasterThread() {
    // Stop is asked before the join, and masterClose runs only once the thread has ended.
    masterStop();
    if (thread.joinable()) thread.join();
    masterClose();
}

PingAnswerer::PingAnswerer(int port, int delayMs) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = loopback(port);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bound = fd >= 0 && bind(fd, (sockaddr*)&at, sizeof at) == 0;
    if (!bound) return;
    // The thread uses fd and stop through `this`; the destructor joins it before closing fd.
    thread = std::thread([this, delayMs] {
        while (!stop) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[128];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, (sockaddr*)&from, &length);
            // With delayMs < 0 pings are still read, so the queue drains, but never answered.
            if (n < 2 || buffer[0] != 'P' || buffer[1] != 'I' || delayMs < 0) continue;
            usleep(delayMs * 1000);
            sendto(fd, "PI", 2, 0, (sockaddr*)&from, length);
        }
    });
}

PingAnswerer::~PingAnswerer() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
}
