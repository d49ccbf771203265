// Input handlers: they only set held keys, move states and menu flags; the
// next frame acts on them.
#pragma once

void onKeyDown(unsigned char key, int x, int y);
void onKeyUp(unsigned char key, int x, int y);
void onSpecialDown(int code, int x, int y);
void onSpecialUp(int code, int x, int y);
void onMouseButton(int button, int state, int x, int y);
void onMouseDrag(int x, int y);
void onMouseMove(int x, int y);
void onJoystick(unsigned int buttons, int x, int y, int z);
