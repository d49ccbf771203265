/*
 * Swaps the seam's clock, drawing, texture, terrain-upload and sound hooks for functions that only
 * record into the global fake, so tests can run updateFrame headless and inspect what happened.
 * Time moves only through advanceClock, which runFrames calls before each updateFrame.
 * installFakeSeam resets fake first, so it must come before anything a test wants to count.
 */
#include "tests/support/fake_seam.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/frame.h"
#include "core/seam.h"

FakeSeam fake;

namespace {
double fakeClock() { return fake.now; }
void fakeDraw() { fake.framesDrawn++; }
bool fakeTexture(int, const uint8_t*, int, int) {
    fake.texturesCreated++;
    return true;
}
void fakeRows(const uint8_t*, int r0, int r1) { fake.uploads.push_back({r0, r1}); }
void fakeGeometry() {}
int fakeLoadSample(const char* path, bool) {
    fake.samplesLoaded.push_back(path);
    // Handles are load indices starting from 0.
    return (int)fake.samplesLoaded.size() - 1;
}
int fakePlay(int channel, int sample) {
    fake.played.push_back({channel, sample});
    int ch = channel;
    if (ch < 0) {
        // A negative channel takes the first free one from 7 to 15; if all are busy the play is
        // still logged but -1 is returned.
        for (ch = 7; ch < 16 && fake.channelPlaying[ch]; ch++) {
        }
        if (ch >= 16) return -1;
    }
    if (ch < 16) fake.channelPlaying[ch] = true;
    return ch;
}
void fakeStop(int channel) {
    fake.stopped.push_back(channel);
    // -3 stands for every channel.
    if (channel == -3) {
        for (bool& b : fake.channelPlaying) b = false;
    } else if (channel >= 0 && channel < 16) {
        fake.channelPlaying[channel] = false;
    }
}
bool fakePlaying(int channel) { return channel >= 0 && channel < 16 && fake.channelPlaying[channel]; }
void fakeFreq(int channel, int hz) {
    for (int c = 0; c < 16; c++)
        if (channel == -3 || channel == c) fake.channelFrequency[c] = hz;
}
void fakeVol(int channel, int volume) {
    for (int c = 0; c < 16; c++)
        if (channel == -3 || channel == c) fake.channelVolume[c] = volume;
}
}  // namespace

void installFakeSeam() {
    fake = FakeSeam();
    seamInstallNull();
    seam.clock = fakeClock;
    seam.drawFrame = fakeDraw;
    seam.createTexture = fakeTexture;
    seam.uploadTerrainRows = fakeRows;
    seam.terrainGeometryChanged = fakeGeometry;
    seam.loadSample = fakeLoadSample;
    seam.playSound = fakePlay;
    seam.stopSound = fakeStop;
    seam.isPlaying = fakePlaying;
    seam.setFrequency = fakeFreq;
    seam.setVolume = fakeVol;
}

void advanceClock(double dt) { fake.now += dt; }

void runFrames(int n, double dt) {
    for (int i = 0; i < n; i++) {
        advanceClock(dt);
        updateFrame();
    }
}

std::string enterTempGameDir() {
    char tmpl[] = "/tmp/tovtest.XXXXXX";
    char* dir = mkdtemp(tmpl);
    if (!dir) return "";
    std::string d = dir;
    // The trailing /. copies the folder's hidden files too; any failure returns an empty string.
    std::string cmd = "cp -r '" TOV_GAME_DIR "'/. '" + d + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    if (chdir(d.c_str()) != 0) return "";
    return d;
}
