#include "ui/input.h"
// not built yet
void onKeyDown(unsigned char, int, int) {}
void onKeyUp(unsigned char, int, int) {}
void onSpecialDown(int, int, int) {}
void onSpecialUp(int, int, int) {}
void onMouseButton(int, int, int, int) {}
void onMouseDrag(int, int) {}
void onMouseMove(int, int) {}
void onJoystick(unsigned int, int, int, int) {}
