#include "render/camera.h"
#include <cmath>
// not built yet
float cameraX = 0, cameraY = 0, cameraZoom = 0, cameraLimitX = 0, cameraLimitY = 0;
void updateCamera() {}
float pointDistance(float x1, float y1, float x2, float y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}
