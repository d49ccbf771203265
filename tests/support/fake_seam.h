// A recording fake of the seam for headless tests and benchmarks: a clock the
// test advances by hand, and logs of what was played and uploaded.
#pragma once
#include <string>
#include <vector>

struct FakeSeam {
    double now = 1000.0;
    std::vector<std::pair<int, int>> played;   // (channel asked, sample handle)
    std::vector<int> stopped;
    std::vector<std::pair<int, int>> uploads;  // terrain row bands
    std::vector<std::string> samplesLoaded;
    int texturesCreated = 0;
    int framesDrawn = 0;
    bool channelPlaying[16] = {};
    int channelFrequency[16] = {};  // last frequency set per channel (-3 sets all)
    int channelVolume[16] = {};     // last volume set per channel (-3 sets all)
};
extern FakeSeam fake;

// Installs the fake into the seam and resets its logs.
void installFakeSeam();
// Advances the fake clock by dt seconds.
void advanceClock(double dt);
// Runs n frames of dt seconds each through the real updateFrame.
void runFrames(int n, double dt);
// Copies the run folder (build/game) into a fresh temporary folder, changes
// into it and returns its path; the folder is removed at process exit.
std::string enterTempGameDir();
