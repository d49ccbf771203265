// The one view on the play field: follows both fighters and zooms out as they part.
#pragma once

extern float cameraX, cameraY, cameraZoom, cameraLimitX, cameraLimitY;

void updateCamera();
float pointDistance(float x1, float y1, float x2, float y2);
