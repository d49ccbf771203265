// tov-master: runs the master server in the foreground, its log on standard
// output, until interrupted (Ctrl-C or SIGTERM).
#include <csignal>
#include <cstdio>

#include "master/master_server.h"

namespace {
void onStopSignal(int) { masterStop(); }
}  // namespace

int main(int argc, char** argv) {
    MasterConfig config;
    bool wantsHelp = false;
    if (!masterParseArgs(argc, argv, config, &wantsHelp)) return 2;
    if (wantsHelp) {
        masterUsage(stdout);
        return 0;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop = {};
    stop.sa_handler = onStopSignal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    if (!masterStart(config)) return 1;
    masterRun();
    masterClose();
    std::printf("tov-master stopped\n");
    return 0;
}
