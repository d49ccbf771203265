/*
 * Supplies the real monotonic clock and a default seam whose entries do nothing: drawing and
 * terrain calls return at once, texture creation reports success, sample loading and playback
 * report -1, no channel plays and Escape is never pressed. The global seam starts as this table,
 * and seamInstallNull restores it, so no entry is ever null.
 */
#include "core/seam.h"
#include <chrono>

double seamMonotonicClock() {
    using namespace std::chrono;
    // steady_clock's epoch is unspecified, so only differences between two readings carry meaning.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
void nullDraw() {}
bool nullTexture(int, const uint8_t*, int, int) { return true; }
void nullRows(const uint8_t*, int, int) {}
void nullGeometry() {}
int nullLoadSample(const char*, bool) { return -1; }
int nullPlay(int, int) { return -1; }
void nullStop(int) {}
bool nullPlaying(int) { return false; }
void nullFreq(int, int) {}
void nullVol(int, int) {}
bool nullEscape() { return false; }

Seam nullSeam() {
    Seam s;
    s.clock = seamMonotonicClock;
    s.drawFrame = nullDraw;
    s.createTexture = nullTexture;
    s.uploadTerrainRows = nullRows;
    s.terrainGeometryChanged = nullGeometry;
    s.loadSample = nullLoadSample;
    s.playSound = nullPlay;
    s.stopSound = nullStop;
    s.isPlaying = nullPlaying;
    s.setFrequency = nullFreq;
    s.setVolume = nullVol;
    s.escapePressed = nullEscape;
    return s;
}
}  // namespace

Seam seam = nullSeam();

void seamInstallNull() { seam = nullSeam(); }
