// OpenGL objects and switches made once at start-up and shared by the drawers.
//
// The baseline state every drawer starts from and returns to: depth test on
// with depth function always, spriteTransparency on, alpha test on with
// threshold 0, the vertex array client state on (pointing at outlineVertices).
#pragma once

#include "core/app.h"  // textureFilter, spriteTransparency, soundOutput (set by the command line)

extern unsigned int playfieldTexture;   // 512x512 RGBA, the live terrain of the current level
extern unsigned int shadeRamp;          // 16-texel 1D light ramp of the cel-shaded models
extern float* outlineVertices;          // 1,310,720 vertices of 24 bytes (x, y, z first)
enum { OUTLINE_VERTEX_BYTES = 24, OUTLINE_VERTEX_COUNT = 1310720 };
typedef void (*ActiveTextureProc)(unsigned int);
extern ActiveTextureProc activeTextureArb, clientActiveTextureArb;

// Front end (render/gl_startup_gl.cpp).
void startGraphicsAndSound();
bool hasGlExtension(const char* name);
void onReshape(int width, int height);

// The extension test on a given extension string (game library,
// render/gl_extensions.cpp): walks the words as the driver lists them and
// accepts the first piece that compares greater than or equal to the name.
bool extensionListHas(const char* extensions, const char* name);
