// The hard computer opponent. It plays by the same rules as a person: once a
// frame it chooses which of its fighter's seven keys are held, and the
// ordinary fighter update does the rest. It sees what the rule list sees
// (positions, health, ki and power, the live ground, the balls in flight),
// never the other fighter's keys, and it sees its foe as he was a moment ago
// (HARD_REACTION), so it reacts no faster than a quick person.
//
// Each frame:
//   1. perception: the foe's record goes into a short history; the foe it
//      plays against is the newest entry at least HARD_REACTION old, moved on
//      along his curve (his velocity, turning as it turned just before: a
//      person anticipates too);
//   2. the way: a grid of the live ground (0.2 units a cell) and the walking
//      distance from every cell to the foe, rebuilt a few times a second
//      (spread over frames), so it flies around hills and under ledges
//      instead of into them (going fast for a foe far away, at a point
//      several cells down the way); when no way is open it digs one on
//      purpose;
//   3. never held in place: flying slantwise into a slope it slides along
//      it, and a direction held without getting anywhere for a moment (or
//      being buried at the top of the field) makes it carve room with the
//      aura blast; backing off to ball range goes a
//      little beyond, so it does not turn back at once and hover;
//   4. dodging what comes: a beam on its row (and the row of a beam being
//      charged), a ball on its way to it, a Spirit bomb falling on it; a
//      foe who comes close is met whatever his power (the strike in the
//      air, the aura blast on the ground), and left only without the ki;
//   5. the plan: ki is the whole game at low power, so it never lets its ki
//      run out (it rests, growing the Spirit bomb meanwhile), transforms and
//      powers up while the foe is away, and spends its ki where it pays:
//      small balls from above and to the side of the foe (on the ground:
//      along the ground), with the ki-use flag on just as they arrive (each
//      such hit takes 5 health whatever the power), and never into a live
//      blast that would swallow them; the grab, which throws the foe from
//      any distance; a helpless foe near by struck again and again from just
//      short of him (so the strikes knock him nowhere), balls or the beam
//      at one farther off; a ready Spirit bomb that
//      finishes a foe under open sky; the aura blast at a foe standing on
//      the ground; and a beam or balls into the ground between it and a foe
//      it cannot reach.
//   A foe who does nothing (charges nothing, moves only as far as its hits
//   push him) is attacked at once: the Spirit bomb under open sky, balls
//   otherwise, no grab, and only the shortest rests; once it has drawn
//   blood it powers up whenever its ki runs high (every later hit and the
//   ki's return grow with the power). Held in a hole too near such a foe
//   for balls, it goes in for the aura blast instead of backing off.
// It draws nothing at random of its own: the same situation gives the same keys.
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/frame.h"
#include "match/damage.h"
#include "match/movement.h"
#include "match/player.h"
#include "world/ai.h"
#include "world/projectiles.h"
#include "world/terrain.h"

