// The front end: fills the seam with the real window, OpenGL and sound, and
// registers the toolkit callbacks.
#pragma once

// Fills the seam (drawing, textures, terrain upload, sound, joystick) and the
// shutdown hooks. Called once the window exists.
void installFrontEnd();
// Registers every window callback and the two timers on the current window.
void registerCallbacks();
// The display callback (render/frame_draw.cpp).
void drawFrame();
