// Sprites in bulk, for the particle pools (front end only).
//
// drawSprite places one picture through its display list; a pool of a few
// thousand particles drawn that way spends most of the frame in per-call
// driver work. A sprite batch draws the same pictures, in the same order and
// at the same places, as one run of textured triangles: every corner is placed
// on the processor exactly as drawSprite's translation, turn, mirror and
// scale would place it. Set the colour with spriteColour before each addSprite.
#pragma once
#include <cstdint>

// Starts a batch of texture slot `slot`. Returns false (and starts nothing)
// when the slot has no picture, as drawSprite then draws nothing either.
bool beginSprites(int slot);
// The colour of the sprites added from now on in the batch (the batch starts
// with the colour current when it began, and leaves its last one current).
void spriteColour(float r, float g, float b, float a);
// One picture at (x, y) with drawSprite's size, angle (degrees) and mirror.
void addSprite(float x, float y, float size, float angle, int mirror);
void endSprites();
// A batch of triangles for addClippedSprite (ended by endSprites).
bool beginSpriteTriangles(int slot);
// One picture as addSprite places it, cut to the world box clip = {x0, y0,
// x1, y1}; the part left shows just what the whole picture shows there.
void addClippedSprite(float x, float y, float size, float angle, int mirror, const float clip[4]);

// The part of each texture slot's picture that is not fully transparent, as a
// convex outline of 4 or 8 points in texture coordinates (made when the
// picture is uploaded; see content/textures_gl.cpp). Sprites cover only it.
extern float spriteOutline[512][8][2];
extern int spriteOutlineCount[512];
// 1 where every pixel of the slot's picture is fully opaque.
extern uint8_t spriteOpaque[512];
