// The pieces of the fighter drawing (render/fighter_draw.cpp, front end);
// drawFighter itself is declared with the other drawing entry points in
// render/draw.h.
#pragma once

// A shape of the figure table as a fan around (cx, cy) (shape units) with its outline.
void drawShape(int shape, float cx, float cy, int variant);
// The normal pose: the models, or the figure unless the second pose was drawn.
void drawBody(float x, float y, int bodyAngle, int facing, int index);
// The second (attacking or charging) pose; mirror 0 lowers the raised arms.
void drawBodyPose(float x, float y, int bodyAngle, int facing, int index, int mirror);
// The aura's back (half 0) or front (half 1) flame tongues.
void drawAura(int index, int half);
