// Web servers on loopback ports chosen free at run time, for the updater's
// tests and benchmark.
//
// ScriptedServer: a thread with a raw listening socket on 127.0.0.1. For each
// connection it reads the request head and hands the path to the test's
// handler, which writes whatever bytes it likes (split headers, a cut body,
// nothing at all) and returns; the connection is then closed. Every request
// line seen is kept.
//
// PythonWebServer: Python's http.server serving a folder, as a child process
// ended by its pid.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes all of `data` (false when the peer went away).
bool sendAll(int fd, const std::string& data);
bool sendAll(int fd, const char* data, size_t size);

class ScriptedServer {
public:
    using Handler = std::function<void(int fd, const std::string& path, const std::atomic<bool>& stopping)>;
    // Listens on a free loopback port; port() is 0 when that failed.
    explicit ScriptedServer(Handler handler);
    ~ScriptedServer();  // stops the thread and closes every socket
    int port() const { return port_; }
    std::vector<std::string> requests();  // the request lines, in order

private:
    void run();
    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

class PythonWebServer {
public:
    // Serves `folder` on a free loopback port; port() is 0 when it did not start
    // answering within a few seconds.
    explicit PythonWebServer(const std::string& folder);
    ~PythonWebServer();  // ends the server by its pid
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback port free at the moment of asking (the kernel's choice).
int freeLoopbackPort();
// Waits until something accepts connections on the loopback port.
bool waitForPort(int port, double timeoutSeconds);
