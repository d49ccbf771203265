// tov-relay: see relay.h and the README's "Trying a bad network".
#include <csignal>
#include <cstdio>

#include "tools/relay/relay.h"

// Set only by the SIGINT/SIGTERM handler and passed to runRelay by address; volatile so each read
// sees the handler's store.
static volatile int stopRequested = 0;

static void onSignal(int) { stopRequested = 1; }
static void onStormSignal(int) { relayStormRequest = 1; }

int main(int argc, char** argv) {
    RelayOptions o;
    defaultRelayOptions(&o);
    int parsed = parseRelayOptions(argc, argv, &o);
    // A positive result from parseRelayOptions exits with status 0, a negative one with 2; only
    // zero goes on to open the sockets.
    if (parsed != 0) return parsed > 0 ? 0 : 2;
    RelaySockets s;
    int port = 0;
    if (!openRelay(o, &s, &port)) return 1;
    static RelayLane toTarget, toClient;
    // the two directions draw from different sequences of the same seed
    if (!initLane(&toTarget, o.queueLimit, o.seed * 2 + 1) || !initLane(&toClient, o.queueLimit, o.seed * 2 + 2)) {
        std::fprintf(stderr, "tov-relay: out of memory\n");
        return 1;
    }
    // The handlers are installed only once both lanes exist, so an early SIGINT still ends the
    // process by default.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, onStormSignal);
    std::printf("tov-relay: %s:%i -> %s:%i, loss %.1f%%, delay %.0f+-%.0f ms, duplicate %.1f%%, reorder %.1f%% "
                "(held %.0f ms), seed %llu\n",
                o.listenHost, port, o.targetHost, o.targetPort, o.lossPercent, o.delayMs, o.jitterMs,
                o.duplicatePercent, o.reorderPercent, o.reorderHoldMs, (unsigned long long)o.seed);
    // Flushed so the banner shows at once when stdout is a pipe, before runRelay takes over.
    std::fflush(stdout);
    return runRelay(o, &s, &stopRequested, &toTarget, &toClient);
}
