// The frame's ground lights gathered at a lower resolution.
//
// Lights are soft glows with no fine detail, yet drawn straight into the
// window every one of them pays for every pixel it covers, and they overlap a
// lot in a battle. Instead they are added into a small picture of the window
// (a quarter as wide and a quarter as high: a sixteenth of the pixels; the
// glows' texture is so smooth that the stretched picture differs from the
// full one by a few steps of 255 at most), then that picture
// is stretched over the window once, with linear filtering, only across the
// parts the lights reached and only where the stencil is marked, and added
// to what is there. Added light sums the same either way (colours clamp at
// full brightness in both), so the window gets the same light, only smoothed
// a little more; the stencil still cuts it pixel by pixel at full resolution.
//
// Used only while blending is on (so also with the software graphics of
// "--soft", whose pass has blending on from the ground onwards) and only
// where the driver has framebuffer objects. The storage is made once, and again only
// when the window changes size: nothing is allocated per frame.
#pragma once

// On by default; off, the lights go straight into the window (to compare).
extern bool gatherLightsSmall;

// Looks up the framebuffer object entry points (start-up, with a context).
void startLightBuffer();
// Starts gathering the frame's lights into the small picture, which starts
// black, with the current projection and the play field's translation; the
// stencil test is off while gathering. False when the small picture cannot be
// used: the lights then go straight into the window as before.
bool beginLightBuffer();
// A box of the world (the play field's translation applies) that a gathered
// light reached: the stretch covers it.
void coverLightBox(float x0, float y0, float x1, float y1);
// Back to the window: the gathered light, stretched, added where the stencil
// test set by the caller passes. Leaves blending, texturing, the stencil test
// and the matrices as it found them; the bound texture is the light picture.
void endLightBuffer();
