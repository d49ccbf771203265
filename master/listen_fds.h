// Listening sockets handed over at start by the service manager (systemd's
// socket activation): LISTEN_PID names this process, LISTEN_FDS says how many
// descriptors follow from 3 on, LISTEN_FDNAMES optionally names them (colon
// separated). tov-master takes the list and the chat socket from them and
// opens the ports it was not given itself.
#pragma once
#include <cstddef>

struct HandedSockets {
    int listFd = -1;  // -1: not handed over
    int chatFd = -1;
};

// Reads and then removes the three variables (so nothing started later sees
// them). Returns false, with the reason in error, when sockets were handed over
// that cannot serve: not IPv4 TCP listening sockets, or more than two. A
// socket is the list socket when it is named "list" (FileDescriptorName=list),
// else when it listens on listPort; likewise "chat" and chatPort; the ones
// left are taken in order for whatever is still missing.
bool takeHandedSockets(int listPort, int chatPort, HandedSockets& out, char* error, size_t errorSize);

// The IPv4 address (dotted, into address) and port a listening socket is bound
// to; false when it cannot be told.
bool socketAddress(int fd, char* address, size_t addressSize, int* port);
