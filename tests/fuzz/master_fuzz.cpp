// Fuzzes everything tov-master reads from its clients: registration records,
// "CYA" keep-alives and list requests on the list port, names and chat bytes
// on the chat port, with the clock moving between them so that the time
// limits, the guests and the folded log lines run too. The input is a series
// of steps: [what][length][bytes...]. Clients sit on socket pairs, three on
// each port, from two addresses; what the server sends them is read and
// thrown away.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "master/master_server.h"

namespace {

double fakeClock = 1000;
double clockNow() { return fakeClock; }
FILE* nullLog = nullptr;

enum { CLIENTS = 6 };
int peers[CLIENTS];
int slots[CLIENTS];

void drain() {
    char buffer[4096];
    for (int i = 0; i < CLIENTS; i++)
        if (peers[i] >= 0)
            while (recv(peers[i], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
}

void check() {
    MasterStats s = masterStats();
    if (s.connections < 0 || s.connections > CLIENTS || s.registrations < 0 || s.registrations > CLIENTS ||
        s.chatMembers < 0 || s.chatMembers > CLIENTS || s.outBytesWaiting < 0)
        std::abort();
    uint8_t list[MASTER_LIST_BYTES];
    int entries = masterBuildList(list);
    if (entries < 0 || entries > s.registrations) std::abort();
    for (int i = 0; i < entries; i++) {
        const uint8_t* e = list + 4 + i * MASTER_ENTRY_SIZE;
        if (!e[0] || !e[1] || e[12 + MASTER_NAME_SIZE - 1] != 0 || e[52 + MASTER_ADDRESS_SIZE - 1] != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!nullLog) nullLog = std::fopen("/dev/null", "w");
    MasterConfig config;
    config.listPort = 0;  // ports the system picks: nothing connects to them
    config.chatPort = 0;
    std::strcpy(config.bindAddress, "127.0.0.1");
    config.log = nullLog;
    config.clock = clockNow;
    config.maxConnectionsPerAddress = 4;
    config.newConnectionsPerMinute = 5;
    config.maxRegistrationsPerAddress = 2;
    config.listGamesPerAddress = 1;
    config.logFoldSeconds = 1;
    fakeClock = 1000;
    if (!masterStart(config)) return 0;
    for (int i = 0; i < CLIENTS; i++) {
        int pair[2];
        peers[i] = slots[i] = -1;
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) continue;
        peers[i] = pair[0];
        slots[i] = masterAdoptClient(pair[1], htonl(0x7f000001u + (uint32_t)(i & 1)), i >= 3);
    }
    size_t at = 0;
    while (at + 2 <= size) {
        uint8_t what = data[at], length = data[at + 1];
        at += 2;
        if (length > size - at) length = (uint8_t)(size - at);
        int client = what % 8;
        if (client < CLIENTS) {
            masterFeedClient(slots[client], data + at, length);
            at += length;
        } else if (client == 6) {
            fakeClock += length * 0.1;  // up to 25 s a step
            masterStep(0);
        } else {
            masterStep(0);
        }
        drain();
        check();
    }
    masterClose();
    for (int i = 0; i < CLIENTS; i++)
        if (peers[i] >= 0) close(peers[i]);
    return 0;
}
