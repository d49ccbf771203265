// Checksums and frame timings on request (see netcheck.h).
#include "net/netcheck.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "content/levels.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "net/repair.h"

uint8_t soakHold = 0;

namespace {

volatile std::sig_atomic_t statusRequests = 0, holdRequests = 0;
void onStatusSignal(int) { statusRequests = statusRequests + 1; }
void onHoldSignal(int) { holdRequests = 1; }

// timings since the previous line, over the frames of a network game or a waiting host
double lastFrameAt = -1;
double worstUpdate = 0, worstFrame = 0;
int32_t framesSeen = 0, slowUpdates = 0, stalls = 0;

}  // namespace

void netCheckStart() {
    static bool started = false;
    if (started) return;
    started = true;
    std::signal(SIGUSR2, onStatusSignal);
    if (std::getenv("TOV_SOAK")) std::signal(SIGHUP, onHoldSignal);
}

void formatNetCheck(char* text, int room) {
    const uint8_t* pixels = nullptr;
    if (currentLevel >= 0 && currentLevel < levelCount && currentLevel < MAX_LEVELS) pixels = levelPixels[currentLevel];
    double latest = -1e9;
    for (int r = 0; r < REGION_COUNT; r++)
        if (groundSync.changedAt[r] > latest) latest = groundSync.changedAt[r];
    double ago = nowSeconds() - latest;
    if (ago > 1e6) ago = 1e6;
    std::snprintf(text, (size_t)room,
                  "netcheck: ground %08x level %i changed %.3f ago kills %i %i net %i side %i frames %i "
                  "worst-update %.2f ms worst-frame %.2f ms slow-updates %i stalls %i repair %u/%u/%u impacts %u/%u",
                  groundChecksum(pixels), currentLevel, ago, players[1].kills, players[2].kills,
                  netActive && netConnected, netSide, framesSeen, worstUpdate * 1000.0, worstFrame * 1000.0,
                  slowUpdates, stalls, groundSync.wantsSent, groundSync.slicesSent, groundSync.slicesApplied,
                  impactSync.impactsSent, impactSync.applied);
}

void netCheckFrame(double updateSeconds) {
    double now = nowSeconds();
    bool watched = (netActive && netConnected) || hosting;
    if (watched && !firstRunLoading) {
        if (lastFrameAt >= 0) {
            double frame = now - lastFrameAt;
            if (frame > worstFrame) worstFrame = frame;
            if (frame > 0.1) stalls++;
        }
        if (updateSeconds > worstUpdate) worstUpdate = updateSeconds;
        if (updateSeconds > 0.02) slowUpdates++;
        framesSeen++;
        lastFrameAt = now;
    } else {
        lastFrameAt = -1;
    }
    if (holdRequests) {
        holdRequests = 0;
        soakHold = 1;
        std::printf("netcheck: holding the fighters still\n");
        std::fflush(stdout);
    }
    if (statusRequests > 0) {
        statusRequests = 0;
        char line[400];
        formatNetCheck(line, sizeof line);
        std::printf("%s\n", line);
        std::fflush(stdout);
        worstUpdate = worstFrame = 0;
        framesSeen = slowUpdates = stalls = 0;
    }
}
