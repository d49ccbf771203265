// Fighter movement: flight under the direction keys, friction, the collision
// sub-steps against the level pixels, the double-tap dash, the vanish, the
// push out of the ground, the body rotation, the after-image trail, the limits
// of the play area and the choice of the model animation.
//
// Every function works on the fighter being updated; Player::update
// (match/update.cpp) calls them in its phase order. Rates are per tick and
// applied per frame through framesPerTick unless a step says "per frame".
#pragma once

class Player;

// ---- constants ----------------------------------------------------------------
constexpr float TOP_SPEED_CAP = 0.14333333f;  // units per tick, before the boost
constexpr float BOOST_SPEED_FACTOR = 1.7f;
constexpr float DASH_DISTANCE = 1.3f;
constexpr double DASH_WINDOW = 0.2;           // seconds between release and press
constexpr float DASH_COST = 10.0f;            // ki per direction dashed
constexpr float VANISH_MIN_KI = 25.0f;
constexpr int VANISH_FRAMES = 40;             // reappears after the 41st frame
constexpr double TRAIL_STEP = 0.03;           // seconds between trail shifts
constexpr float DEGREES_PER_RADIAN = 57.29577951f;

// Integer part of an angle, as the game keeps its body angles. Angles far
// outside any sensible range (a lean from a nearly vertical flight) are held
// at +-1e6 first, so the conversion never leaves the integer range.
inline int angleToInt(float a) {
    if (!(a > -1e6f)) a = (a != a) ? 0.0f : -1e6f;  // also catches NaN
    if (a > 1e6f) a = 1e6f;
    return (int)a;
}

// Top flight speed of a fighter, units per tick: grows with power up to a
// cap, and 1.7 times that while boosted.
float topSpeed(const Player& p);

// ---- phase 1 -------------------------------------------------------------------
// Advances the animation of the model that will be drawn (the transformed
// model from power 4.9 on). Not while the menu is open.
void stepModel(Player& p);

// ---- phase 4 -------------------------------------------------------------------
// The left key turns the fighter left (facing 1), the right key right (-1).
void updateFacing(Player& p);

// ---- phase 7 -------------------------------------------------------------------
// Double-tap dash: release a direction and press it again within 0.2 s.
void updateDash(Player& p);
// Up and down together (no sideways key, no attack or ki key, ki above 25):
// the fighter vanishes for 41 frames at half its ki.
void startVanish(Player& p);
// Lifts the fighter by 0.01 steps until its feet are out of the ground.
void pushOutOfGround(Player& p);

// ---- phase 11 ------------------------------------------------------------------
// Acceleration from the direction keys toward the top speed (per frame).
void updateFlight(Player& p);
// The 100 collision sub-steps of the frame's move; a blocked fighter keeps
// its velocity. Charging (attack2 or ki held) roots the fighter.
void moveWithCollision(Player& p);
// Ground and air friction, the stop threshold, the still states and the lean.
void applyFriction(Player& p);
// The displayed body angle follows targetAngle.
void updateBodyAngle(Player& p);
// The 40-point after-image trail, shifted every 0.03 s of real time.
void updateTrail(Player& p);

// ---- phase 12 ------------------------------------------------------------------
// (The limits of the play area come first in this phase, together with the
// level change through a side: updateLevelBounds in match/combat.h.)
// While vanished: parked at (0, 1000), then reappears at a random free place.
void updateVanished(Player& p);

// ---- phase 13 ------------------------------------------------------------------
// Requests the animation of the current move on both models.
void chooseAnimation(Player& p);

// ---- the end of the frame (after the terrain upload) ---------------------------------
// What the picture of the fighters settles: a knocked-down fighter's body
// angle follows his target angle, and the head of a shown beam stays at
// least 0.5 in front of the hands. It runs where the world would be drawn
// (not behind the menu, not during a level change), so the state is the same
// whether or not a frame is ever drawn.
void settleDrawnPoses();
