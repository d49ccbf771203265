#include "core/pool.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"

void* poolEntries[POOL_MAX_ENTRIES];
int32_t poolCount = 0;
int32_t poolBytes = 0;
void (*shutdownDestroyWindow)() = nullptr;
void (*shutdownLeaveMatch)() = nullptr;
void (*shutdownReleaseGraphics)() = nullptr;
void (*shutdownReleaseSound)() = nullptr;

void* poolAlloc(size_t size) {
    if (poolCount >= POOL_MAX_ENTRIES) {
        // the message once had a stray "%" at its end, which prints nothing
        std::printf("To many memory requests... \n");
        std::fflush(stdout);
        std::exit(1);
    }
    void* p = size <= 0x7fffffff ? std::calloc(1, size ? size : 1) : nullptr;
    if (!p) {
        std::printf("Memory error failed to alocate %lli bytes: stopping tov\n", (long long)size);
        std::fflush(stdout);
        std::exit(1);
    }
    poolEntries[poolCount++] = p;
    poolBytes += (int32_t)size;
    return p;
}

static void printCredits() {
    std::printf("****************************************\n");
    std::printf("*                                      *\n");
    std::printf("*   TOV - thanks for playing!          *\n");
    std::printf("*   made with care by the TOV team     *\n");
    std::printf("*                                      *\n");
    std::printf("****************************************\n");
}

void shutdown(int status) {
    // 1. Inside a network game only the network game ends.
    if (netActive && netConnected) {
        // the banner, the "netgame disconnected" notice, back to the menu
        endNetworkGame();
        return;
    }
    // A match being recorded is finished and saved before anything closes.
    if (shutdownLeaveMatch) shutdownLeaveMatch();
    // 2. Sockets need no library shut-down here; the window goes first.
    if (shutdownDestroyWindow) shutdownDestroyWindow();
    // 3. A failed level check waits for a key so its message can be read.
    if (status == 543) std::getchar();
    // 4. - 5.
    std::printf("TOV %s build %i.%i stopping....\n", TOV_PLATFORM, buildNumber / 1000,
                buildNumber % 1000);
    if (status == 33) std::printf("cannot write file\n");
    if (status == 22) std::printf("cannot open file\n");
    // 6. textures, then the samples and the sound output
    std::printf("Clearing memory:");
    if (shutdownReleaseGraphics) shutdownReleaseGraphics();
    if (shutdownReleaseSound) shutdownReleaseSound();
    // 7. the report
    for (int i = 0; i < poolCount; i++) std::printf(".");
    std::printf("done\n");
    std::printf("Total mem used: %i KB in %i requests.\n", poolBytes / 1024, poolCount);
    // 8. Open files: everything written is flushed; the console stays open for the banner.
    std::fflush(nullptr);
    // 9.
    printCredits();
    std::fflush(stdout);
    // 10. One second to read the console. The game's clock may be a test's
    // hand-driven clock, so the real clock bounds the wait as well.
    double start = nowSeconds();
    double realStart = seamMonotonicClock();
    while (nowSeconds() - start < 1.0 && seamMonotonicClock() - realStart < 1.0) usleep(1000);
    // 11.
    std::exit(status);
}
