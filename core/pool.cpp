#include "core/pool.h"

#include <cstdio>
#include <cstdlib>

#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"

void* poolEntries[9999];
int32_t poolCount = 0;
int32_t poolBytes = 0;
void (*shutdownReleaseGraphics)() = nullptr;
void (*shutdownDestroyWindow)() = nullptr;

void* poolAlloc(size_t size) {
    if (poolCount >= 9999) {
        std::printf("To many memory requests... \n");
        std::fflush(stdout);
        std::exit(1);
    }
    void* p = std::calloc(1, size ? size : 1);
    if (!p) {
        std::printf("Memory error failed to alocate %i bytes: stopping tov\n", (int)size);
        std::fflush(stdout);
        std::exit(1);
    }
    poolEntries[poolCount++] = p;
    poolBytes += (int32_t)size;
    return p;
}

void shutdown(int status) {
    if (netActive && netConnected) {
        std::printf("TOV %s build %i.%i disconnected....\n", TOV_PLATFORM, buildNumber / 1000,
                    buildNumber % 1000);
        showLoadingScreen("netgame disconnected", 1);
        endNetworkGame();
        paused = 1;
        selectingCharacters = 0;
        return;
    }
    if (shutdownDestroyWindow) shutdownDestroyWindow();
    if (status == 543) std::getchar();
    std::printf("TOV %s build %i.%i stopping....\n", TOV_PLATFORM, buildNumber / 1000,
                buildNumber % 1000);
    if (status == 33) std::printf("cannot write file\n");
    if (status == 22) std::printf("cannot open file\n");
    std::printf("Clearing memory:");
    if (shutdownReleaseGraphics) shutdownReleaseGraphics();
    for (int i = 0; i < poolCount; i++) std::printf(".");
    std::printf("done\n");
    std::printf("Total mem used: %i KB in %i requests.\n", poolBytes / 1024, poolCount);
    std::printf("****************************************\n");
    std::printf("*                                      *\n");
    std::printf("*   TOV - thanks for playing!          *\n");
    std::printf("*   made with care by the TOV team     *\n");
    std::printf("*                                      *\n");
    std::printf("****************************************\n");
    std::fflush(stdout);
    double start = nowSeconds();
    while (nowSeconds() - start < 1.0) {
    }
    std::exit(status);
}
