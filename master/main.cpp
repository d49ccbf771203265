// tov-master: runs the master server in the foreground, its log on standard
// output, until interrupted (Ctrl-C or SIGTERM). Started by systemd through
// tov-master.socket it serves on the sockets handed over and opens no port.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "master/listen_fds.h"
#include "master/master_server.h"

namespace {
void onStopSignal(int) { masterStop(); }
}  // namespace

int main(int argc, char** argv) {
    MasterConfig config;
    bool wantsHelp = false;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tov-master %s\n", TOV_VERSION);
        return 0;
    }
    if (!masterParseArgs(argc, argv, config, &wantsHelp)) return 2;
    if (wantsHelp) {
        masterUsage(stdout);
        std::printf("Started with sockets handed over (systemd's tov-master.socket, LISTEN_FDS),\n"
                    "it serves on those: the one on the list port (or named \"list\", else the first)\n"
                    "and the one on the chat port (or named \"chat\", else the next).\n"
                    "  --version            the version\n");
        return 0;
    }
    HandedSockets handed;
    char error[200];
    if (!takeHandedSockets(config.listPort, config.chatPort, handed, error, sizeof error)) {
        std::fprintf(stderr, "tov-master: %s\n", error);
        return 1;
    }
    config.listFd = handed.listFd;
    config.chatFd = handed.chatFd;
    // The log names the ports really served: those of the sockets handed over.
    char address[2][64];
    int port = 0;
    bool listKnown = handed.listFd >= 0 && socketAddress(handed.listFd, address[0], sizeof address[0], &port);
    if (listKnown) config.listPort = port;
    bool chatKnown = handed.chatFd >= 0 && socketAddress(handed.chatFd, address[1], sizeof address[1], &port);
    if (chatKnown) config.chatPort = port;
    if (listKnown && chatKnown && std::strcmp(address[0], address[1]) == 0)
        std::snprintf(config.bindAddress, sizeof config.bindAddress, "%s", address[0]);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop = {};
    stop.sa_handler = onStopSignal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    if (handed.listFd >= 0 || handed.chatFd >= 0)
        std::printf("tov-master: serving on the sockets handed over (%s%s%s)\n", handed.listFd >= 0 ? "list" : "",
                    handed.listFd >= 0 && handed.chatFd >= 0 ? " and " : "", handed.chatFd >= 0 ? "chat" : "");
    if (!masterStart(config)) return 1;
    masterRun();
    masterClose();
    std::printf("tov-master stopped\n");
    return 0;
}
