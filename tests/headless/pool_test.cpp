// The memory pool and shutdown: counting, the request limit, the report,
// every status and the network-game branch. Everything that ends the process
// runs in a death-test child, with the console moved onto standard error so
// the expected text can be matched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/pool.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"

namespace {
// In a death-test child: the console goes where the matcher reads, and the
// clock is the real one so shutdown's one-second wait ends.
void consoleToStderr() {
    std::fflush(stdout);
    dup2(2, 1);
    seamInstallNull();
}
}  // namespace

TEST(PoolAlloc, CountsZeroedBlocks) {
    int32_t count = poolCount, bytes = poolBytes;
    unsigned char* p = (unsigned char*)poolAlloc(1535);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(poolCount, count + 1);
    EXPECT_EQ(poolBytes, bytes + 1535);
    EXPECT_EQ(poolEntries[count], p);
    for (int i = 0; i < 1535; i++) ASSERT_EQ(p[i], 0);
}

TEST(PoolAllocDeathTest, LimitOfRequests) {
    EXPECT_EXIT(
        {
            consoleToStderr();
            poolCount = POOL_MAX_ENTRIES - 1;
            poolAlloc(4);  // the last one allowed
            std::fprintf(stderr, "granted\n");
            poolAlloc(4);
        },
        testing::ExitedWithCode(1), "granted\nTo many memory requests... \n$");
}

TEST(PoolAllocDeathTest, OutOfMemory) {
    EXPECT_EXIT(
        {
            consoleToStderr();
            poolAlloc((size_t)1 << 40);
        },
        testing::ExitedWithCode(1), "Memory error failed to alocate 1099511627776 bytes: stopping tov\n");
}

TEST(ShutdownDeathTest, ReportCountsEveryRequest) {
    // 1535 bytes in one request are reported as 1 KB
    EXPECT_EXIT(
        {
            consoleToStderr();
            poolCount = 0;
            poolBytes = 0;
            poolAlloc(1535);
            shutdown(0);
        },
        testing::ExitedWithCode(0),
        "^TOV LINUX build 3\\.928 stopping\\.\\.\\.\\.\nClearing memory:\\.done\n"
        "Total mem used: 1 KB in 1 requests\\.\n");
}

TEST(ShutdownDeathTest, StatusesAndTheirLines) {
    struct {
        int status;
        int exitCode;  // the system keeps the low 8 bits
        const char* pattern;
    } cases[] = {
        {0, 0, "stopping\\.\\.\\.\\.\nClearing memory:"},
        {1, 1, "stopping\\.\\.\\.\\.\nClearing memory:"},
        {22, 22, "stopping\\.\\.\\.\\.\ncannot open file\nClearing memory:"},
        {33, 33, "stopping\\.\\.\\.\\.\ncannot write file\nClearing memory:"},
        {543, 543 & 0xff, "stopping\\.\\.\\.\\.\nClearing memory:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EXIT(
            {
                consoleToStderr();
                if (c.status == 543) {
                    // the level message waits for a key: give it one
                    int fds[2];
                    if (pipe(fds) == 0) {
                        (void)!write(fds[1], "k", 1);
                        close(fds[1]);
                        dup2(fds[0], 0);
                    }
                }
                shutdown(c.status);
            },
            testing::ExitedWithCode(c.exitCode), c.pattern);
    }
}

TEST(ShutdownDeathTest, WaitsOneSecondBeforeEnding) {
    EXPECT_EXIT(
        {
            consoleToStderr();
            static double started;
            started = seamMonotonicClock();
            std::atexit([] {
                std::fprintf(stderr, "waited %s\n",
                             seamMonotonicClock() - started >= 1.0 ? "long enough" : "too little");
            });
            shutdown(0);
        },
        testing::ExitedWithCode(0), "waited long enough");
}

TEST(Shutdown, NetworkGameOnlyEndsTheNetworkGame) {
    installFakeSeam();
    netActive = 1;
    netConnected = 1;
    paused = 0;
    selectingCharacters = 1;
    testing::internal::CaptureStdout();
    shutdown(1);  // returns
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "TOV LINUX build 3.928 disconnected....\n");
    EXPECT_EQ(netActive, 0);
    EXPECT_EQ(netConnected, 0);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(selectingCharacters, 0);
    EXPECT_STREQ(noticeText, "netgame disconnected");
    EXPECT_EQ(noticeValue, 1);
    EXPECT_EQ(loadingScreenActive, 1);
    EXPECT_EQ(fake.framesDrawn, 1);  // the notice is drawn at once
    loadingScreenActive = 0;
}
