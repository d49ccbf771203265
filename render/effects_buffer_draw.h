// The soft effects of the frame gathered at half the resolution.
//
// Ki ball trails, hit sparks, smoke and explosions are glows and clouds
// without fine detail, and in a battle hundreds of them lie over each other:
// drawn straight into the window every one pays for every pixel it covers.
// Instead, in their usual order and with their usual blending, they go into a
// picture of the window at half its width and height (a quarter of the
// pixels), which then goes over the window once, stretched with linear
// filtering, only across the tiles of the window they reached.
//
// Normal blending is the same whether the sprites go over the window one by
// one or first over each other in a transparent picture that then goes over
// the window: the picture keeps its colours multiplied by their coverage
// (its alpha adds up as one minus the product of what each sprite lets
// through) and is laid over with "one, one minus its alpha". So the window
// gets the same effects, only softened by the stretch.
//
// Used only while blending is on (so also with the software graphics of
// "--soft", whose pass has blending on from the ground onwards) and only
// where the driver has framebuffer objects and separate blending of alpha. The storage is made once, and again only when
// the window changes size: nothing is allocated per frame.
#pragma once

// Window pixels per side of a pixel of the small picture.
enum { EFFECTS_SCALE = 2 };

// On by default; off, the effects go straight into the window (to compare).
extern bool gatherEffectsSmall;
// True between beginEffectsBuffer and endEffectsBuffer: the sprite drawers
// report the boxes they cover (coverEffectsBox).
extern bool gatheringEffects;

// Looks up separate alpha blending (start-up, with a context, after
// startLightBuffer).
void startEffectsBuffer();
// Starts gathering the effects into the small picture, which starts
// transparent, with the current projection and blending. False when it cannot
// be used: the effects then go straight into the window.
bool beginEffectsBuffer();
// A box of the world (the play field's translation applies) that a gathered
// sprite covers.
void coverEffectsBox(float x0, float y0, float x1, float y1);
// Back to the window: the gathered picture laid over it where the effects
// reached. Leaves blending (normal), texturing and the matrices as it found
// them.
void endEffectsBuffer();
