// The frame update driver, the clock, the random source and the global
// screen effects. A game tick is 1/20 s at normal speed: rates are given per
// tick and applied per frame as rate / framesPerTick.
#pragma once
#include <cstdint>

// ---- timing -----------------------------------------------------------------
extern double frameStart;        // nowSeconds at the start of the current frame
extern double frameTime;         // last frame's duration less uploadTime
extern double uploadTime;        // terrain upload time of the previous frame
extern double framesPerTick;     // slowFactor / (20 * frameTime)
extern double realFramesPerTick; // 0.05 / frameTime
extern float slowFactor;         // 1..10
extern int32_t slowRequest;      // frames of slow motion still requested (<= 20)
extern uint8_t frameUpdating;
extern uint8_t firstRunLoading;  // 1 until the content is loaded
extern uint8_t freezeRequest;
extern int32_t frameCounter;
extern int32_t displayFrameCount; // frames drawn since the last statistics tick
extern float spinAngle;
extern int32_t messageTime;      // frames the status message stays up

// ---- global effects -----------------------------------------------------------
extern float screenShake;
extern float intensity;          // 0..300
extern float fadeAlpha;          // 0..0.7
extern float backdropAlpha;
extern double lastSendTime;
extern uint8_t oddFrame;
extern int32_t netFrameCount;

// ---- random source ------------------------------------------------------------
extern float randomFraction;     // the last raw value / 32767
extern uint32_t randomState;     // the generator's state: 1 at start, never seeded
int randomRaw();                 // 0..32767, never seeded
int randomInt(int n);            // 0..n (n only at the generator's maximum)

// ---- clocks -------------------------------------------------------------------
// The real clock (through the seam): drawing, sound, the terrain upload
// throttle and the network's send pacing read it.
double nowSeconds();
// The simulation's clock: advanced by each frame's frameTime, so a replayed
// match sees exactly the times it saw when it was played. Every time stamp
// the fighters, the models' animation and the level change keep is on it.
extern double simTime;
constexpr double REPLAY_START_TIME = 1000.0;  // where it starts (and every recorded match)
inline double simSeconds() { return simTime; }

// ---- the frame ----------------------------------------------------------------
// One displayed frame; the display callback calls it while frameUpdating is clear.
void updateFrame();
// Sets the fighter's opponent, runs its update, keeps slowFactor within 1..10.
void updatePlayer(int index);
// The one-second statistics tick: prints "fps: %i" (or the traffic line in a
// network game) and resets the counters. The front end calls it from a GLUT
// timer and registers the timer again.
void onStatsTimer(int value);
// The first-frame content loading (step 2 of the frame update).
void loadAllContent();
