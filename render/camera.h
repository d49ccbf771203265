// The one view on the play field: follows both fighters and zooms out as they part.
#pragma once

extern float cameraX, cameraY, cameraZoom, cameraLimitX, cameraLimitY;

void updateCamera();
float pointDistance(float x1, float y1, float x2, float y2);
// A point of the play field in window pixels through the given projection
// (as the world pass draws it: the camera's offset, the screen's shake and the
// zoom); false when it lies behind the eye.
bool fieldToWindow(const float* projection, float x, float y, float* windowX, float* windowY);
