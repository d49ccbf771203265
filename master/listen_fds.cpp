/*
 * Takes the listening sockets that a service manager hands over through the LISTEN_PID, LISTEN_FDS
 * and LISTEN_FDNAMES variables, checks that each is a listening IPv4 TCP socket, and gives them to
 * the list and chat slots. Slots are filled in three passes: by name, then by port, then in order.
 * The variables are removed on the first call, so a later call finds nothing handed over.
 * socketAddress reports the address and port a socket is bound to.
 */
#include "master/listen_fds.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int FIRST_FD = 3;  // SD_LISTEN_FDS_START
const int MAX_HANDED = 2;

// Accepts only a whole base-10 number within [low, high]. Null, empty, trailing characters or
// overflow give false and leave out untouched, so "2x" fails.
bool parseCount(const char* text, long low, long high, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || *end || v < low || v > high) return false;
    out = v;
    return true;
}

// The i-th colon-separated name of LISTEN_FDNAMES into name ("" when absent).
void nameOf(const char* names, int index, char* name, size_t size) {
    name[0] = 0;
    if (!names) return;
    const char* p = names;
    // Skips index colons; with fewer colons the name stays empty. For "list:chat" and index 1, p
    // ends up at "chat".
    for (int i = 0; i < index; i++) {
        p = strchr(p, ':');
        if (!p) return;
        p++;
    }
    size_t n = strcspn(p, ":");
    // Long names are cut to size - 1 characters.
    if (n >= size) n = size - 1;
    memcpy(name, p, n);
    name[n] = 0;
}

}  // namespace

bool takeHandedSockets(int listPort, int chatPort, HandedSockets& out, char* error, size_t errorSize) {
    out = HandedSockets();
    error[0] = 0;
    const char* pidText = getenv("LISTEN_PID");
    const char* countText = getenv("LISTEN_FDS");
    const char* namesText = getenv("LISTEN_FDNAMES");
    long pid = 0, count = 0;
    // A missing or unparsable LISTEN_PID counts as not for us.
    bool forUs = parseCount(pidText, 1, 0x7fffffffL, pid) && pid == (long)getpid();
    bool counted = parseCount(countText, 0, 0x7fffffffL, count);
    char names[256] = "";
    // Copied before unsetenv, which may invalidate getenv's pointer; at most 255 characters are
    // kept.
    if (namesText) snprintf(names, sizeof names, "%s", namesText);
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    if (!pidText && !countText) return true;  // started by hand: nothing handed over
    if (!forUs) return true;                  // meant for another process (a parent of ours)
    if (!counted) {
        snprintf(error, errorSize, "LISTEN_FDS is not a count: %s", countText ? countText : "(unset)");
        return false;
    }
    if (count > MAX_HANDED) {
        snprintf(error, errorSize, "%ld sockets handed over; at most 2 (the list and the chat port)", count);
        return false;
    }
    int ports[MAX_HANDED] = {};
    char fdNames[MAX_HANDED][64] = {};
    // Descriptors are consecutive from 3; any bad one fails the whole call.
    for (int i = 0; i < count; i++) {
        int fd = FIRST_FD + i;
        int type = 0, listening = 0;
        socklen_t typeLength = sizeof type, listeningLength = sizeof listening;
        sockaddr_in at{};
        socklen_t atLength = sizeof at;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM ||
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listeningLength) != 0 || !listening ||
            getsockname(fd, (sockaddr*)&at, &atLength) != 0 || at.sin_family != AF_INET) {
            snprintf(error, errorSize, "handed-over descriptor %d is not a listening IPv4 TCP socket", fd);
            return false;
        }
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        ports[i] = ntohs(at.sin_port);
        nameOf(names, i, fdNames[i], sizeof fdNames[i]);
    }
    bool used[MAX_HANDED] = {};
    // A slot is filled only while it is empty and the socket is unused, so an earlier pass wins.
    auto take = [&](int& slot, int i) {
        if (slot < 0 && !used[i]) {
            slot = FIRST_FD + i;
            used[i] = true;
        }
    };
    for (int i = 0; i < count; i++) {
        if (!strcmp(fdNames[i], "list")) take(out.listFd, i);
        else if (!strcmp(fdNames[i], "chat")) take(out.chatFd, i);
    }
    for (int i = 0; i < count; i++) {
        if (ports[i] == listPort) take(out.listFd, i);
        else if (ports[i] == chatPort) take(out.chatFd, i);
    }
    // With two unnamed sockets on other ports, fd 3 becomes list and fd 4 becomes chat.
    for (int i = 0; i < count; i++) {
        if (out.listFd < 0) take(out.listFd, i);
        else take(out.chatFd, i);
    }
    return true;
}

// Returns false when the socket is not IPv4 or address is too small for the dotted text; port is
// written only on success.
bool socketAddress(int fd, char* address, size_t addressSize, int* port) {
    sockaddr_in at{};
    socklen_t length = sizeof at;
    if (getsockname(fd, (sockaddr*)&at, &length) != 0 || at.sin_family != AF_INET) return false;
    if (!inet_ntop(AF_INET, &at.sin_addr, address, (socklen_t)addressSize)) return false;
    *port = ntohs(at.sin_port);
    return true;
}
