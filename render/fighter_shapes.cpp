// The shape table of the polygon figure (see fighter_shapes.h).
#include "render/fighter_shapes.h"

#include <cmath>
#include <cstring>

#include "content/md2.h"
#include "match/player.h"
#include "ui/settings.h"

float figurePoints[FIGURE_SHAPES][FIGURE_VARIANTS][FIGURE_POINTS][2];
int figurePointCount[FIGURE_SHAPES][FIGURE_VARIANTS];

namespace {

struct Outline {
    int shape, variant;
    int count;
    float points[17][2];
};

// The outlines as drawn by hand, before smoothing. The figure stands upright
// with its feet at y = -8 and faces left (negative x).
const Outline outlines[] = {
    {0, 0, 10, {{-3.5f, -7}, {-3.5f, -6}, {-3, -4}, {-3, 3.5f}, {-1, 5}, {1, 5}, {3, 3.5f}, {3, -4},
                {3.5f, -6}, {3.5f, -7}}},
    {1, 0, 6, {{-1, -5}, {-1, 0}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0}, {1, -5}}},
    {1, 1, 4, {{-3, -1}, {-5.5f, 5}, {-4.5f, 6}, {-3, 3}}},
    {2, 0, 8, {{-1, -6.5f}, {-1, -5.5f}, {-0.5f, -5}, {0.5f, -5}, {1, -5.5f}, {1, -6.5f}, {0.5f, -7},
               {-0.5f, -7}}},
    {2, 1, 8, {{-6.5f, 5}, {-7.5f, 6}, {-7.5f, 7}, {-6.5f, 8}, {-5.5f, 8}, {-4.5f, 7}, {-4.5f, 6},
               {-5.5f, 5}}},
    {3, 0, 9, {{-1.5f, 5}, {-2.5f, 6}, {-2.5f, 9}, {-1.5f, 10}, {-0.5f, 10}, {1.5f, 9}, {2.5f, 8},
               {2.5f, 6}, {1.5f, 5}}},
    {3, 1, 8, {{-1.5f, 5}, {-2.5f, 6}, {-2.5f, 9}, {-1.5f, 10}, {1.5f, 10}, {2.5f, 9}, {2.5f, 6},
               {1.5f, 5}}},
    {4, 0, 14, {{-1.5f, 10}, {-2.5f, 11}, {-2.5f, 12}, {-1.5f, 13}, {0.5f, 13}, {1.5f, 12}, {2.5f, 13},
                {3.5f, 12}, {3.5f, 11}, {4.5f, 11}, {4.5f, 9}, {4, 8}, {4, 6}, {2.5f, 4}}},
    {4, 1, 15, {{-3.5f, 5}, {-3.5f, 8}, {-4.5f, 9}, {-3.5f, 10}, {-3.5f, 11}, {-1.5f, 13}, {-0.5f, 12},
                {0.5f, 13}, {2.5f, 13}, {3.5f, 12}, {3.5f, 11}, {4.5f, 11}, {4.5f, 9}, {3.5f, 7},
                {3.5f, 5}}},
    {4, 2, 17, {{-1.5f, 10}, {-2.5f, 11}, {-2.5f, 12}, {-1.5f, 13}, {0.5f, 13}, {1.5f, 12}, {2.5f, 13},
                {3.5f, 12}, {3.5f, 11}, {4.5f, 11}, {5, 9}, {5.5f, 8}, {6, 6}, {6.5f, 2}, {6, -4},
                {5, 0}, {4.5f, -7}}},
    {4, 3, 17, {{-4, -5}, {-5.5f, 5}, {-5, 8}, {-4.5f, 9}, {-3.5f, 10}, {-3.5f, 11}, {-1.5f, 13},
                {-0.5f, 12}, {0.5f, 13}, {2.5f, 13}, {3.5f, 12}, {3.5f, 11}, {4.5f, 11}, {4.5f, 9},
                {5, 7}, {5.5f, 5}, {4, -5}}},
    {4, 4, 14, {{-1.5f, 10}, {-2.5f, 11}, {-2.5f, 12}, {-1.5f, 13.5f}, {0.5f, 13.5f}, {2, 13},
                {3, 13.5f}, {4, 13}, {4, 12}, {5, 11}, {5, 9}, {4.5f, 8}, {4.5f, 6}, {3, 3.5f}}},
    {4, 5, 15, {{-3.5f, 5}, {-3.5f, 8}, {-4.5f, 9}, {-3.5f, 10}, {-3.5f, 11.5f}, {-1.5f, 13.5f},
                {-0.5f, 12.5f}, {0.5f, 13.5f}, {2.5f, 13.5f}, {3.5f, 12.5f}, {3.5f, 11.5f}, {4.5f, 11},
                {4.5f, 9}, {3.5f, 7}, {3.5f, 5}}},
    {5, 0, 6, {{-0.75f, 8}, {-1.25f, 8.25f}, {-0.75f, 8.5f}, {-0.5f, 8.5f}, {-0.25f, 8.25f}, {-0.5f, 8}}},
    {6, 0, 9, {{-3, -6}, {-3, -7}, {-2, -8}, {-1, -8}, {0, -7}, {1, -8}, {2, -8}, {3, -7}, {3, -6}}},
};

}  // namespace

int smoothOutline(const float (*in)[2], int n, float (*out)[2], int room) {
    if (n < 2 || 2 * n + 1 > room) return 0;
    // Double it: the points on the even places, the first once more at the
    // end to close the outline.
    for (int i = 0; i < n; i++) {
        out[2 * i][0] = in[i][0];
        out[2 * i][1] = in[i][1];
    }
    out[2 * n][0] = in[0][0];
    out[2 * n][1] = in[0][1];
    // Each odd place: the middle of its neighbours, pushed out by 0.1 at a
    // right angle to the direction from the next point to the previous one.
    for (int r = 1; r < 2 * n; r += 2) {
        float ax = out[r - 1][0], ay = out[r - 1][1];
        float bx = out[r + 1][0], by = out[r + 1][1];
        float a = std::atan2(ay - by, ax - bx) - 3.14159265f / 2;
        out[r][0] = (ax + bx) / 2 + std::cos(a) * 0.1f;
        out[r][1] = (ay + by) / 2 + std::sin(a) * 0.1f;
    }
    // Then every point becomes the average of itself and its (not yet
    // changed) successor.
    for (int r = 0; r < 2 * n; r++) {
        out[r][0] = (out[r][0] + out[r + 1][0]) / 2;
        out[r][1] = (out[r][1] + out[r + 1][1]) / 2;
    }
    return 2 * n;
}

void buildFigureShapes() {
    std::memset(figurePointCount, 0, sizeof figurePointCount);
    for (const Outline& o : outlines)
        figurePointCount[o.shape][o.variant] =
            smoothOutline(o.points, o.count, figurePoints[o.shape][o.variant], FIGURE_POINTS);
}

int hairVariant(bool transformed, float power, int pose) {
    pose = pose ? 1 : 0;
    if (!transformed) return pose;
    if (power >= 4.9f) return 2 + pose;
    return 4 + pose;
}

bool drawsModel(const Player& p) {
    int skin = 0;
    const Md2Model* m = drawnModel(p, &skin);
    return settings.useModels && m && m->frameCount > 0;
}

Md2Model* drawnModel(const Player& p, int* skinSlot) {
    if (p.transformed && p.power >= 4.9f) {
        *skinSlot = p.skins[2];
        return p.modelSsj;
    }
    *skinSlot = p.transformed ? p.skins[1] : p.skins[0];
    return p.model;
}
