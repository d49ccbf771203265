/*
 * Provides loopback test servers and socket helpers. ScriptedServer binds port 0, keeps the
 * kernel-chosen port and runs a polling accept loop on its own thread; the loop reads each request
 * head, stores its first line under the mutex and hands the path to the handler before closing the
 * connection. PythonWebServer takes a free port, spawns python3's http.server with its output sent
 * to /dev/null and waits until the port accepts. The shared stopping flag lets the destructor end
 * both the accept loop and a running handler.
 */
#include "tests/support/web_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// Passed to posix_spawnp so the server child gets the test's environment.
extern char** environ;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Reads the request head (up to the empty line, at most 8 KB, at most 5 s)
// and returns its first line; "" when none came.
std::string readRequestLine(int fd, const std::atomic<bool>& stopping) {
    std::string head;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 && !stopping &&
           std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms poll keeps the stopping flag and the 5 s deadline checked even when the client
        // sends nothing.
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[1024];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // A closed or failed connection ends reading; whatever arrived is still searched for a
        // first line.
        if (n <= 0) break;
        head.append(buffer, (size_t)n);
    }
    size_t end = head.find("\r\n");
    return end == std::string::npos ? "" : head.substr(0, end);
}

}  // namespace

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE; a partial
        // send advances the pointer and loops.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

bool sendAll(int fd, const std::string& data) { return sendAll(fd, data.data(), data.size()); }

// The socket is closed before returning, so the port is only free at that moment; 0 means no port
// could be had.
int freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, (sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (sockaddr*)&a, &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool waitForPort(int port, double timeoutSeconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < until) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port);
        bool ok = fd >= 0 && connect(fd, (sockaddr*)&a, sizeof a) == 0;
        if (fd >= 0) close(fd);
        if (ok) return true;
        usleep(50000);
    }
    return false;
}

ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) return;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (bind(listenFd_, (sockaddr*)&a, sizeof a) != 0 || listen(listenFd_, 8) != 0 ||
        getsockname(listenFd_, (sockaddr*)&a, &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    // The thread starts only once the port is known; on any earlier failure port_ stays 0, no
    // thread runs and the destructor skips the join.
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    // The flag is set first so run and readRequestLine notice it within one 50 ms poll; the
    // listening socket is closed only after the join, so run never polls a closed descriptor.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) close(listenFd_);
}

std::vector<std::string> ScriptedServer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void ScriptedServer::run() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string line = readRequestLine(fd, stopping_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(line);
        }
        // "GET /path HTTP/1.1" -> "/path"
        size_t a = line.find(' '), b = line.rfind(' ');
        std::string path = a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : "";
        // An empty line is still stored, but the handler is not called.
        if (!line.empty()) handler_(fd, path, stopping_);
        close(fd);
    }
}

PythonWebServer::PythonWebServer(const std::string& folder) {
    int port = freeLoopbackPort();
    if (!port) return;
    std::string portText = std::to_string(port);
    const char* argv[] = {"python3", "-m", "http.server", portText.c_str(), "--bind", "127.0.0.1",
                          "--directory", folder.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, (char* const*)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return;
    }
    // port_ stays 0 unless the server accepts a connection within 10 s.
    if (waitForPort(port, 10)) port_ = port;
}

PythonWebServer::~PythonWebServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Allows up to 40 × 50 ms = 2 s after SIGTERM before SIGKILL and a blocking reap.
    for (int i = 0; i < 40 && waitpid(pid_, &status, WNOHANG) == 0; i++) usleep(50000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}
