#include "world/terrain.h"
// not built yet: the terrain module replaces these
uint8_t terrainChanged = 1, uploadPending = 0;
int32_t dirtyRowMin = 0, dirtyRowMax = 0;
double lastTerrainUpload = 0;
bool isFree(float, float y) { return y > -1.9f; }
bool withinRadius(float ax, float ay, float r, float bx, float by) {
    float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy <= r * r;
}
void terrainColourAt(float, float, uint8_t*, uint8_t*, uint8_t*) {}
void resetLevels() {}
void showLevel() {}
void uploadTerrainBand() {}
void paintDisc(float, float, float, int, int, int, int) {}
void applyRemotePaint(float, float, float, int, int, int, int) {}
void rebuildEdgeCells(int, int, int, int, int) {}
void buildEdgeLists(int, int, int, int) {}