namespace {

constexpr double HARD_REACTION = 0.16;  // seconds before something new is acted on
constexpr double TICKS_PER_SECOND = 20;  // velocities are per tick
// A direction pressed again this soon after letting go of one is a dash (10
// ki a direction): such a press waits this long (see updateHardOpponent)
constexpr double DASH_WAIT = 0.22;
constexpr float FIELD_TOP = 6.6f;  // no fighter on its feet flies higher
constexpr int SEEN = 64;                // frames of the foe's history kept
constexpr int TURN_FRAMES = 3;          // frames over which his turning is measured
constexpr double TURN_MAX = 2.5;        // radians at most that his curve turns him on
// Powering up (see the plan): it starts once it has drawn blood, with this
// much ki, and goes on down to POWER_STOP, while the foe is farther than
// POWER_AWAY. The goal, in the power it would have transformed, is the foe's
// times POWER_OVER plus POWER_PLUS, at least POWER_FLOOR and at most
// POWER_CAP (two of them would otherwise outbid each other forever); it
// transforms from TRANSFORM_AT on.
constexpr float POWER_AWAY = 2.0f, POWER_KI = 35, POWER_STOP = 15;
constexpr float POWER_OVER = 1.2f, POWER_PLUS = 0.3f, POWER_FLOOR = 3, POWER_CAP = 4;
constexpr float TRANSFORM_AT = 1;
// against a foe who does nothing it powers up to this while its ki is above STILL_POWER_KI
constexpr float STILL_POWER_GOAL = 1.0f, STILL_POWER_KI = 45;
constexpr double FOE_STILL = 1.0;  // a foe who has done nothing for this long stands still
// Resting: below REST_BELOW ki it keeps away and lets the ki come back, up to
// REST_UNTIL. Against a foe who does nothing it only keeps BOOST_KI: a ball
// that hits while the ki-use flag is on takes 5 more, nearly all of a small
// ball's worth at low power, and the flag needs more than 8 ki.
// REST_UNTIL is the ki for a fight, not a full store: resting up to more,
// the stronger fighter sat for seconds next to a foe it had beaten down.
// REST_BELOW leaves the ki for a strike or two: resting from more on, the
// rests came so often that two of them spent long stretches getting nowhere.
constexpr float REST_BELOW = 8, REST_UNTIL = 18, BOOST_KI = 11;
constexpr float REST_KEEP_AWAY = 0.8f;  // resting, it keeps a foe this far away
constexpr float BEAM_HEAD_AHEAD = 0.5f;  // a fired beam's head starts this far ahead of the fighter

// How long after getting up it vanishes away from a foe close by who is
// stronger, or who knocked it down again within CHAIN_WITHIN of its last
// getting up (one knock-down after another: it never hurts him meanwhile)
constexpr double VANISH_AFTER = 0.6;
constexpr double CHAIN_WITHIN = 2.0;

// Getting nowhere: a fighter who has neither hurt its foe nor come
// STALL_CLOSER nearer to him than it had been since it last did, for
// STALL_AFTER seconds (as it saw him, knocked down or not), stops waiting
// for its chance and makes one (see breakStall). Resting and powering up
// get it nowhere in this sense.
constexpr double STALL_AFTER = 6.0, STALL_TRY = 4.0;
constexpr float STALL_CLOSER = 0.25f;
// breaking a stall, it fires balls only from this near, with more ki than this
// (from STALL_BALL_AT, just outside the reach of a ball fired point-blank)
constexpr float STALL_BALL_RANGE = 1.5f, STALL_BALL_KI = 6, STALL_BALL_AT = 0.95f;

// Cheap damage while beaten (see takeCheapShot): after CHEAP_AFTER seconds
// of getting nowhere (its own count), within CHEAP_UP_FOR of getting up or
// at a foe knocked down, it fires the smallest ball there is (3 ki) from
// where it is, between just outside point-blank range and CHEAP_RANGE,
// with at least CHEAP_KI, not again within CHEAP_EVERY (about the time
// such a ball takes to arrive).
constexpr double CHEAP_AFTER = 5.0, CHEAP_UP_FOR = 1.0, CHEAP_EVERY = 0.4;
constexpr float CHEAP_RANGE = 1.3f, CHEAP_KI = 6;
// A foe slower than this (units a tick) is shot at with a stream of balls,
// not one at a time (see ballKey)
constexpr float STILL_SPEED = 0.01f;
// At a foe knocked flying, a ball is begun only when it will pass within
// this of his middle (a small ball hits within a fighter's size)
constexpr float KNOCKED_MISS = 0.12f;

// A foe knocked down this near is gone for and struck while he is down,
// from a point JUGGLE_SHORT short of him (see the helpless foe in think)
constexpr float JUGGLE_FROM = 0.95f, JUGGLE_SHORT = 0.2f;

// ---- the grid of the ground ----
constexpr float CELL = 0.2f;
constexpr float GRID_X0 = -6.0f, GRID_Y0 = -2.2f;
constexpr int GRID_W = 60, GRID_H = 44;  // x -6..6, y -2.2..6.6
constexpr int FAR = 0x3fff;
constexpr double GRID_EVERY = 0.25;      // seconds between two new grids

struct Seen {
    double at;
    float x, y, velX, velY, knockVX, knockVY;
    float health, ki, power;
    int32_t state;
    uint8_t knockedDown, vanished, dead, overdrive, spiritLaunched;
    float beamX, beamCharge, spiritX, spiritY, spiritSize, auraBlast;
};

enum Plan : int32_t { PLAN_HUNT = 0, PLAN_POWER, PLAN_DIG, PLAN_REST };

struct HardMind {
    Seen seen[SEEN];
    int seenHead, seenCount;
    // the grid: passable cells, and the walking distance to the foe's cell
    uint8_t open[GRID_H][GRID_W];
    uint16_t way[GRID_H][GRID_W];
    int gridStep;          // 0 idle, 1 the open cells are new, the distances come next frame
    double gridAt;
    int foeCol, foeRow;
    // the plan
    int32_t plan;
    double planUntil;
    double progressAt;     // the last time it got closer or hurt the foe
    float closest;
    float foeHealth;
    int tapStep;           // the ki double tap that transforms
    double tapAt;
    int strikeFrames;      // frames attack1 has been held for the strike
    double dodgeUntil;
    int dodgeKeys;
    int lastKeys;          // the keys it held last frame
    int grabFrames;        // frames of the current grab
    double lastDirAt;      // the last frame a direction key was held
    double foeDownAt;      // when it saw the foe knocked down
    double downAt;         // when it was last knocked down itself
    uint8_t chained;       // knocked down again soon after getting up
    uint8_t boost;         // the ki-use flag it wants
    uint8_t drawnBlood;    // it has hurt the foe since the match began
    uint8_t foeStill;      // the foe does nothing (see think)
    // held in place: where it last moved from, and since when it has held a
    // direction without getting anywhere
    float anchorX, anchorY;
    double movedAt;
    double digUntil;       // carving room with the aura blast until then
    // a foe who does nothing: since when, and when its hits last pushed him
    double stillSince, foeHurtAt;
    float seenHealth;
    double kiUpAt;         // when it last let go of the ki key
    uint8_t tapping;       // the next ki press is the second tap of a transformation
    double grabbedAt;      // when it last let go of a grab
    double watchSince;     // when it began to watch this foe
    double backOffUntil;   // backing off to ball range until then
    double beamRoomUntil;  // backing off from ground too near for the beam's head until then
    float backFromX, backFromY;  // where the backing off began
    // getting nowhere: since when, the nearest it came meanwhile, the foe's
    // health as it last saw it, and whether it is breaking the stall
    double stallSince;
    float stallClosest, stallSeenHealth;
    uint8_t breaking;
    uint8_t foeWasStill;   // the foe did nothing before he was knocked down
    double breakUntil;     // when the try ends if it comes to nothing
    // cheap damage while beaten: since when it has got nowhere (its own
    // count), the nearest it came meanwhile, both healths as it last saw
    // them, and when it last let such a ball go
    double cheapSince, cheapAt;
    float cheapClosest, cheapFoeHealth, cheapOwnHealth;
};
HardMind minds[3];

enum : int { K_UP = 1, K_DOWN = 2, K_LEFT = 4, K_RIGHT = 8, K_A1 = 16, K_A2 = 32, K_KI = 64 };

void hold(Player& p, int k) {
    p.keyUp = (k & K_UP) != 0;
    p.keyDown = (k & K_DOWN) != 0;
    p.keyLeft = (k & K_LEFT) != 0;
    p.keyRight = (k & K_RIGHT) != 0;
    p.keyAttack1 = (k & K_A1) != 0;
    p.keyAttack2 = (k & K_A2) != 0;
    p.keyKi = (k & K_KI) != 0;
}

// Holds keys and notes which rule chose them (for --trace in the arena).
int lastRule[3];
#define holdBy(m, line, self, k) (lastRule[&(m) - minds] = (line), hold((self), (k)))

// ---- perception ----

void remember(HardMind& m, const Player& foe, double now) {
    m.seenHead = (m.seenHead + 1) % SEEN;
    Seen& s = m.seen[m.seenHead];
    s.at = now;
    s.x = foe.x;
    s.y = foe.y;
    s.velX = foe.velX;
    s.velY = foe.velY;
    s.knockVX = foe.knockVX;
    s.knockVY = foe.knockVY;
    s.health = foe.health;
    s.ki = foe.ki;
    s.power = foe.power;
    s.state = foe.state;
    s.knockedDown = foe.knockedDown;
    s.vanished = foe.vanished;
    s.dead = foe.deadTime > 0;
    s.overdrive = foe.overdrive;
    s.spiritLaunched = foe.spiritLaunched;
    s.beamX = foe.beamX;
    s.beamCharge = foe.beamCharge;
    s.spiritX = foe.spiritX;
    s.spiritY = foe.spiritY;
    s.spiritSize = foe.spiritSize;
    s.auraBlast = foe.auraBlast;
    if (m.seenCount < SEEN) m.seenCount++;
}

// The foe as he was HARD_REACTION ago (the oldest kept when the history is short).
Seen perceive(const HardMind& m, double now) {
    int pick = m.seenHead;
    for (int i = 0; i < m.seenCount; i++) {
        int slot = (m.seenHead - i + SEEN) % SEEN;
        pick = slot;
        if (m.seen[slot].at <= now - HARD_REACTION) break;
    }
    Seen s = m.seen[pick];
    // where he will be by now if he keeps going (velocities are per tick)
    if (!s.dead && !s.vanished) {
        double ticks = (now - s.at) * 20 / slowFactor;
        if (s.knockedDown) {
            s.x += (float)(s.knockVX * ticks);
            s.y += (float)(s.knockVY * ticks);
        } else {
            // along his curve: a fighter circling close turns his velocity
            // as fast as he flies, and a straight line from where he was
            // falls outside the circle. The turn he made over the frames
            // just before (as seen then) goes on at the same rate.
            double turn = 0;
            int age = 0;
            for (int i = 0; i < m.seenCount; i++)
                if ((m.seenHead - i + SEEN) % SEEN == pick) age = i;
            int back = age + TURN_FRAMES < m.seenCount ? TURN_FRAMES : m.seenCount - 1 - age;
            if (back > 0) {
                const Seen& b = m.seen[(pick - back + SEEN) % SEEN];
                double span = s.at - b.at;
                double v0 = std::hypot(b.velX, b.velY), v1 = std::hypot(s.velX, s.velY);
                if (span > 0 && !b.knockedDown && v0 > 0.005 && v1 > 0.005) {
                    double a = std::atan2(b.velX * s.velY - b.velY * s.velX, b.velX * s.velX + b.velY * s.velY);
                    turn = a / span * (now - s.at);
                    if (turn > TURN_MAX) turn = TURN_MAX;
                    if (turn < -TURN_MAX) turn = -TURN_MAX;
                }
            }
            double along = 1, aside = 0;  // the velocity's sum over the curve, over ticks * velocity
            if (std::fabs(turn) > 1e-3) {
                along = std::sin(turn) / turn;
                aside = (1 - std::cos(turn)) / turn;
            }
            s.x += (float)((s.velX * along - s.velY * aside) * ticks);
            s.y += (float)((s.velY * along + s.velX * aside) * ticks);
        }
    }
    return s;
}

// ---- the grid ----

bool cellOf(float x, float y, int* c, int* r) {
    int cc = (int)std::floor((x - GRID_X0) / CELL), rr = (int)std::floor((y - GRID_Y0) / CELL);
    if (cc < 0) cc = 0;
    if (cc >= GRID_W) cc = GRID_W - 1;
    if (rr < 0) rr = 0;
    if (rr >= GRID_H) rr = GRID_H - 1;
    *c = cc;
    *r = rr;
    return true;
}
float cellX(int c) { return GRID_X0 + (c + 0.5f) * CELL; }
float cellY(int r) { return GRID_Y0 + (r + 0.5f) * CELL; }

void buildOpenCells(HardMind& m) {
    float feet = fighterSize / 2;
    for (int r = 0; r < GRID_H; r++) {
        float y = cellY(r);
        for (int c = 0; c < GRID_W; c++) {
            float x = cellX(c);
            m.open[r][c] = y > -2.0f && isFree(x, y) && isFree(x, y - feet) && isFree(x - 0.07f, y) &&
                           isFree(x + 0.07f, y) && isFree(x, y + 0.07f);
        }
    }
}

// Walking distances (in cells, diagonals 1 too) from the foe's cell over the open cells.
void buildWay(HardMind& m) {
    static int16_t queue[GRID_W * GRID_H][2];
    for (int r = 0; r < GRID_H; r++)
        for (int c = 0; c < GRID_W; c++) m.way[r][c] = FAR;
    int head = 0, tail = 0;
    int fc = m.foeCol, fr = m.foeRow;
    m.way[fr][fc] = 0;
    queue[tail][0] = (int16_t)fc;
    queue[tail][1] = (int16_t)fr;
    tail++;
    while (head < tail) {
        int c = queue[head][0], r = queue[head][1];
        head++;
        uint16_t d = m.way[r][c] + 1;
        for (int dr = -1; dr <= 1; dr++)
            for (int dc = -1; dc <= 1; dc++) {
                int nc = c + dc, nr = r + dr;
                if ((dc == 0 && dr == 0) || nc < 0 || nr < 0 || nc >= GRID_W || nr >= GRID_H) continue;
                if (!m.open[nr][nc] || m.way[nr][nc] <= d) continue;
                if (dc && dr && (!m.open[r][nc] || !m.open[nr][c])) continue;  // no corner cutting
                m.way[nr][nc] = d;
                queue[tail][0] = (int16_t)nc;
                queue[tail][1] = (int16_t)nr;
                tail++;
            }
    }
}

// The walking distance from (x, y), FAR when no way is open.
int wayFrom(const HardMind& m, float x, float y) {
    int c, r;
    cellOf(x, y, &c, &r);
    int best = m.way[r][c];
    if (best == FAR) {  // the fighter's point may sit in a cell the grid calls closed
        for (int dr = -1; dr <= 1; dr++)
            for (int dc = -1; dc <= 1; dc++) {
                int nc = c + dc, nr = r + dr;
                if (nc < 0 || nr < 0 || nc >= GRID_W || nr >= GRID_H) continue;
                if (m.way[nr][nc] < best) best = m.way[nr][nc] + 1;
            }
    }
    return best;
}

// One cell down the way from (c, r): the neighbour nearest the foe, false
// when none is nearer than this one.
bool stepDown(const HardMind& m, int* c, int* r) {
    int best = m.way[*r][*c], bestC = -1, bestR = -1;
    for (int dr = -1; dr <= 1; dr++)
        for (int dc = -1; dc <= 1; dc++) {
            int nc = *c + dc, nr = *r + dr;
            if ((dc == 0 && dr == 0) || nc < 0 || nr < 0 || nc >= GRID_W || nr >= GRID_H) continue;
            if (m.way[nr][nc] < best) {
                best = m.way[nr][nc];
                bestC = nc;
                bestR = nr;
            }
        }
    if (bestC < 0) return false;
    *c = bestC;
    *r = bestR;
    return true;
}

// True when the straight line from (x0, y0) to (x1, y1) runs through open
// cells only (the cell it starts in aside).
bool openLine(const HardMind& m, float x0, float y0, float x1, float y1) {
    int c0, r0;
    cellOf(x0, y0, &c0, &r0);
    int n = (int)(std::hypot(x1 - x0, y1 - y0) / (CELL / 2)) + 1;
    for (int i = 1; i <= n; i++) {
        int c, r;
        cellOf(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n, &c, &r);
        if ((c != c0 || r != r0) && !m.open[r][c]) return false;
    }
    return true;
}

// The next point on the way to the foe, false when none is open. With
// `ahead`, the cell furthest down the way (up to `ahead` cells) that a
// straight line through open cells reaches.
bool nextStep(const HardMind& m, const Player& self, float* tx, float* ty, int ahead = 1) {
    int c, r;
    cellOf(self.x, self.y, &c, &r);
    if (!stepDown(m, &c, &r)) return false;
    *tx = cellX(c);
    *ty = cellY(r);
    for (int i = 1; i < ahead && stepDown(m, &c, &r) && openLine(m, self.x, self.y, cellX(c), cellY(r)); i++) {
        *tx = cellX(c);
        *ty = cellY(r);
    }
    return true;
}

// Cells down the way that the fighter flies while a direction key it let go
// of must wait (see the dash below), at least one.
int cellsWhileWaiting(const Player& self) {
    int n = (int)std::lround(topSpeed(self) * TICKS_PER_SECOND * DASH_WAIT / CELL);
    return n > 1 ? n : 1;
}

// True when the row at height y is free from x0 to x1 (a beam's way).
bool rowClear(float y, float x0, float x1) {
    float step = x1 > x0 ? 0.1f : -0.1f;
    int n = (int)(std::fabs(x1 - x0) / 0.1f);
    for (int i = 1; i <= n; i++)
        if (!isFree(x0 + step * i, y)) return false;
    return true;
}

// True when the column above (x, y) is open sky from y + from up to the bomb's height.
bool skyOpen(float x, float y, float from) {
    for (float h = y + from; h < 9.0f; h += 0.1f)  // (the bomb comes from above the field)
        if (!isFree(x, h) || !isFree(x - 0.3f, h) || !isFree(x + 0.3f, h)) return false;
    return true;
}

// True when the straight line between two points is free (a ball's way).
bool lineClear(float x0, float y0, float x1, float y1) {
    float d = std::hypot(x1 - x0, y1 - y0);
    int n = (int)(d / 0.08f);
    for (int i = 1; i < n; i++) {
        float t = (float)i / n;
        if (!isFree(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)) return false;
    }
    return true;
}

// True when a ball fired now from the fighter at (tx, ty) would fly into a
// live explosion on its way: an explosion swallows every ball that comes
// near its middle for over a second (and only grows, each ball starting
// its time again), so a second ball right after a hit is lost in the first
// one's blast.
bool ballSwallowed(const Player& self, float tx, float ty) {
    float dx = tx - self.x, dy = ty - self.y;
    float len2 = dx * dx + dy * dy;
    if (len2 < 1e-6f) return false;
    float len = std::sqrt(len2);
    for (const Explosion& e : explosions) {
        if (!(e.life > 100)) continue;
        float t = ((e.x - self.x) * dx + (e.y - self.y) * dy) / len2;
        if (t < 0) t = 0;
        if (t > 1) t = 1;
        float px = self.x + dx * t - e.x, py = self.y + dy * t - e.y;
        float reach = e.size / 5 + 0.04f;
        float miss2 = px * px + py * py;
        if (miss2 >= reach * reach) continue;
        // the ball meets the explosion's edge a little before its nearest point
        float enter = t * len - std::sqrt(reach * reach - miss2);
        if (enter < 0) enter = 0;
        float ticks = enter / 0.2f;  // a ball flies 0.2 a tick
        if (e.life - 4 * ticks > 95) return true;
    }
    return false;
}

// The foe's velocity, per tick: his knock while he is knocked down.
void foeMotion(const Seen& foe, float* vx, float* vy) {
    *vx = foe.knockedDown ? foe.knockVX : foe.velX;
    *vy = foe.knockedDown ? foe.knockVY : foe.velY;
}

// How near a ball let go now passes the foe as it sees him: the ball flies
// 0.2 a tick straight at where he is, and he flies on meanwhile (knocked
// flying, falling as he goes: half the pull of a tick, per tick squared).
float ballMiss(const Player& self, const Seen& foe) {
    float vx, vy;
    foeMotion(foe, &vx, &vy);
    float fall = foe.knockedDown ? 0.003f : 0;
    float ax = foe.x - self.x, ay = foe.y - self.y;
    float d = std::sqrt(ax * ax + ay * ay) + 1e-4f;
    float bx = ax / d * 0.2f, by = ay / d * 0.2f;
    float best = 1e9f, ticks = d / 0.2f + 2;
    for (float t = 0; t <= ticks; t += 0.25f) {
        float px = ax + (vx - bx) * t, py = ay + (vy - by) * t - fall * t * t;
        if (px * px + py * py < best) best = px * px + py * py;
    }
    return std::sqrt(best);
}

// The attack1 key for a stream of small balls at the foe: pressed, held
// until the ball is charged enough, let go (firing it); a new one is begun
// only when its way is clear of live explosions, at a foe knocked flying
// only when it will meet him, and, at a foe who moves, only once its last
// ball has reached him or passed him. A ball flies at
// where he is when it is let go: a second one let go right after the first
// reaches the same point a moment later, and there it meets either the
// first one's blast, which swallows it, or nothing, as the first did when
// he moved on. Fired one at a time, each is aimed at where he is by then.
// (At a foe who holds still every ball of the stream lands, and a ball
// swallowed by a blast on him hurts him all the same.)
int ballKey(const HardMind& m, const Player& self, const Seen& foe) {
    if (m.lastKeys & K_A1) return self.kiBallCharge <= 0.1f ? K_A1 : 0;
    float vx, vy;
    foeMotion(foe, &vx, &vy);
    if (!m.foeStill && std::hypot(vx, vy) >= STILL_SPEED) {
        int index = (int)(&self - players);
        for (const KiBall& b : kiBalls)
            if (b.active && b.owner == index && b.level == currentLevel && (foe.x - b.x) * b.vx + (foe.y - b.y) * b.vy > 0)
                return 0;  // (still on its way to him)
    }
    // a foe knocked flying cannot turn aside: a ball that would pass him
    // waits until his fall brings him onto its line
    if (foe.knockedDown && ballMiss(self, foe) > KNOCKED_MISS) return 0;
    return ballSwallowed(self, foe.x, foe.y) ? 0 : K_A1;
}

bool onGround(float x, float y) { return !isFree(x, y - fighterSize / 2 - 0.05f); }

// Keys that fly toward (tx, ty), braking near it.
int steer(const Player& self, float tx, float ty) {
    int k = 0;
    float dx = tx - self.x, dy = ty - self.y;
    float brakeX = self.velX * 3, brakeY = self.velY * 3;
    if (dx > 0.04f && dx > brakeX * 0.5f) k |= K_RIGHT;
    if (dx < -0.04f && dx < brakeX * 0.5f) k |= K_LEFT;
    if (dy > 0.04f && dy > brakeY * 0.5f) k |= K_UP;
    if (dy < -0.04f && dy < brakeY * 0.5f) k |= K_DOWN;
    if ((k & K_UP) && (k & K_DOWN)) k &= ~(K_UP | K_DOWN);  // never the vanish by accident
    // A fighter moves only while the point ahead of it is free: flying
    // slantwise into a slope it would stand still. It slides instead, along
    // the direction that is open.
    float sx = (k & K_RIGHT) ? 1.0f : (k & K_LEFT) ? -1.0f : 0.0f;
    float sy = (k & K_UP) ? 1.0f : (k & K_DOWN) ? -1.0f : 0.0f;
    const float look = 0.07f;
    if (sx != 0 && sy != 0 && !isFree(self.x + sx * look, self.y + sy * look)) {
        if (isFree(self.x + sx * look, self.y)) k &= ~(K_UP | K_DOWN);
        else if (isFree(self.x, self.y + sy * look)) k &= ~(K_LEFT | K_RIGHT);
    }
    return k;
}

// ---- dodging ----

// Keys that get out of the way of what the foe has sent, 0 when nothing comes.
int dodge(HardMind& m, const Player& self, const Seen& foe, int index, double now) {
    if (now < m.dodgeUntil) return m.dodgeKeys;
    if (foe.beamCharge > 0.03f && foe.state != STATE_BEAM) m.dodgeUntil = 0;
    int keys = 0;
    // a beam being charged on this row: off the row before it comes (the
    // glow of the charge is there to see)
    if (foe.state != STATE_BEAM && foe.beamCharge > 0.03f && !foe.knockedDown &&
        std::fabs(self.y - foe.y) < foe.beamCharge * 6 + 0.4f) {
        bool up = self.y >= foe.y ? self.y < 6.2f : self.y < -1.2f;
        if (!up && !isFree(self.x, self.y - 0.3f)) up = true;
        if (up && !isFree(self.x, self.y + 0.3f)) up = false;
        keys = up ? K_UP : K_DOWN;
    }
    // a beam on this row
    if (!keys && foe.state == STATE_BEAM && foe.beamCharge > 0) {
        float reach = foe.beamCharge * 6 + 0.3f;
        bool coming = (foe.beamX - self.x) * (foe.beamX - foe.x) <= 0.5f;  // the head is between us
        if (coming && std::fabs(self.y - foe.y) < reach && std::fabs(foe.beamX - self.x) < 3.5f) {
            if (std::fabs(foe.beamX - self.x) < 1.2f && self.ki > 25) keys = K_UP | K_DOWN;  // vanish
            else keys = self.y >= foe.y && self.y < 6.3f ? K_UP : K_DOWN;
            if (keys == K_DOWN && !isFree(self.x, self.y - 0.3f)) keys = K_UP;
        }
    }
    // a Spirit bomb falling on it
    if (!keys && foe.spiritLaunched && std::fabs(foe.spiritX - self.x) < foe.spiritSize / 1.5f + 0.6f &&
        foe.spiritY > self.y - 0.5f) {
        keys = foe.spiritX > self.x ? K_LEFT : K_RIGHT;
        if (self.x < -5.3f) keys = K_RIGHT;
        if (self.x > 5.3f) keys = K_LEFT;
        if (std::fabs(foe.spiritY - self.y) < 2.5f && self.ki > 25) keys = K_UP | K_DOWN;
    }
    // a ball on its way: only one old enough to have been seen
    if (!keys) {
        for (const KiBall& b : kiBalls) {
            if (!b.active || b.owner == index || b.level != currentLevel) continue;
            float speed = std::sqrt(b.vx * b.vx + b.vy * b.vy);
            if (speed <= 0) continue;
            float flown = std::hypot(b.x - b.startX, b.y - b.startY);
            double age = flown / speed * 0.05 * slowFactor;
            if (age < HARD_REACTION) continue;
            // closest approach within the next 12 ticks
            float rx = self.x - b.x, ry = self.y - b.y;
            float t = (rx * b.vx + ry * b.vy) / (speed * speed);
            if (t < 0 || t > 12) continue;
            float cx = b.x + b.vx * t - self.x, cy = b.y + b.vy * t - self.y;
            if (cx * cx + cy * cy > 0.45f * 0.45f) continue;
            // step aside, across the ball's path
            float sx = -b.vy, sy = b.vx;
            if (sx * cx + sy * cy > 0) {
                sx = -sx;
                sy = -sy;
            }
            if (std::fabs(sy) > std::fabs(sx)) keys = sy > 0 ? K_UP : K_DOWN;
            else keys = sx > 0 ? K_RIGHT : K_LEFT;
            break;
        }
    }
    if (keys) {
        m.dodgeKeys = keys;
        m.dodgeUntil = now + (keys == (K_UP | K_DOWN) ? 0.05 : 0.2);
    }
    return keys;
}

// ---- the beam's aim at a foe knocked flying (as the rule list does it) ----
bool beamMeets(const Player& self, const Seen& foe) {
    float px = foe.x, py = foe.y, vy = foe.knockVY;
    int n = 0;
    while (py >= self.y && n < 400) {
        n++;
        px += foe.knockVX;
        py += vy;
        vy -= 0.006f;
    }
    if (std::fabs(py - self.y) > 0.5f && n >= 400) return false;
    int ticksToReach = (int)(std::fabs(px - self.beamX) / 0.2f);
    return ticksToReach + 2 >= n;
}

// Breaking a stall. Waiting for a chance (resting, powering up, keeping
// away, charging the bomb) is sound for a while, but two fighters who both
// wait, or one beaten down again and again who does nothing but get up,
// get nowhere for good. So after STALL_AFTER seconds of getting nowhere it
// makes its chance: it goes in and lands whatever can hurt with the ki it
// has (a strike costs next to nothing), until it has hurt him or come
// nearer, or STALL_TRY seconds have come to nothing. False when it cannot
// reach him (digging is the plan's; it does not rest meanwhile).
bool breakStall(HardMind& m, Player& self, const Seen& foe, float distance, int way, double now) {
    bool lineOpen = lineClear(self.x, self.y, foe.x, foe.y);
    if (way >= FAR && !lineOpen) return false;
    float dx = foe.x - self.x, dy = foe.y - self.y;
    float ux = dx / (distance + 1e-4f), uy = dy / (distance + 1e-4f);
    bool foeDown = foe.knockedDown != 0;
    bool foeOnGround = !isFree(foe.x, foe.y - 0.05f);  // no strike reaches him there
    // a stronger foe who is up is knocked down by a strike only one time in
    // four, and two strikes that meet throw the weaker one: him it fights
    // with balls from close by (a ball takes 5 health whatever the power)
    bool strikes = foeDown || foe.power <= self.power || foe.ki <= 5 || foe.state == STATE_SPIRIT ||
                   foe.state == STATE_POWER_UP;
    // just up again after one knock-down after another: the vanish takes it away
    if (m.chained && !foeDown && now - m.downAt < VANISH_AFTER && self.ki > 26) {
        holdBy(m, __LINE__, self, K_UP | K_DOWN);
        return true;
    }
    // at reach: the strike, or on the ground the aura blast that throws him off it
    if (strikes && distance < fighterSize * 2.4f + 0.05f) {
        if (foeOnGround && !foeDown && self.ki > 5) {
            holdBy(m, __LINE__, self, K_A2 | K_KI);
            return true;
        }
        if (!foeOnGround) {
            m.strikeFrames++;
            holdBy(m, __LINE__, self, steer(self, foe.x, foe.y) | ((m.strikeFrames % 2) == 0 ? K_A1 : 0));
            return true;
        }
    }
    // the grab throws him down from any distance
    if (grabEnabled && !foeDown && !foe.overdrive && self.ki > 45 && distance < 3.0f && now - m.grabbedAt > 1.0 &&
        !(m.lastKeys & K_KI)) {
        holdBy(m, __LINE__, self, K_A1 | K_A2 | K_DOWN | (dx > 0 ? K_RIGHT : K_LEFT));
        return true;
    }
    // balls only from close by, where they are hard to dodge
    float ballRange = fighterSize * 5 + 0.1f;
    if (!strikes && lineOpen && distance < STALL_BALL_RANGE && self.ki > STALL_BALL_KI) {
        int k = distance > ballRange ? ballKey(m, self, foe) : 0;
        holdBy(m, __LINE__, self, k | steer(self, foe.x - ux * STALL_BALL_AT, foe.y - uy * STALL_BALL_AT));
        return true;
    }
    // in to him, along the way the grid found
    float tx = foe.x, ty = foe.y;
    if (distance > 0.8f && way < FAR) nextStep(m, self, &tx, &ty);
    holdBy(m, __LINE__, self, steer(self, tx, ty));
    return true;
}

// Cheap damage while beaten. A fighter that gets nowhere for long is mostly
// one being beaten: knocked down again and again by a slightly stronger foe,
// it lands nothing, and a strike that meets him only pushes him three times
// in four. Any damage at all changes that, and the cheapest there is is the
// smallest ball (3 ki), which takes 5 health when the ki-use flag is on as
// it arrives (see updateHardOpponent) whatever the power. So after
// CHEAP_AFTER seconds without hurting him or coming nearer, it takes the
// chances it is given anyway, where it is: up again next to him (up, it has
// the ki of getting up, and he, who hovered by to see it get up, sees it up
// only a moment later), or with him knocked down. It does not chase for
// them, and holds no ball for a foe who merely holds still or flies in at
// it: the normal computer, given those, beat it more often, and one flying
// in is met sooner with the strike. A ball it is charging is let go where it
// is. False when there is no such chance.
bool takeCheapShot(HardMind& m, Player& self, const Seen& foe, float distance, bool foeStill, double now) {
    // its own count of getting nowhere: the foe hurt or nearer, or a new
    // life (its own or the foe's), starts it afresh
    if (m.cheapSince == 0 || foe.health < m.cheapFoeHealth - 0.01f || foe.health > m.cheapFoeHealth + 10 ||
        self.health > m.cheapOwnHealth + 10 || distance < m.cheapClosest - STALL_CLOSER) {
        m.cheapSince = now;
        m.cheapClosest = distance;
    }
    m.cheapFoeHealth = foe.health;
    m.cheapOwnHealth = self.health;
    // (a foe who does nothing has a plan of his own, see think)
    if (now - m.cheapSince < CHEAP_AFTER || foeStill) return false;
    bool charging = (m.lastKeys & K_A1) && self.state == STATE_CHARGE_BALL;
    if (!charging && now - m.cheapAt < CHEAP_EVERY) return false;
    float ballRange = fighterSize * 5 + 0.1f;
    if (distance < ballRange + 0.05f || distance > CHEAP_RANGE || self.ki < CHEAP_KI || self.spiritLaunched ||
        self.state == STATE_BEAM)
        return false;
    if (!lineClear(self.x, self.y, foe.x, foe.y)) return false;
    bool justUp = m.downAt > 0 && now - m.downAt < CHEAP_UP_FOR;
    if (!charging && !foe.knockedDown && !justUp) return false;
    int k = ballKey(m, self, foe);
    if (!k && !charging) return false;  // (a blast on the way would swallow it)
    if (!k) m.cheapAt = now;             // let go: the ball is off
    holdBy(m, __LINE__, self, k);
    return true;
}

void think(int index, HardMind& m, double now) {
    Player& self = players[index];
    Player& foeLive = players[3 - index];
    Seen foe = perceive(m, now);
    int keys = 0;
    m.boost = 0;

    // the grid, a step a frame
    if (m.gridStep == 1) {
        buildWay(m);
        m.gridStep = 0;
    } else if (now >= m.gridAt + GRID_EVERY || m.gridAt == 0) {
        buildOpenCells(m);
        cellOf(foe.x, foe.y, &m.foeCol, &m.foeRow);
        m.gridAt = now;
        m.gridStep = 1;
    }

    float dx = foe.x - self.x, dy = foe.y - self.y;
    float distance = std::sqrt(dx * dx + dy * dy);
    bool foeAway = foe.dead || foe.vanished;
    int way = wayFrom(m, self.x, self.y);

    // progress: closer than before, or the foe hurt
    if (m.progressAt == 0) m.progressAt = now;
    if (foeLive.health < m.foeHealth - 0.01f && !foeAway) m.drawnBlood = 1;
    if (foeAway || distance < m.closest - 0.3f || foeLive.health < m.foeHealth - 0.01f) {
        m.progressAt = now;
        m.closest = foeAway ? 1e9f : distance;
    }
    m.foeHealth = foeLive.health;

    // getting anywhere, as it sees it: the foe hurt (or dead, or gone), or
    // nearer than it has been since it last got anywhere
    if (m.stallSince == 0 || foeAway || foe.health < m.stallSeenHealth - 0.01f ||
        distance < m.stallClosest - STALL_CLOSER) {
        m.stallSince = now;
        m.stallClosest = foeAway ? 1e9f : distance;
        m.breaking = 0;
    }
    m.stallSeenHealth = foe.health;
    if (now - m.stallSince > STALL_AFTER && !m.breaking) {
        m.breaking = 1;
        m.breakUntil = now + STALL_TRY;
    }
    // (a try that came to nothing ends: it plays its usual game again, and
    // tries anew after another STALL_AFTER; chasing a foe who flies off as
    // fast, a try would go on for ever)
    if (m.breaking && now > m.breakUntil) {
        m.breaking = 0;
        m.stallSince = now;
    }

    // a foe who does nothing (as it saw him): charging nothing, and moving
    // only as far as its hits push him. Since when.
    if (foe.health < m.seenHealth - 0.01f) m.foeHurtAt = now;
    m.seenHealth = foe.health;
    bool pushed = now - m.foeHurtAt < 0.8;
    bool moving = !pushed && (std::fabs(foe.velX) > 0.01f || std::fabs(foe.velY) > 0.01f);
    bool acting = foe.state != STATE_FREE || foe.knockedDown || moving;
    if (m.watchSince == 0) m.watchSince = now;
    if (foeAway || acting || m.stillSince == 0) m.stillSince = now;
    // (knocked down straight out of doing nothing: still the foe who does nothing)
    bool actingUp = !foe.knockedDown && (foe.state != STATE_FREE || moving);
    if (now - m.stillSince > FOE_STILL) m.foeWasStill = 1;
    else if (actingUp || foeAway) m.foeWasStill = 0;

    // held in place: a direction held (and nothing that roots it) without
    // getting anywhere
    bool flying = (m.lastKeys & (K_UP | K_DOWN | K_LEFT | K_RIGHT)) && !(m.lastKeys & (K_A2 | K_KI)) &&
                  !self.knockedDown && !self.grabActive && self.state != STATE_SPIRIT;
    if (!flying || std::fabs(self.x - m.anchorX) > 0.1f || std::fabs(self.y - m.anchorY) > 0.1f) {
        m.anchorX = self.x;
        m.anchorY = self.y;
        m.movedAt = now;
    }

    // knocked down: get up as soon as it can
    if (self.state == STATE_KNOCKED || self.knockedDown) {
        holdBy(m, __LINE__, self, self.recovery >= 91 ? K_A1 : 0);
        m.plan = PLAN_HUNT;
        // (a new knock-down: was it up for only a moment?)
        if (now - m.downAt > 0.1) m.chained = m.downAt > 0 && now - m.downAt < CHAIN_WITHIN;
        m.downAt = now;
        return;
    }
    if (self.vanished) {
        holdBy(m, __LINE__, self, 0);
        return;
    }

    // A grab holds the fighter in place until it ends: once the foe is
    // thrown (or it took too long, or something else came first) a tap of
    // ki ends it.
    if (self.grabActive) {
        if (self.grabFired || m.grabFrames > 20 || foeAway || foe.knockedDown) {
            m.grabFrames = 0;
            m.grabbedAt = now;
            holdBy(m, __LINE__, self, K_KI | (self.grabFired ? K_A1 : 0));
            return;
        }
        m.grabFrames++;
        holdBy(m, __LINE__, self, K_A1 | K_DOWN | (foe.x > self.x ? K_RIGHT : K_LEFT));
        return;
    }
    m.grabFrames = 0;

    // 1. what comes at it
    if (!foeAway) {
        int d = dodge(m, self, foe, index, now);
        if (d) {
            holdBy(m, __LINE__, self, d);
            return;
        }
    }

    // 2. the foe is away: power up, or charge the bomb
    float kiTop = self.power * 150 + 50;
    if (foeAway) {
        if (self.ki > 15 && self.power < 20) keys = K_UP | K_KI;
        else keys = K_UP | K_A2;  // the Spirit bomb grows while the ki comes back
        holdBy(m, __LINE__, self, keys);
        return;
    }

    bool foeDown = foe.knockedDown != 0;
    if (!foeDown) m.foeDownAt = now;
    bool foeStill = now - m.stillSince > FOE_STILL && !foeDown;
    m.foeStill = foeStill;

    // flying into the ground and getting nowhere: the aura blast carves room
    // around it (a crater of its own size and more), then on
    if (now - m.movedAt > 0.6 && self.ki > 8) {
        m.digUntil = now + 0.35;
        m.movedAt = now;
    }
    // buried in the ground at the top of the field, where nothing lifts it
    // out (the ground pushes it up, the top holds it down): it carves room
    // at once. (Waiting to find itself held in place, it never did: it
    // charged its beam in turns with flying, and each charge started the
    // wait again.)
    bool buried = self.y > FIELD_TOP - 0.05f && !isFree(self.x, self.y);
    if (buried && now >= m.digUntil && self.ki > 8) m.digUntil = now + 0.35;
    if (now < m.digUntil && self.ki > 5) {
        holdBy(m, __LINE__, self, K_A2 | K_KI);
        return;
    }
    // a foe who comes this close strikes or throws with an aura blast. He is
    // met, whatever his power: struck first in the air (the strike knocks him
    // down, helpless, or when he is the stronger one time in four: hurting
    // him all the same), thrown with its own aura blast on the ground.
    // Fleeing does not save it from a stronger fighter, who flies faster and
    // strikes it down again and again, while it never hurts him back. Only
    // without the ki for it, it keeps away, toward the open middle.
    bool foeOpen = foe.ki <= 5 || foe.state == STATE_SPIRIT || foe.state == STATE_POWER_UP;
    // just up again next to a stronger foe who knocked it down (or one who
    // knocks it down again and again): staying is being struck down again
    // at once, flying off he follows faster; the vanish takes it away
    if (!foeDown && !foeOpen && m.downAt > 0 && now - m.downAt < VANISH_AFTER && distance < 0.95f &&
        (foe.power > self.power * 1.2f || m.chained) && self.ki > 26) {
        holdBy(m, __LINE__, self, K_UP | K_DOWN);
        return;
    }
    if (takeCheapShot(m, self, foe, distance, foeStill, now)) return;
    if (m.breaking && breakStall(m, self, foe, distance, way, now)) return;
    if (!foeDown && !foeOpen && !foeStill && distance < 0.95f && !self.grabActive && self.ki > 8) {
        bool grounded = !isFree(foe.x, foe.y - 0.05f);
        if (grounded && distance < 0.6f) {
            holdBy(m, __LINE__, self, K_A2 | K_KI);
            return;
        }
        m.strikeFrames++;
        int k = steer(self, foe.x, foe.y);
        if (!grounded && distance < fighterSize * 2.4f + 0.05f && (m.strikeFrames % 2) == 0) k |= K_A1;
        holdBy(m, __LINE__, self, k);
        return;
    }
    if (!foeDown && !foeOpen && !foeStill && distance < 0.95f && !self.grabActive) {
        float ux0 = dx / (distance + 1e-4f), uy0 = dy / (distance + 1e-4f);
        float ax = self.x - ux0, ay = self.y - uy0;
        if (std::fabs(self.x) > 3.5f || self.y > 5.0f || self.y < -1.0f) {
            ax += (0 - self.x) * 0.3f;
            ay += (2.2f - self.y) * 0.3f;
        }
        holdBy(m, __LINE__, self, steer(self, ax, ay));
        m.plan = m.plan == PLAN_POWER ? PLAN_HUNT : m.plan;
        return;
    }
    // 3. ki runs low: never so low that the fighter collapses. Let the ki
    // come back, growing the Spirit bomb meanwhile when the foe is not near.
    // It keeps away only from a foe about to strike: fleeing one who is
    // merely near made a chase of every rest, he flying as fast, both
    // getting nowhere for seconds on end.
    // A foe who does nothing under open sky: the Spirit bomb, as soon as it
    // is big enough to finish him (it grows while the ki comes back; the
    // launch may cost more ki than there is: collapsing then is no danger).
    float bombKills = (foe.health - 6) * (foe.power + 0.9f) / 50;
    bool bombReady = self.spiritSize >= std::fmin(2.9f, std::fmax(1.0f, bombKills));
    if (foeStill && !self.spiritLaunched && distance > 1.0f && skyOpen(foe.x, foe.y, 1.5f)) {
        holdBy(m, __LINE__, self, bombReady && self.ki > 26 ? K_DOWN | K_A2 : K_UP | K_A2);
        return;
    }
    // A bomb that finishes him, ready, over a foe under open sky: it falls
    // faster than he can fly out from under it (only a vanish saves him),
    // so it is thrown though collapsing after the throw is the price.
    if (bombReady && self.spiritSize >= 2.0f && self.ki > 26 && !self.spiritLaunched && distance > 1.5f &&
        !foe.vanished && foe.state != STATE_BEAM && skyOpen(foe.x, foe.y, 1.5f)) {
        holdBy(m, __LINE__, self, K_DOWN | K_A2);
        return;
    }
    // (against a foe who does nothing it rests only as long as it must)
    float restBelow = foeStill ? BOOST_KI : REST_BELOW, restTo = foeStill ? BOOST_KI + 3 : REST_UNTIL;
    if ((self.ki < restBelow || (m.plan == PLAN_REST && self.ki < restTo)) && !(foeDown && self.ki > BOOST_KI) &&
        !m.breaking) {
        m.plan = PLAN_REST;
        if (distance < REST_KEEP_AWAY && !foeDown && !foeStill) {
            float ax = self.x - dx / (distance + 0.01f) * 2, ay = self.y - dy / (distance + 0.01f) * 2;
            holdBy(m, __LINE__, self, steer(self, ax, ay));
        } else if (foeStill && distance > 2.0f) {
            // flying costs no ki: to a foe who does nothing it draws nearer meanwhile
            float tx = foe.x, ty = foe.y;
            if (way < FAR) nextStep(m, self, &tx, &ty);
            holdBy(m, __LINE__, self, steer(self, tx, ty));
        } else if (distance > 1.6f && !self.spiritLaunched && self.spiritSize < 3) {
            holdBy(m, __LINE__, self, K_UP | K_A2);  // the bomb grows while the ki comes back
        } else {
            holdBy(m, __LINE__, self, 0);
        }
        return;
    }
    if (m.plan == PLAN_REST) m.plan = PLAN_HUNT;

    // Power first: every hit it lands grows with its power and every hit it
    // takes shrinks with it, and the power is kept from life to life. So
    // while the foe is away it powers up, until its ki is low, rests, and
    // powers up again, to a goal above the foe's power (once it has opened
    // with a first hit). The transformation doubles the power: the power it
    // would have transformed is what counts. Not while the foe powers up
    // too: he is open to a strike then (see the rooted foe below).
    {
        float worth = self.transformed ? self.power : self.power * 2;
        float goal = std::fmin(std::fmax(foe.power * POWER_OVER + POWER_PLUS, POWER_FLOOR), POWER_CAP);
        bool going = m.plan == PLAN_POWER && self.ki > POWER_STOP;
        if (!m.breaking && !foeStill && m.drawnBlood && worth < goal && self.power < 20 && distance > POWER_AWAY &&
            !foeDown && !self.spiritLaunched && foe.state != STATE_BEAM && foe.state != STATE_POWER_UP &&
            (going || self.ki > POWER_KI)) {
            m.plan = PLAN_POWER;
            m.planUntil = now + 0.3;
            m.progressAt = now;
            holdBy(m, __LINE__, self, K_UP | K_KI);
            return;
        }
        if (m.plan == PLAN_POWER) m.plan = PLAN_HUNT;
        // a foe who does nothing: first the power (every hit grows with it,
        // the ki comes back faster with it, and it is kept for the next life)
        // (once it has opened with a first hit, from STILL_POWER_KI down to POWER_STOP)
        bool stillGoing = m.lastKeys == (K_UP | K_KI) && self.ki > POWER_STOP;
        if (foeStill && m.drawnBlood && !self.transformed && self.power < STILL_POWER_GOAL && !self.spiritLaunched &&
            (stillGoing || self.ki > STILL_POWER_KI)) {
            m.progressAt = now;
            holdBy(m, __LINE__, self, K_UP | K_KI);
            return;
        }
    }

    // 4. choose the plan
    bool foeGrounded = onGround(foe.x, foe.y);
    bool lineOpen = lineClear(self.x, self.y, foe.x, foe.y);
    if (now >= m.planUntil || m.plan == PLAN_DIG) {
        m.plan = PLAN_HUNT;
        m.planUntil = now + 0.5;
        if (way >= FAR || now - m.progressAt > 4) {
            m.plan = PLAN_DIG;
            m.planUntil = now + 0.8;
        } else if (!m.breaking && !foeStill && distance > POWER_AWAY && !foeDown && foe.state != STATE_CHARGE_BALL &&
                   foe.state != STATE_POWER_UP && self.ki > POWER_KI &&
                   self.power < std::fmax(foe.power * POWER_OVER + POWER_PLUS, POWER_FLOOR) && self.power < 20) {
            m.plan = PLAN_POWER;
            m.planUntil = now + 1.0;
        }
    }
    if (m.plan == PLAN_POWER || m.plan == PLAN_REST) m.progressAt = now;

    // its own beam has the foe: keep pushing
    if (foeLive.beamHoldTime > 0 && self.state == STATE_BEAM) {
        holdBy(m, __LINE__, self, K_A2 | (dx > 0 ? K_RIGHT : K_LEFT));
        return;
    }

    // the transformation doubles the power: a double tap of ki alone, when
    // nothing is close
    if (!m.breaking && !self.transformed && self.ki > 50 && self.burnCounter == 0 && distance > 1.6f && !foeDown &&
        self.power >= TRANSFORM_AT) {
        if (m.tapStep == 0 || now - m.tapAt > 0.15) {
            m.tapStep = 0;
            m.tapAt = now;
        }
        int step = m.tapStep++;
        m.tapping = 1;
        holdBy(m, __LINE__, self, step == 0 || step >= 2 ? K_KI : 0);
        if (step >= 2) m.tapStep = 0;
        return;
    }
    m.tapStep = 0;

    switch (m.plan) {
        case PLAN_POWER:
            if (!foeStill && self.ki > POWER_STOP && distance > POWER_AWAY - 0.3f && foe.state != STATE_POWER_UP &&
                !(self.ki > kiTop - 1 && self.power >= 20)) {
                holdBy(m, __LINE__, self, K_UP | K_KI);
                return;
            }
            m.plan = PLAN_HUNT;
            break;
        case PLAN_DIG: {
            // the way is blocked or nothing came of the last seconds: dig
            // toward the foe. A beam into the ground leaves a wide crater;
            // otherwise balls, which fly at the foe and burst on whatever
            // ground is in between, a crater each, while it pushes on.
            // (ground on its own row toward the foe is the beam's: a ball's
            // crater is a small part of a beam's, for a fifth of the ki)
            // (the head of a beam comes out half a unit ahead: ground nearer
            // than that is passed over, so it is backed off from first)
            float ahead = dx > 0 ? 1 : -1, headFrom = self.x + ahead * BEAM_HEAD_AHEAD;
            bool wall = !rowClear(self.y, headFrom, self.x + ahead * 1.2f);
            bool rowBlocked = std::fabs(dy) < 1.0f && !rowClear(self.y, headFrom, foe.x);
            if (!wall && !rowBlocked && self.state != STATE_BEAM && self.beamCharge <= 0 && std::fabs(dy) < 1.0f &&
                !rowClear(self.y, self.x, headFrom))
                m.beamRoomUntil = now + 0.35;
            if (now < m.beamRoomUntil && self.state != STATE_BEAM && self.beamCharge <= 0 &&
                isFree(self.x - ahead * 0.2f, self.y)) {
                holdBy(m, __LINE__, self, dx > 0 ? K_LEFT : K_RIGHT);
                return;
            }
            // (a beam whose head has passed the foe or left the field digs
            // nothing more: let go)
            if (self.state == STATE_BEAM) {
                bool onItsWay = (self.beamX - foe.x) * dx < 0 && std::fabs(self.beamX) < 5.9f;
                holdBy(m, __LINE__, self, onItsWay ? K_A2 | (dx > 0 ? K_RIGHT : K_LEFT) : 0);
                return;
            }
            // (a charge begun is finished: letting go would waste it)
            if ((wall || rowBlocked) && (self.ki > 30 || (self.beamCharge > 0 && self.ki > 4)) &&
                self.beamCharge < 0.08f && std::fabs(dy) < 1.0f) {
                holdBy(m, __LINE__, self, K_A2);
                return;
            }
            if (self.beamCharge >= 0.08f) {
                holdBy(m, __LINE__, self, K_A2 | (dx > 0 ? K_RIGHT : K_LEFT));
                return;
            }
            // (only where no way is open: with a way around the ground between,
            // balls that burst on it only dig, and spend the ki of a fighter
            // who is getting nowhere; a foe who does nothing is dug to)
            if (!lineOpen && (way >= FAR || foeStill) && distance > fighterSize * 5 + 0.1f && distance < 3.5f &&
                self.ki > (rowBlocked ? 30 : 6)) {
                int k = (!(m.lastKeys & K_A1) || self.kiBallCharge <= 0.1f) ? K_A1 : 0;
                holdBy(m, __LINE__, self, k | steer(self, foe.x, foe.y));
                return;
            }
            break;
        }
        default:
            break;
    }

    // a beam being fired at a foe knocked flying goes on only while it can meet him
    if (self.state == STATE_BEAM && !(foeDown && std::fabs(dy) < 1 && (self.beamX - foe.x) * dx < 0)) {
        holdBy(m, __LINE__, self, 0);
        return;
    }

    float close = fighterSize * 2.4f;
    float ballRange = fighterSize * 5 + 0.1f;
    float ux = dx / (distance + 1e-4f), uy = dy / (distance + 1e-4f);

    // the grab reaches the foe at any distance and throws him down, whatever
    // his power: then he is helpless for a while (the grab itself is seen to
    // first thing, see above).
    // (not again until it can have seen the last throw land, and not before
    // it has seen what the foe is about)
    if (grabEnabled && !foeDown && !foe.overdrive && !foeStill && self.ki > 45 && distance < 3.0f &&
        now - m.grabbedAt > 1.0 && now - m.watchSince > FOE_STILL &&
        !(m.lastKeys & K_KI)) {
        holdBy(m, __LINE__, self, K_A1 | K_A2 | K_DOWN | (dx > 0 ? K_RIGHT : K_LEFT));
        return;
    }

    // a helpless foe who drifts slowly under open sky: the Spirit bomb falls
    // on him before he is up again (it costs 70 ki: collapsing after it is
    // the price)
    if (foeDown && self.spiritSize >= 2.0f && self.ki > 26 && !self.spiritLaunched &&
        std::fabs(foe.knockVX) < 0.03f && skyOpen(foe.x, foe.y, 1.5f) && now - m.foeDownAt < 0.5) {
        holdBy(m, __LINE__, self, K_DOWN | K_A2);
        return;
    }

    // a helpless foe on its row with the line clear: the Kame beam, charged
    // full and let go when its head will meet him (from some power on it
    // takes more than balls)
    float beamTop = self.power * 0.1f + 0.1f;
    if (foeDown && self.power >= 0.5f && std::fabs(dy) < beamTop * 4 && distance > 1.0f && distance < 5.0f &&
        rowClear(self.y, self.x, foe.x) && (self.ki > 30 || self.beamCharge > 0)) {
        if (self.state == STATE_BEAM) holdBy(m, __LINE__, self, K_A2 | (dx > 0 ? K_RIGHT : K_LEFT));  // on its way
        else if (self.beamCharge < beamTop - 0.001f && self.ki > 6) holdBy(m, __LINE__, self, K_A2);
        else if (beamMeets(self, foe)) holdBy(m, __LINE__, self, K_A2 | (dx > 0 ? K_RIGHT : K_LEFT));
        else holdBy(m, __LINE__, self, K_A2);
        return;
    }

    // a helpless foe (knocked down): the strike near by, balls from a little way off
    if (foeDown) {
        // (near by, whatever its power, it goes in and strikes him while he
        // is down: every strike on a fighter who is down hurts him, however
        // strong he is, and it stops just short of him so that its strikes
        // knock him nowhere: he hangs in reach for the next one, where
        // balls at him from farther off mostly missed and he was up again.
        // Not a foe who did nothing before: the plan for him is above.
        // A foe lying on the ground is out of a strike's reach.)
        bool foeOnGround = !isFree(foe.x, foe.y - 0.05f);
        if (!m.foeWasStill && !foeOnGround && distance < JUGGLE_FROM) {
            m.strikeFrames++;
            int k = steer(self, foe.x - ux * JUGGLE_SHORT, foe.y - uy * JUGGLE_SHORT);
            if (distance < close + 0.05f && (m.strikeFrames % 2) == 0) k |= K_A1;
            holdBy(m, __LINE__, self, k);
            return;
        }
        // (a strike on a fighter who is down takes only 4 times the power:
        // with little power it backs off to ball range from one it may not strike)
        if (self.power < 0.75f && distance < ballRange + 0.1f) {
            float ux0 = dx / (distance + 1e-4f), uy0 = dy / (distance + 1e-4f);
            holdBy(m, __LINE__, self, steer(self, foe.x - ux0 * 1.1f, foe.y - uy0 * 1.1f + 0.2f));
            return;
        }
        if (distance < close + 0.05f) {
            m.strikeFrames++;
            holdBy(m, __LINE__, self, ((m.strikeFrames % 3) != 0 ? K_A1 : 0) | steer(self, foe.x, foe.y));
            return;
        }
        if (lineOpen && distance > ballRange && distance < 3.5f && self.ki > BOOST_KI) {
            int k = ballKey(m, self, foe);
            if (distance > 1.6f) k |= steer(self, foe.x, foe.y);
            holdBy(m, __LINE__, self, k);
            return;
        }
    }

    // a foe rooted to the spot (charging the bomb, powering up, firing) in
    // the air: go in and strike, whatever his power (a fighter standing on
    // the ground cannot be struck); one powering up is gone for from any
    // distance, or the two would power up in turn and never meet
    bool rooted = foe.state == STATE_SPIRIT || foe.state == STATE_POWER_UP || foe.state == STATE_BEAM;
    bool poweringUp = foe.state == STATE_POWER_UP;
    if (!foeDown && !foeGrounded && rooted && (distance < 2.5f || poweringUp) && self.ki > 16) {
        m.strikeFrames++;
        // (from afar along the way the grid found: straight at him it would
        // fly into the ground between)
        float tx = foe.x + ux * 0.05f, ty = foe.y + uy * 0.05f;
        // (a fast fighter flies at a point further down the way: going for
        // the next cell only, it reached it within a frame or two and turned
        // its keys over and over, each new press waiting, and coasting on it
        // went to and fro between two cells while he powered up for seconds)
        if (distance > 0.8f && way < FAR) nextStep(m, self, &tx, &ty, cellsWhileWaiting(self));
        int k = steer(self, tx, ty);
        if (distance < close + 0.1f && (m.strikeFrames % 2) == 0) k |= K_A1;
        m.boost = self.ki > 30;
        holdBy(m, __LINE__, self, k);
        return;
    }
    m.strikeFrames = 0;

    // a foe who stands still on the ground under open sky: the Spirit bomb,
    // charged from a distance (it costs no ki until it is thrown)
    bool still = std::fabs(foe.velX) < 0.01f && std::fabs(foe.velY) < 0.01f && foeGrounded && !foeDown;
    if (still && skyOpen(foe.x, foe.y, 1.5f) && !self.spiritLaunched && distance > 2.2f) {
        if (self.spiritSize >= 2.9f && self.ki > 26) holdBy(m, __LINE__, self, K_DOWN | K_A2);
        else if (self.spiritSize < 3) holdBy(m, __LINE__, self, K_UP | K_A2);
        else holdBy(m, __LINE__, self, 0);
        return;
    }

    // a foe's aura blast throws whoever is near: out of its reach
    if (foe.auraBlast > 0 && distance < 1.6f) {
        holdBy(m, __LINE__, self, steer(self, self.x - ux, self.y - uy));
        m.boost = self.ki > 26;
        return;
    }
    // up close to a grounded foe: the aura blast throws him off the ground
    if (distance < close + 0.05f && foeGrounded && self.ki > 12) {
        holdBy(m, __LINE__, self, K_A2 | K_KI);
        return;
    }

    // too close for a ball: the strike when it knocks him down, else away to
    // ball range (and a little beyond, or it would turn back at once and
    // hover on the spot)
    bool backingOff = now < m.backOffUntil && distance < ballRange + 0.4f;
    if ((distance < ballRange + 0.05f || backingOff) && !foeDown) {
        if (!backingOff) {
            m.backOffUntil = now + 0.5;
            m.backFromX = self.x;
            m.backFromY = self.y;
        }
        // (held in place, in a hole: no backing off; in to the aura blast's reach instead)
        bool cannotBack = backingOff && now > m.backOffUntil - 0.2 &&
                          std::hypot(self.x - m.backFromX, self.y - m.backFromY) < 0.05f;
        int k;
        // (a foe with the ki for an aura blast throws whoever is this close:
        // only one rooted to the spot or out of ki is struck, whatever his power)
        bool open = foe.ki <= 5 || foe.state == STATE_SPIRIT || foe.state == STATE_POWER_UP;
        if (cannotBack && foeGrounded) {
            k = steer(self, foe.x, foe.y);
        } else if (!foeGrounded && open && self.ki > 4) {
            m.strikeFrames++;
            k = steer(self, foe.x, foe.y) | ((m.strikeFrames % 2) == 0 ? K_A1 : 0);
        } else {
            float ax = self.x - ux, ay = self.y - uy;
            if (std::fabs(self.x) > 3.5f || self.y > 5.0f || self.y < -1.0f) {
                ax = self.x - ux * 0.3f - self.x * 0.3f;
                ay = self.y - uy * 0.3f + (2.2f - self.y) * 0.3f;
            }
            k = steer(self, ax, ay);
        }
        holdBy(m, __LINE__, self, k);
        return;
    }

    // in range with a clear line: small balls, one after another. Each hit of
    // a boosted fighter's ball takes 5 health whatever its power, so it flies
    // boosted while its ki allows; it keeps its distance meanwhile.
    if (lineOpen && distance > ballRange && distance < 3.0f && self.ki > (foeStill ? BOOST_KI : 20)) {
        int k = 0;
        k |= ballKey(m, self, foe);  // charge, then let go
        // the place to shoot from: a little above and to the side, out of the
        // row a beam would take
        float side = dx > 0 ? -1.0f : 1.0f;
        // (not high up: a fighter knocked down above 5.5 is where Spirit bombs fall)
        float px = foe.x + side * 0.8f, py = foe.y + 0.65f;
        if (py > 5.0f || !isFree(px, py)) py = foe.y - 0.65f;
        // a foe standing on the ground is shot at along the ground: from
        // above the balls would burst on the ground in front of him
        if (foeGrounded) {
            px = foe.x + side * 1.2f;
            py = foe.y + 0.05f;
            if (!isFree(px, py) || !lineClear(px, py, foe.x, foe.y)) px = foe.x - side * 1.2f;
        }
        if (std::fabs(self.x + side * 0.0f - px) < 2.5f && isFree(px, py) && lineClear(px, py, foe.x, foe.y) &&
            distance < 2.2f) {
            k |= steer(self, px, py);
            holdBy(m, __LINE__, self, k);
            return;
        }
        float want = 1.2f;
        if (distance < want - 0.25f) {
            // back off, turning toward the open middle of the level so as not to be cornered
            float ax = self.x - ux, ay = self.y - uy;
            float cx = 0 - self.x, cy = 2.2f - self.y;
            float cl = std::sqrt(cx * cx + cy * cy) + 1e-4f;
            if (std::fabs(self.x) > 3.5f || self.y > 5.0f || self.y < -1.0f) {
                ax += cx / cl * 1.2f;
                ay += cy / cl * 1.2f;
            }
            k |= steer(self, ax, ay);
        }
        else if (distance > want + 0.7f) {
            float tx = foe.x, ty = foe.y;
            if (way < FAR) nextStep(m, self, &tx, &ty);
            k |= steer(self, tx, ty);
        }
        holdBy(m, __LINE__, self, k);
        return;
    }

    // the Spirit bomb onto a foe under open sky
    // (the launch costs 70 ki: only with enough left not to collapse)
    if (self.spiritSize >= 2.5f && self.ki > 78 && !self.spiritLaunched && skyOpen(foe.x, foe.y, 1.5f)) {
        holdBy(m, __LINE__, self, K_DOWN | K_A2);
        return;
    }

    // otherwise go to him: along the way the grid found, right at him when near
    float tx = foe.x, ty = foe.y;
    int k = 0;
    if (distance > 0.8f && way < FAR && nextStep(m, self, &tx, &ty)) k = steer(self, tx, ty);
    else k = steer(self, tx, ty);
    m.boost = self.ki > 40 && distance > 2;
    holdBy(m, __LINE__, self, k);
}

}  // namespace

