// The front end: fills the seam with the real window, OpenGL and sound, and
// registers the toolkit callbacks.
#pragma once

void installFrontEnd();
// The display callback.
void drawFrame();
