// The flat polygon figure of a fighter drawn without models: seven shapes
// (torso, sleeve, hand, face, hair, eye, feet), each with up to six variants
// (poses), every one a closed outline in shape units (fighterSize / 15 world
// units per unit). Built once at start-up, before the window opens; the
// figure drawing in render/fighter_draw.cpp only reads the table.
#pragma once

enum {
    FIGURE_SHAPES = 7,
    FIGURE_VARIANTS = 6,
    FIGURE_POINTS = 1000,   // room per variant
};

enum FigureShape {
    SHAPE_TORSO = 0, SHAPE_SLEEVE = 1, SHAPE_HAND = 2, SHAPE_FACE = 3,
    SHAPE_HAIR = 4, SHAPE_EYE = 5, SHAPE_FEET = 6
};

extern float figurePoints[FIGURE_SHAPES][FIGURE_VARIANTS][FIGURE_POINTS][2];
extern int figurePointCount[FIGURE_SHAPES][FIGURE_VARIANTS];

// Fills the table with the outlines and smooths every one of them once.
void buildFigureShapes();

// One smoothing pass over a closed outline of n points (x, y pairs in `in`):
// the outline is doubled with bulging midpoints, then every point is averaged
// with its successor. Writes 2n points to `out` (room for 2n + 1 needed) and
// returns 2n; returns 0 when n is below 2 or 2n + 1 exceeds `room`.
int smoothOutline(const float (*in)[2], int n, float (*out)[2], int room);

class Md2Model;
class Player;
// The model a fighter is drawn with and its skin slot: the transformed model
// with the third skin from power 4.9 on, the normal model with the second
// skin while transformed below that, the normal model with the first skin
// otherwise.
Md2Model* drawnModel(const Player& p, int* skinSlot);
// True when the fighter is drawn as a model now: models are on and the model
// of drawnModel has a mesh. A fighter whose mesh was refused (or is missing)
// is drawn as the polygon figure instead of not at all.
bool drawsModel(const Player& p);

// The hair variant for a pose (0 normal, 1 the second pose): untransformed 0 or
// 1, transformed at power 4.9 or more 2 or 3, otherwise transformed 4 or 5.
int hairVariant(bool transformed, float power, int pose);
