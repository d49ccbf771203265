// The fighter's move set apart from the three big attacks: how the held keys
// combine into moves, the ki economy, power and the transformation, boost and
// overdrive, the ki ball, the close strike, the telekinetic grab, and the
// per-fighter visual and sound bookkeeping that goes with them.
//
// Player::update (match/update.cpp) calls these in its phase order; each
// takes the fighter being updated and, where it needs it, its index (1 or 2).
// The opponent is reached through `opponent`, which the frame update sets.
#pragma once

class Player;

// ---- constants ----------------------------------------------------------------
constexpr float KI_CEILING_MAX = 999.0f;
constexpr float POWER_FLOOR = 0.1f;
constexpr float POWER_CEILING = 20.0f;        // 40 while transformed
constexpr float POWER_UP_GAIN = 0.0039981f;   // power per tick
constexpr float TOP_AURA_POWER = 4.9f;        // the second transformed aura and model
constexpr float SPARKS_POWER = 2.9f;          // bolts, electric sound, golden tint
constexpr double KI_DOUBLE_TAP = 0.2;         // seconds, transformation
constexpr float BURST_COST = 30.0f, BURST_MIN_KI = 20.0f;
constexpr float TRANSFORM_COST = 30.0f, TRANSFORM_MIN_KI = 30.0f;
constexpr float GRAB_THROW_COST = 30.0f;
constexpr float STRIKE_COST = 1.8f;

// Channel of a fighter's power-up sound ("use"): 1 for fighter 1, 3 for 2.
inline int chargeChannel(int index) { return index == 1 ? 1 : 3; }
// Channel of a fighter's boost loop ("kiuse"): 2 x the fighter's index.
inline int boostChannel(int index) { return 2 * index; }

// ki ceiling of a fighter: power x 150 + 50, at most 999.
float kiCeiling(const Player& p);

// The beam texture's scroll of each fighter (0 to 1), advanced by the fighter
// update and read by the fighter drawing. Index 0 is unused.
extern float beamScroll[3];

// ---- phase 2 -------------------------------------------------------------------
// The aura colour in effect: normal, transformed, or transformed from 4.9 on.
void updateAuraColour(Player& p);

// ---- phase 4 -------------------------------------------------------------------
// Keys of a tumbling fighter are cleared; attack1 with attack2 starts the
// grab; attack1 wins over attack2. The smoke trail runs here too.
void preprocessKeys(Player& p, int index);

// ---- phase 7 -------------------------------------------------------------------
// Move state normalisation and the attack1 press edge, before the moves.
void normaliseState(Player& p);
void updateAttack1Edge(Player& p);
// The telekinetic grab: throw on attack1, carry the opponent with the keys.
void updateGrab(Player& p);
// Power-up heat cools down one step a frame; above 10 it scorches the ground.
void updateScorch(Player& p);
// The arm rises while an attack key is held and sinks when none is.
void updateArmTilt(Player& p);

// ---- phase 8 -------------------------------------------------------------------
// The charge sparks around the fighter, sized by what is being charged.
void updateAuraParticles(Player& p, int index);
// Hit flash, flicker and beam texture scroll.
void updateEffectTimers(Player& p, int index);

// ---- phase 9 -------------------------------------------------------------------
// Ki regeneration, the ceiling, and exhaustion at 0 ki (a knock-down).
void updateKi(Player& p);

// ---- phase 10 ------------------------------------------------------------------
// In overdrive the world slows down around the fighter.
void updateOverdriveSlowMotion(Player& p);
// Overdrive homing and the close strike.
void updateMelee(Player& p, int index);
// Power-up (with absorbing the own falling Spirit bomb), burst, the overdrive
// timer and the transformation double tap.
void updatePowerMoves(Player& p, int index);
// Tint, bolts and electric sparks above power 2.9, power limits, aura size,
// the darkened backdrop.
void updateSparksAndLimits(Player& p, int index);

// ---- phase 11 ------------------------------------------------------------------
// The power-up sound on the fighter's charge channel.
void updateChargeSound(Player& p, int index);
// Ki ball charge and aim at the opponent; the aim is held for 10 ticks.
void aimKiBall(Player& p);
// Releasing attack1 fires the charged ball.
void releaseKiBall(Player& p, int index);

// ---- phase 13 ------------------------------------------------------------------
// The boost loop, the channels' frequency and volume (slowed with the game,
// except channel 6), and the ki press sound latch.
void updateSounds(Player& p, int index);
