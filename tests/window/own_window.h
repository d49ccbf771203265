// One Xvfb and one GLUT window per test process, for the tests that call the
// game's drawers directly. GLUT starts only once in a process, so the first
// window asked for is the one there is; a later call for another size gets
// false. The window has the game's baseline GL state and the texture front
// end; the Xvfb stops when the process ends.
#pragma once

bool openOwnWindow(int width, int height, int displayFrom, int displayTo, const char* title);
