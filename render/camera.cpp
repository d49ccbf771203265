// The one view on the play field: centred between the two fighters, nearer the
// closer they are, and held inside the level at every zoom.
#include "render/camera.h"

#include <cmath>

#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"

float cameraX = 0, cameraY = 0, cameraZoom = 0, cameraLimitX = 0, cameraLimitY = 0;

float pointDistance(float x1, float y1, float x2, float y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

bool fieldToWindow(const float* m, float x, float y, float* windowX, float* windowY) {
    float ex = x + cameraX, ey = y + screenShake + cameraY, ez = cameraZoom - 5;
    float cx = m[0] * ex + m[4] * ey + m[8] * ez + m[12];
    float cy = m[1] * ex + m[5] * ey + m[9] * ez + m[13];
    float cw = m[3] * ex + m[7] * ey + m[11] * ez + m[15];
    if (!(cw > 1e-6f)) return false;
    *windowX = (cx / cw + 1) * 0.5f * windowWidth;
    *windowY = (cy / cw + 1) * 0.5f * windowHeight;
    return true;
}

void updateCamera() {
    Player& p1 = players[1];
    Player& p2 = players[2];
    // vertical distances count 1.333 times: the screen is wider than high
    float d = pointDistance(p1.x, p1.y * 1.333f, p2.x, p2.y * 1.333f);
    p1.opponentDistance = d + 1;
    p2.opponentDistance = d + 1;

    float e = 1 - (d + 1) / 12;
    if (e < 0) e = 0;
    if (e > 1) e = 1;

    cameraX = -(p1.x + p2.x) / 2;
    cameraY = -(p1.y + p2.y) / 2;
    // a dead fighter waits off the field: follow the other one alone
    if (p1.deadTime > 0) {
        cameraX = -p2.x;
        cameraY = -p2.y;
    }
    if (p2.deadTime > 0) {
        cameraX = -p1.x;
        cameraY = -p1.y;
    }

    cameraZoom = e * 8.2f - 5.7f;
    if (cameraZoom < -5.6f) cameraZoom = -5.6f;
    if (cameraZoom > 2.5f) cameraZoom = 2.5f;

    cameraLimitX = e * 4.4f;
    cameraLimitY = e * 3.3f;
    if (cameraLimitX < 0) cameraLimitX = 0;
    if (cameraLimitY < 0) cameraLimitY = 0;

    if (cameraX < -cameraLimitX) cameraX = -cameraLimitX;
    if (cameraY < -cameraLimitY - 2.3f) cameraY = -cameraLimitY - 2.3f;
    if (cameraX > cameraLimitX) cameraX = cameraLimitX;
    if (cameraY > cameraLimitY - 2.3f) cameraY = cameraLimitY - 2.3f;
}
