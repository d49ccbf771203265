// The seam: the only way the game library reaches the screen, the GPU, the
// speakers and the clock. Start-up fills it with the real front end
// (render/frontend_gl.cpp, content/sound_al.cpp); tests fill it with fakes.
// Every pointer is always valid: the defaults installed by seamInstallNull()
// do nothing and report silence, so the library runs headless out of the box.
#pragma once
#include <cstdint>

struct Seam {
    // clock: monotonic seconds; only differences are used
    double (*clock)();

    // drawing
    void (*drawFrame)();  // draw one whole frame now (loading screens)
    // upload decoded RGBA pixels (w*h*4, rows bottom-up as in the TGA file)
    // into texture slot `slot` and build its display list; false on failure
    bool (*createTexture)(int slot, const uint8_t* rgba, int w, int h);
    // upload rows [row0, row1) of the 512x512 RGBA terrain into the playfield texture
    void (*uploadTerrainRows)(const uint8_t* rgba512, int row0, int row1);
    // the terrain's outline / smoothing vertex lists were rebuilt
    void (*terrainGeometryChanged)();

    // sound (channel -1: any free unreserved channel; -3: every channel)
    int (*loadSample)(const char* path, bool looping);  // handle >= 0, -1 on failure
    int (*playSound)(int channel, int sample);          // channel used, -1 on failure
    void (*stopSound)(int channel);
    bool (*isPlaying)(int channel);
    void (*setFrequency)(int channel, int hz);
    void (*setVolume)(int channel, int volume);         // 0..255

    // window toolkit
    // While a long transfer blocks the frame loop: handles the window's waiting
    // events now, ignoring key presses and clicks except Escape; true when
    // Escape was pressed. The null seam never reports one.
    bool (*escapePressed)();
};

extern Seam seam;

// Installs the do-nothing defaults (silent sound, no drawing, real monotonic clock).
// Installers of other tables call it first and then set the entries they
// have, so an entry added here later is never left empty.
void seamInstallNull();
// The real monotonic clock, for front ends that want it.
double seamMonotonicClock();
