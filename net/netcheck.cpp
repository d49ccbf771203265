// Checksums and frame timings on request (see netcheck.h).
#include "net/netcheck.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "match/damage.h"
#include "net/guard.h"
#include "net/repair.h"
#include "net/sync.h"
#include "ui/menus.h"

uint8_t soakHold = 0;

namespace {

bool soakRun = false, autoHost = false;

volatile std::sig_atomic_t statusRequests = 0, holdRequests = 0;
void onStatusSignal(int) { statusRequests = statusRequests + 1; }
void onHoldSignal(int) { holdRequests = 1; }

// timings since the previous line, over the frames of a network game or a
// waiting host: by the clock, and by the processor time of the game's own
// thread (what the game itself spent, whatever else the machine is doing)
double lastFrameAt = -1, lastFrameCpu = 0;
double worstUpdate = 0, worstFrame = 0, worstUpdateCpu = 0, worstFrameCpu = 0;
int32_t framesSeen = 0, slowUpdates = 0, stalls = 0, clockStalls = 0;

}  // namespace

double threadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void netCheckStart() {
    static bool started = false;
    if (started) return;
    started = true;
    std::signal(SIGUSR2, onStatusSignal);
    soakRun = std::getenv("TOV_SOAK") != nullptr;
    if (!soakRun) return;
    std::signal(SIGHUP, onHoldSignal);
    // the computer plays the local fighter of a network game on this side too
    // (the command line has room for one option, and a joining side needs --client)
    if (std::getenv("TOV_NETTEST")) netTestMode = 1;
    autoHost = std::getenv("TOV_AUTOHOST") != nullptr;
}

// Starts a server as the host window's "start server" does, with the menu closed.
static void hostFromMenu() {
    menuStartServer();
    guiVisible = 0;
}

// A long run plays itself: the host starts hosting once the content is loaded,
// and each side takes the fighter under its cursor on the select screen.
static void soakStep() {
    if (autoHost && !firstRunLoading && !frameUpdating) {
        autoHost = false;
        hostFromMenu();
        std::printf("netcheck: hosting\n");
        std::fflush(stdout);
    }
    if (selectingCharacters && netActive && netConnected && (netSide == 1 || netSide == 2) &&
        !players[netSide].characterChosen)
        players[netSide].keyAttack1 = 1;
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
                  "worst-update %.2f ms worst-frame %.2f ms slow-updates %i stalls %i "
                  "clock-worst-update %.2f ms clock-worst-frame %.2f ms clock-stalls %i "
                  "repair %u/%u/%u impacts %u/%u sent-bytes %lld repair-bytes %llu sums-bytes %llu "
                  "impact-bytes %llu deaths %i %i keyed %i proven %i dropped %u/%u/%u/%u",
                  groundChecksum(pixels), currentLevel, ago, players[1].kills, players[2].kills,
                  netActive && netConnected, netSide, framesSeen, worstUpdateCpu * 1000.0, worstFrameCpu * 1000.0,
                  slowUpdates, stalls, worstUpdate * 1000.0, worstFrame * 1000.0, clockStalls,
                  groundSync.wantsSent, groundSync.slicesSent, groundSync.slicesApplied, impactSync.impactsSent,
                  impactSync.applied, (long long)bytesSent, (unsigned long long)groundSync.bytesSent,
                  (unsigned long long)groundSync.sumsBytes, (unsigned long long)impactSync.bytesSent, deathsSeen[1],
                  deathsSeen[2], sessionGuard.keyed, sessionGuard.proven, sessionGuard.untagged, sessionGuard.badTags,
                  sessionGuard.replays, sessionGuard.tooOld);
}

void netCheckFrame(double updateSeconds, double updateCpuSeconds) {
    if (soakRun) soakStep();
    double now = nowSeconds(), cpu = threadSeconds();
    bool watched = (netActive && netConnected) || hosting;
    if (watched && !firstRunLoading) {
        if (lastFrameAt >= 0) {
            double frame = now - lastFrameAt, frameCpu = cpu - lastFrameCpu;
            if (frame > worstFrame) worstFrame = frame;
            if (frameCpu > worstFrameCpu) worstFrameCpu = frameCpu;
            if (frame > 0.1) clockStalls++;
            if (frameCpu > 0.1) stalls++;
        }
        if (updateSeconds > worstUpdate) worstUpdate = updateSeconds;
        if (updateCpuSeconds > worstUpdateCpu) worstUpdateCpu = updateCpuSeconds;
        if (updateCpuSeconds > 0.02) slowUpdates++;
        framesSeen++;
        lastFrameAt = now;
        lastFrameCpu = cpu;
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
        worstUpdate = worstFrame = worstUpdateCpu = worstFrameCpu = 0;
        framesSeen = slowUpdates = stalls = clockStalls = 0;
    }
}
