// The memory pool for long-lived buffers, and the one orderly way out.
#pragma once
#include <cstddef>
#include <cstdint>

extern void* poolEntries[9999];
extern int32_t poolCount;
extern int32_t poolBytes;

void* poolAlloc(size_t size);   // never returns on failure
void shutdown(int status);      // never returns outside a network game

// Called by shutdown to release the front end (textures, window, sound).
// The front end sets these at start-up; they are null when headless.
extern void (*shutdownReleaseGraphics)();
extern void (*shutdownDestroyWindow)();
