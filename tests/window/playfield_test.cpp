// The play field in the real program under Xvfb: the ground with its black
// outline, craters showing on the next picture, and the cost of a band upload.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/game_process.h"

namespace {

bool dark(const uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; }

// Columns where, going down from the top, the first dark run (the outline)
// has something lighter right above and right below it: sky, line, ground.
int outlinedColumns(const Image& img, int x0, int x1, int y1) {
    int found = 0;
    for (int x = x0; x < x1; x += 8) {
        int y = 2;
        while (y < y1 && !dark(img.at(x, y))) y++;
        if (y >= y1) continue;
        int end = y;
        while (end < y1 && dark(img.at(x, end))) end++;
        if (end < y1 && end - y <= 16 && !dark(img.at(x, y - 1)) && !dark(img.at(x, end))) found++;
    }
    return found;
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

struct StopGuard {
    GameRun& run;
    ~StopGuard() { stopGame(run); }
};

}  // namespace

TEST(PlayfieldWindow, GroundOutlinedAndCratersShowOnTheNextPicture) {
    GameRun run;
    StopGuard guard{run};
    ASSERT_TRUE(startXvfb(run, 41, 49));
    // the test path starts a match at once and digs a row of craters on SIGUSR1
    ASSERT_TRUE(startGame(run, {}, {"TOV_AUTOSTART=1"}));
    ASSERT_TRUE(waitForLog(run, "resetplay", 90)) << readLog(run);
    ASSERT_TRUE(findGameWindow(run, 20));
    pause(3);  // the fighters settle on the ground

    Image before, still, after;
    ASSERT_TRUE(grabScreen(run, before));
    if (const char* keep = std::getenv("TOV_KEEP_SHOTS")) saveScreen(run, std::string(keep) + "/playfield_before.png");
    pause(1);
    ASSERT_TRUE(grabScreen(run, still));
    int w = before.width, h = before.height;
    int fieldBottom = h * 78 / 100;  // above the HUD bars

    // the ground is drawn with its black outline
    int dark = countColour(before, 0, 0, 0, 0, 0, w, fieldBottom, 30);
    EXPECT_GT(dark, 1500);
    EXPECT_GT(outlinedColumns(before, 16, w - 16, fieldBottom), 20);

    // craters dug through the test path show on the next pictures
    ASSERT_EQ(kill(run.gamePid, SIGUSR1), 0);
    pause(1.5);
    ASSERT_TRUE(grabScreen(run, after));
    if (const char* keep = std::getenv("TOV_KEEP_SHOTS")) saveScreen(run, std::string(keep) + "/playfield_after.png");
    int idle = countChanged(before, still, 0, 0, w, fieldBottom, 24);
    int dug = countChanged(before, after, 0, 0, w, fieldBottom, 24);
    EXPECT_GT(dug, 5000);
    EXPECT_GT(dug, idle * 3 + 2000) << "idle " << idle << " dug " << dug;
}

// With the OUTLINE setting off the same view has no black edge lines: far
// fewer dark pixels and almost no sky-line-ground columns.
TEST(PlayfieldWindow, NoOutlineWithTheSettingOff) {
    int darkWith = 0, darkWithout = 0, columnsWith = 0, columnsWithout = 0;
    for (int outline = 1; outline >= 0; outline--) {
        GameRun run;
        StopGuard guard{run};
        ASSERT_TRUE(startXvfb(run, 41, 49));
        ASSERT_TRUE(makeRunFolder(run));
        std::string conf = run.dir + "/etc/tov.conf";
        std::string sed = "sed -i 's/^OUTLINE .*/OUTLINE " + std::to_string(outline) + "/' '" + conf + "'";
        ASSERT_EQ(std::system(sed.c_str()), 0);
        ASSERT_TRUE(startGame(run, {}, {"TOV_AUTOSTART=1"}));
        ASSERT_TRUE(waitForLog(run, "resetplay", 90)) << readLog(run);
        ASSERT_TRUE(findGameWindow(run, 20));
        pause(3);
        Image shot;
        ASSERT_TRUE(grabScreen(run, shot));
        int bottom = shot.height * 78 / 100;
        int darkCount = countColour(shot, 0, 0, 0, 0, 0, shot.width, bottom, 30);
        int columns = outlinedColumns(shot, 16, shot.width - 16, bottom);
        (outline ? darkWith : darkWithout) = darkCount;
        (outline ? columnsWith : columnsWithout) = columns;
    }
    std::printf("dark pixels %d with the outline, %d without; outlined columns %d, %d\n", darkWith, darkWithout,
                columnsWith, columnsWithout);
    EXPECT_GT(darkWith, darkWithout + 3000) << darkWith << " / " << darkWithout;
    EXPECT_LT(columnsWithout * 3, columnsWith) << columnsWith << " / " << columnsWithout;
}

// Not a pass/fail figure: prints the time of one 100-row band upload into a
// 512 x 512 texture (glTexSubImage2D followed by glFinish), measured in a
// child process with its own window so that the toolkit cannot take the test
// binary down with it.
TEST(PlayfieldWindow, BandUploadTimePrinted) {
    GameRun run;
    StopGuard guard{run};
    ASSERT_TRUE(startXvfb(run, 41, 49));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::string display = ":" + std::to_string(run.display);
        setenv("DISPLAY", display.c_str(), 1);
        int argc = 1;
        char name[] = "upload";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
        glutInitWindowSize(800, 600);
        glutCreateWindow("upload");
        std::vector<uint8_t> pixels(512 * 512 * 4, 0x80);
        GLuint tex;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
        const int rounds = 200;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; i++) {
            int row0 = (i * 37) % 400;
            pixels[(size_t)row0 * 2048] = (uint8_t)i;
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row0, 512, 100, GL_RGBA, GL_UNSIGNED_BYTE,
                            pixels.data() + (size_t)row0 * 2048);
            glFinish();
        }
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / rounds;
        char line[64];
        int n = std::snprintf(line, sizeof line, "%.1f", us);
        if (write(fds[1], line, (size_t)n) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    char buf[64] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    std::printf("100-row band upload: %s microseconds\n", buf);
    EXPECT_GT(std::atof(buf), 0);
}
