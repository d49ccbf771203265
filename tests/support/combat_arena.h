// A plain arena for combat tests and benchmarks: a few levels of open air over
// a flat floor, both fighters fresh, the match running (no menu, no warm-up)
// and the clock primed so the next frame lasts exactly one tick.
#pragma once
#include <cstdint>

enum { ARENA_LEVELS = 3 };
// Top of the floor, world y: everything below is solid ground.
extern const float arenaFloorY;

// Installs the fake seam, the arena levels and the sounds, and starts a match.
void startArenaMatch();
// Makes the columns of world x from x0 to x1 solid from the floor up to world y top.
void arenaWall(int level, float x0, float x1, float top);
// Clears the explosions, the ki balls and the frame's slow motion.
void arenaQuiet();
// Puts fighter i at (x, y), still, with no keys held.
void placeFighter(int i, float x, float y);
// Sets fighter p's seven held keys: up, down, left, right, attack1, attack2, ki.
struct Player;
void setHeldKeys(Player& p, const uint8_t keys[7]);
// How many times the sample was played since the fake seam was installed.
int timesPlayed(int sample);
