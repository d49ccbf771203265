// The live terrain of the current level: queries, painting, edge geometry and
// the throttled upload of changed rows.
#pragma once
#include <cstdint>

extern uint8_t terrainChanged;
extern uint8_t uploadPending;
extern int32_t dirtyRowMin, dirtyRowMax;
extern double lastTerrainUpload;

bool isFree(float x, float y);
bool withinRadius(float ax, float ay, float radius, float bx, float by);
void terrainColourAt(float x, float y, uint8_t* red, uint8_t* green, uint8_t* blue);
void resetLevels();
void showLevel();
void uploadTerrainBand();
void paintDisc(float x, float y, float radius, int red, int green, int blue, int alpha);
void applyRemotePaint(float x, float y, float radius, int red, int green, int blue, int alpha);
void rebuildEdgeCells(int x0, int y0, int x1, int y1, int level);
void buildEdgeLists(int x0, int x1, int y0, int y1);
