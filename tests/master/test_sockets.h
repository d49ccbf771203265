// Plain TCP and UDP helpers for the master-server tests: every socket talks to
// 127.0.0.1 only, and every wait has a limit.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "master/master_server.h"

int tcpConnect(int port);                       // blocking connect to 127.0.0.1:port, -1 on failure
// The same from another loopback address (e.g. "127.0.0.2") standing for
// another machine; with wait false the connect is not waited for (the socket
// is non-blocking then).
int tcpConnectFrom(const char* source, int port, bool wait = true);
bool tcpSend(int fd, const std::string& bytes);
// Reads what arrives within `seconds` (until the peer closes, or until
// `enough` says the text so far is enough).
std::string tcpRead(int fd, double seconds, const std::function<bool(const std::string&)>& enough = {});
// True when the peer has closed the connection within `seconds`.
bool tcpClosedByPeer(int fd, double seconds);
// A 70-byte registration record.
std::string registrationRecord(int build, int level, const std::string& name);
// Fetches the list from the master server's list port; its bytes.
std::string fetchList(int port);
// Waits until the predicate holds (checked every 10 ms), false after `seconds`.
bool waitFor(const std::function<bool()>& predicate, double seconds);

// tov-master in a thread of the test process, closed at the end of the scope.
class MasterThread {
public:
    explicit MasterThread(const MasterConfig& config);
    ~MasterThread();
    bool started = false;

private:
    std::thread thread;
};
// A configuration for tests: loopback only, no log.
MasterConfig testMasterConfig(int listPort, int chatPort);

// A UDP socket on 127.0.0.1:port that answers "PI" with "PI" after `delayMs`
// (as a hosting game does at its next frame), or never when delayMs < 0.
class PingAnswerer {
public:
    PingAnswerer(int port, int delayMs);
    ~PingAnswerer();
    bool bound = false;

private:
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};
