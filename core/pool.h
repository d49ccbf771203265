// The memory pool for long-lived buffers, and the one orderly way out.
//
// poolAlloc hands out zeroed blocks that are never freed (the process end
// releases them); it counts them for the report that shutdown prints.
// shutdown is the only orderly exit: status 0 normal end, 1 error, 22 a
// settings file cannot be read, 33 cannot be written, 543 a shipped level
// failed its byte-sum check. Inside a network game it only ends that game.
#pragma once
#include <cstddef>
#include <cstdint>

enum { POOL_MAX_ENTRIES = 9999 };
extern void* poolEntries[POOL_MAX_ENTRIES];
extern int32_t poolCount;
extern int32_t poolBytes;

void* poolAlloc(size_t size);   // never returns on failure
void shutdown(int status);      // never returns outside a network game

// Called by shutdown to release the front end. The front end sets these at
// start-up; they are null when headless.
extern void (*shutdownDestroyWindow)();    // the window (before "stopping")
// A match being recorded is finished and saved before anything closes (the
// replay module installs it; the pool knows nothing of replays).
extern void (*shutdownLeaveMatch)();
extern void (*shutdownReleaseGraphics)();  // slot textures, playfieldTexture, shadeRamp
extern void (*shutdownReleaseSound)();     // the samples, then the sound output
