// OpenGL objects and switches made once at start-up and shared by the drawers.
// Front end only.
#pragma once

extern unsigned int playfieldTexture;   // 512x512 RGBA, the live terrain of the current level
extern unsigned int shadeRamp;          // 16-texel 1D light ramp of the cel-shaded models
extern float* outlineVertices;          // 1,310,720 vertices of 24 bytes (x, y, z first)
extern unsigned int textureFilter;      // GL_LINEAR, or GL_NEAREST in software mode
extern unsigned int spriteTransparency; // GL_BLEND, or GL_ALPHA_TEST in software mode
extern int soundOutput;                 // 1 by default, 6 with "--oss"
typedef void (*ActiveTextureProc)(unsigned int);
extern ActiveTextureProc activeTextureArb, clientActiveTextureArb;

void startGraphicsAndSound();
bool hasGlExtension(const char* name);
void onReshape(int width, int height);
const char* soundErrorText(int code);