void resetHardOpponent() {
    for (HardMind& m : minds) {
        std::memset(&m, 0, sizeof m);
        m.closest = 1e9f;
    }
}

int hardOpponentRule(int index) { return index == 1 || index == 2 ? lastRule[index] : 0; }

bool hardOpponentSees(int index, float* x, float* y) {
    if ((index != 1 && index != 2) || minds[index].seenCount == 0) return false;
    Seen s = perceive(minds[index], simSeconds());
    *x = s.x;
    *y = s.y;
    return true;
}

void updateHardOpponent(int index) {
    if (index != 1 && index != 2) return;
    Player& self = players[index];
    HardMind& m = minds[index];
    double now = simSeconds();
    remember(m, players[3 - index], now);
    hold(self, 0);
    if (self.deadTime != 0) m.stallSince = 0;  // back in the fight, it starts afresh
    if (paused || self.deadTime != 0) return;
    think(index, m, now);
    // A direction pressed again within 0.2 s of letting go of one is a dash
    // (10 ki a direction): unless an attack or ki key is held, such a press
    // waits until the 0.2 s are over.
    bool dirs = self.keyUp || self.keyDown || self.keyLeft || self.keyRight;
    bool prevDirs = (m.lastKeys & (K_UP | K_DOWN | K_LEFT | K_RIGHT)) != 0;
    if (dirs && !prevDirs && !self.keyAttack1 && !self.keyAttack2 && !self.keyKi && now - m.lastDirAt < DASH_WAIT)
        self.keyUp = self.keyDown = self.keyLeft = self.keyRight = 0;
    if (self.keyUp || self.keyDown || self.keyLeft || self.keyRight) m.lastDirAt = now;
    // Likewise two presses of ki within 0.2 s transform (30 ki): a press so
    // soon after letting go waits, unless the transformation is meant.
    if (self.keyKi && !(m.lastKeys & K_KI) && !self.keyAttack2 && !m.tapping && now - m.kiUpAt < 0.22)
        self.keyKi = 0;
    m.tapping = 0;
    if (!self.keyKi && (m.lastKeys & K_KI)) m.kiUpAt = now;
    if (!self.keyAttack2) self.beamCharge = 0;
    if (self.keyLeft) self.facing = 1;
    if (self.keyRight) self.facing = -1;
    // The ki-use flag stops the ki coming back, but a ball that hits while it
    // is on takes 5 health more: on while one of its balls is about to hit.
    if (!m.boost && self.ki > 8) {
        const Player& foeNow = players[3 - index];
        for (const KiBall& b : kiBalls)
            if (b.active && b.owner == index && withinRadius(b.x, b.y, 0.6f, foeNow.x, foeNow.y)) m.boost = 1;
    }
    self.boosted = m.boost && self.ki > 8 && !self.knockedDown ? 1 : 0;
    m.lastKeys = (self.keyUp ? K_UP : 0) | (self.keyDown ? K_DOWN : 0) | (self.keyLeft ? K_LEFT : 0) |
                 (self.keyRight ? K_RIGHT : 0) | (self.keyAttack1 ? K_A1 : 0) | (self.keyAttack2 ? K_A2 : 0) |
                 (self.keyKi ? K_KI : 0);
}
