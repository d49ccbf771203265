// Recording and playing back local matches: the capture of the match (the
// canonical start, the input fields, the state checksum) and the file
// handling. The bytes of a file are replay/replay_format.h's. See
// replay/replay.h for what a file holds and where the hooks sit.
#include "replay/replay.h"
#include "replay/replay_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "content/characters.h"
#include "content/levels.h"
#include "core/crc32.h"
#include "content/md2.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/pool.h"
#include "match/damage.h"
#include "match/moves.h"
#include "match/player.h"
#include "net/net.h"
#include "ui/settings.h"
#include "world/ai.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/projectiles.h"
#include "world/terrain.h"

// Everything below branches on this mode. Recording and playback each set it when they start, and
// set it back to REPLAY_OFF when they stop, fail or reach their last frame.
int32_t replayMode = REPLAY_OFF;
uint8_t replayAutoRecord = 0;

namespace {

using namespace replayFormat;

// ---- a 64-bit checksum -------------------------------------------------------------------------
struct Sum {
    // The state starts from a fixed seed. Each word is xored in, multiplied and folded by a right
    // shift, so every value added, and the order of the values, changes the sum.
    uint64_t h = 0x243F6A8885A308D3ull;
    void word(uint64_t v) {
        h ^= v;
        h *= 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    void add(uint8_t v) { word(v); }
    // Signed values are widened with their sign, so -1 as an int8_t and -1 as an int32_t add the
    // same word.
    void add(int8_t v) { word((uint64_t)(int64_t)v); }
    void add(int32_t v) { word((uint64_t)(int64_t)v); }
    void add(uint32_t v) { word(v); }
    // Floats count by their bit pattern, so 0.0 and -0.0 give different sums and no value is
    // rounded.
    void add(float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        word(b);
    }
    void add(double v) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        word(b);
    }
    template <typename T, size_t N>
    void add(const T (&a)[N]) {
        for (size_t i = 0; i < N; i++) add(a[i]);
    }
    // Whole 8-byte words go in first, in the host's byte order, then the tail one byte per word.
    // For example, 11 bytes give one 8-byte word and three single ones.
    void bytes(const uint8_t* p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            word(v);
        }
        for (; i < n; i++) word(p[i]);
    }
    // The length goes in first, so "ab" then "c" sums differently from "a" then "bc". A null
    // pointer counts as length 0 and adds nothing more.
    void text(const char* s, size_t limit) {
        size_t n = 0;
        while (n < limit && s && s[n]) n++;
        word(n);
        bytes((const uint8_t*)s, n);
    }
    // A final mix spreads the bits of the last words over the whole result.
    uint64_t value() const {
        uint64_t v = h;
        v ^= v >> 33;
        v *= 0xFF51AFD7ED558CCDull;
        v ^= v >> 33;
        return v;
    }
};

// Every field of a fighter but the pointers (opponent, the models, the name
// buffer, whose text is added instead), the key bindings (they only map the
// keyboard; the held keys are what counts) and the player's colour (start-up
// and the network game set it, only the picture reads it), one by one, so
// padding never counts.
void addPlayer(Sum& s, const Player& p) {
    // The order of the adds is part of the sum. Reordering or adding a field changes every
    // checksum, so recordings made before the change would no longer match when played.
    s.add(p.sparkCount);
    s.add(p.kiMax);
    s.add(p.trailClock);
    s.add(p.kiPressTime);
    s.add(p.dirPressTime);
    s.add(p.prevKiPressTime);
    s.add(p.prevDirPressTime);
    s.add(p.grabFired);
    s.add(p.grabActive);
    s.add(p.peerTyping);
    s.add(p.drawSize);
    s.add(p.auraColour);
    s.add(p.auraColourSsj);
    s.add(p.auraColourSsj3);
    s.add(p.auraColourNow);
    s.add(p.characterChosen);
    s.add(p.peerChosen);
    s.add(p.characterIndex);
    s.add(p.framesSinceShot);
    s.add(p.shotPose);
    s.add(p.getUpPose);
    s.add(p.skins);
    s.add(p.beamStartColour);
    s.add(p.beamColour);
    s.add(p.beamParticleColour);
    s.add(p.beamLightColour);
    s.add(p.beamExplosionColour);
    s.add(p.beamSwitches);
    s.add(p.beamBodySlot);
    s.add(p.beamHeadSlot);
    s.add(p.beamParticleSlot);
    s.add(p.beamExplosionSlot);
    s.add(p.spiritSlot);
    s.add(p.spiritExplosionColour);
    s.add(p.spiritLightColour);
    s.add(p.sendCounter);
    s.add(p.inputBlocked);
    s.add(p.spiritHoldTime);
    s.add(p.beamHoldTime);
    s.add(p.aimAngle);
    s.add(p.aimHold);
    s.add(p.holdTime);
    s.add(p.lastHitBy);
    s.add(p.kiKeyLatch);
    s.add(p.flameAngle);
    s.add(p.attack1Latch);
    s.add(p.overdriveTime);
    s.add(p.power);
    s.add(p.deadTime);
    s.add(p.attackTilt);
    s.add(p.vanished);
    s.add(p.beamSoundLatch);
    s.add(p.beamChargeRatio);
    s.add(p.transformed);
    s.add(p.knockedDown);
    s.add(p.vanishFrames);
    s.add(p.burnCounter);
    s.add(p.kiBefore);
    s.add(p.debrisNext);
    s.add(p.bodyAngle);
    s.add(p.recovery);
    s.add(p.bloodSprayX);
    s.add(p.bloodSprayY);
    s.add(p.tumbleSpeed);
    s.add(p.tumbleAngle);
    s.add(p.kills);
    s.add(p.facing);
    s.add(p.x);
    s.add(p.y);
    s.add(p.opponentDistance);
    s.add(p.corpseCount);
    // Every corpse slot is added, not only the first corpseCount, so stale slots must also come
    // out the same on playback.
    for (const CorpseEntry& c : p.corpses) {
        s.add(c.pieceX);
        s.add(c.pieceY);
        s.add(c.velX);
        s.add(c.velY);
        s.add(c.angle);
        s.add(c.level);
    }
    for (const auto& t : p.trail) s.add(t);
    s.add(p.spiritSize);
    s.add(p.spiritX);
    s.add(p.spiritY);
    s.add(p.knockVX);
    s.add(p.knockVY);
    s.add(p.targetAngle);
    s.add(p.smokeClock);
    s.add(p.smokeNext);
    s.add(p.health);
    s.add(p.ki);
    s.add(p.beamCharge);
    s.add(p.beamX);
    s.add(p.state);
    s.add(p.sparkTimer);
    s.add(p.kiBallCharge);
    s.add(p.keyUp);
    s.add(p.keyDown);
    s.add(p.keyLeft);
    s.add(p.keyRight);
    s.add(p.keyAttack1);
    s.add(p.keyAttack2);
    s.add(p.keyKi);
    s.add(p.spiritLaunched);
    s.add(p.dashArmed);
    s.add(p.auraBlastPower);
    s.add(p.boosted);
    s.add(p.flickerPhase);
    s.add(p.flagHealth);
    s.add(p.healthBefore);
    s.add(p.damageTaken);
    s.add(p.blastSize);
    s.add(p.hitFlashX);
    s.add(p.hitFlashY);
    s.add(p.hitFlash);
    s.add(p.tint);
    s.add(p.beamBlastX);
    s.add(p.beamBlastY);
    s.add(p.beamBlastSize);
    // The name's text is added, up to 180 characters, not the pointer.
    s.text(p.name, 180);
    s.add(p.beamBlastTime);
    s.add(p.spiritBlastX);
    s.add(p.spiritBlastY);
    s.add(p.spiritBlastSize);
    s.add(p.spiritBlastTime);
    s.add(p.auraSize);
    s.add(p.auraBlast);
    s.add(p.velX);
    s.add(p.velY);
    s.add(p.bloodNext);
    s.add(p.boostSoundLatch);
    s.add(p.overdrive);
    s.add(p.dashLatch);
    s.add(p.meleeLatch);
}

uint64_t levelSum(int i) {
    Sum s;
    // A level out of range, or one without pristine pixels, adds nothing and gives the finalised
    // seed alone.
    if (i >= 0 && i < levelCount && i < MAX_LEVELS && levelPristine[i]) s.bytes(levelPristine[i], LEVEL_PIXEL_BYTES);
    return s.value();
}
uint64_t allLevelsSum() {
    Sum s;
    s.add(levelCount);
    // Each level's own sum goes in as one word after the count, so the same levels in another
    // order give another sum.
    for (int i = 0; i < levelCount && i < MAX_LEVELS; i++) s.word(levelSum(i));
    return s.value();
}

void addModel(Sum& s, const Md2Model* m) {
    // A missing model adds a single 0 word.
    if (!m) {
        s.word(0);
        return;
    }
    s.add(m->frameCount);
    s.add(m->meshVertexCount);
    s.add(m->animationCount);
    // Only the animation tables count, not vertex data. Every entry of the array is added,
    // whatever animationCount says.
    for (const Md2Animation& a : m->animations) {
        s.text(a.name, sizeof a.name);
        s.add((int32_t)a.start);
        s.add((int32_t)a.end);
        s.add((float)a.rate);
    }
}

// The chosen character as the simulation sees it: its record and the
// animation tables of the two models (the get-up pose ends with an animation).
uint64_t fighterSum(int fighter) {
    const Player& p = players[fighter];
    Sum s;
    int c = p.characterIndex;
    // An index outside the table skips the character record. The two models are added either way.
    if (c >= 0 && c < MAX_CHARACTERS) {
        const Character& ch = characters[c];
        s.text(ch.name, sizeof ch.name);
        s.add(ch.drawSize);
        s.text(ch.modelNormal, sizeof ch.modelNormal);
        s.text(ch.modelSsj3, sizeof ch.modelSsj3);
    }
    addModel(s, p.model);
    addModel(s, p.modelSsj);
    return s.value();
}

// ---- the input side: what the handlers may change between frames ---------------------------------
enum FieldKind : uint8_t { FIELD_U8, FIELD_I32, FIELD_F32 };
// Describes one input the handlers may change. ptr addresses the live variable and kind picks its
// width. lo and hi bound only what an OP_SET read from a file may write; toggles and recording
// never check them.
struct Field {
    void* ptr;
    uint8_t kind;
    float lo, hi;  // values a file may set (whole numbers and floats)
};
// The toggle opcodes address 32 fields (0xC0-0xDF) and a field index is one
// byte: the table holds 32 and refuses a 33rd.
enum { MAX_FIELDS = 32 };
static_assert(MAX_FIELDS == OP_SET - OP_TOGGLE, "the toggle opcodes address every field");
Field fields[MAX_FIELDS];
int fieldCount = 0;
uint32_t snapshot[MAX_FIELDS];  // the fields as the last frame left them

// False (and the field is not added) when the table is full.
bool addField(void* ptr, uint8_t kind, float lo = 0, float hi = 1) {
    // The message goes to stderr and the field is left out; buildFields ignores the result.
    if (fieldCount >= MAX_FIELDS) {
        std::fprintf(stderr, "replay: the table of input fields is full (%d)\n", (int)MAX_FIELDS);
        return false;
    }
    fields[fieldCount++] = Field{ptr, kind, lo, hi};
    return true;
}

// Byte flags first: toggles address fields 0..31.
void buildFields() {
    // The table is built only once. It holds addresses, and its order gives the meaning of every
    // field index in the files.
    if (fieldCount) return;
    // The order gives 18 key and boost flags (indices 0 to 17), then 4 more byte flags, 2 states,
    // the frame counter, 6 fighter floats and fighterSize. That is exactly 32, so only byte flags
    // 0 to 21 can be toggled.
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        addField(&p.keyUp, FIELD_U8);
        addField(&p.keyDown, FIELD_U8);
        addField(&p.keyLeft, FIELD_U8);
        addField(&p.keyRight, FIELD_U8);
        addField(&p.keyAttack1, FIELD_U8);
        addField(&p.keyAttack2, FIELD_U8);
        addField(&p.keyKi, FIELD_U8);
        addField(&p.boosted, FIELD_U8);
        addField(&p.boostSoundLatch, FIELD_U8);
    }
    addField(&gameRunning, FIELD_U8);
    addField(&freezeRequest, FIELD_U8);
    addField(&grabEnabled, FIELD_U8);
    addField(&settings.useModels, FIELD_U8);
    for (int i = 1; i <= 2; i++) addField(&players[i].state, FIELD_I32, 0, 1000);
    addField(&frameCounter, FIELD_I32, -1e9f, 1e9f);
    for (int i = 1; i <= 2; i++) {
        addField(&players[i].ki, FIELD_F32, -1e7f, 1e7f);
        addField(&players[i].health, FIELD_F32, -1e7f, 1e7f);
        addField(&players[i].power, FIELD_F32, -1e7f, 1e7f);
    }
    addField(&fighterSize, FIELD_F32, 1e-4f, 100);
}

inline uint32_t readField(const Field& f) {
    uint32_t v = 0;
    // Bytes are zero-extended, while ints and floats are copied as raw 4-byte patterns, so any
    // change of bits counts as a change.
    if (f.kind == FIELD_U8) v = *(const uint8_t*)f.ptr;
    else std::memcpy(&v, f.ptr, 4);
    return v;
}
inline void writeField(const Field& f, uint32_t v) {
    if (f.kind == FIELD_U8) *(uint8_t*)f.ptr = (uint8_t)v;
    else std::memcpy(f.ptr, &v, 4);
}
// Called after each frame and after a start. The next frame's input is the difference from what is
// taken here.
void takeSnapshot() {
    for (int i = 0; i < fieldCount; i++) snapshot[i] = readField(fields[i]);
}

// ---- the frame stream: reading ------------------------------------------------------------------------
struct StreamReader {
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    // Starts at 0, so the first relative frame code is a delta from 0.
    int64_t prevUnits = 0;
    int32_t runLeft = 0;       // frames of a run still to give
    int32_t pairDelta = 0;
    uint8_t pairLeft = 0;      // the second frame of a pair is still to give
    uint8_t ended = 0;
};

// Both undo the writer's zig: 0, 1, 2, 3 give 0, -1, 1, -2. zigzag3 reads 3-bit fields (-4 to 3)
// and zigzag6 reads 6-bit ones (-32 to 31).
int zigzag3(int v) { return (v & 1) ? -((v + 1) >> 1) : (v >> 1); }
int zigzag6(int v) { return (v & 1) ? -((v + 1) >> 1) : (v >> 1); }
// Computes (v >> 1) xored with all ones when the low bit is set. For example, 5 gives 2 ^ ~0 = -3,
// the inverse of zig32.
int32_t unzigzag32(uint32_t v) { return (int32_t)((v >> 1) ^ (~(v & 1) + 1)); }

// Seven bits per byte, low bits first, with a set top bit meaning more follow: 0xAC 0x02 gives
// 300. Running past five bytes, reaching the end of the data, or a value over 32 bits is a
// failure.
bool readVarint(StreamReader& r, uint32_t* out) {
    uint64_t v = 0;
    for (int i = 0; i < 5; i++) {
        if (r.p >= r.end) return false;
        uint8_t b = *r.p++;
        v |= (uint64_t)(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            if (v > 0xFFFFFFFFull) return false;
            *out = (uint32_t)v;
            return true;
        }
    }
    return false;
}

// Gives the next frame's time in *units. `apply`: field changes before it
// are made to the live fields (playback); otherwise only checked.
// 1: a frame; 0: the end op; -1: damaged (why says how).
int readFrame(StreamReader& r, bool apply, int64_t* units, char* why, size_t whySize) {
    // Every frame must take 1 to MAX_UNITS units. The accepted value becomes the base for the next
    // relative code.
    auto frameAt = [&](int64_t u) -> int {
        if (u < 1 || u > MAX_UNITS) {
            say(why, whySize, "damaged replay: a frame time out of range");
            return -1;
        }
        r.prevUnits = u;
        *units = u;
        return 1;
    };
    // The second half of a pair and the repeats of a run are given out before any new byte is
    // read.
    if (r.pairLeft) {
        r.pairLeft = 0;
        return frameAt(r.prevUnits + r.pairDelta);
    }
    if (r.runLeft > 0) {
        r.runLeft--;
        return frameAt(r.prevUnits);
    }
    // After OP_END, every call gives 0 again.
    if (r.ended) return 0;
    // Toggle and set codes are applied and the loop goes on, so a frame's input changes sit in
    // front of its time code.
    while (r.p < r.end) {
        uint8_t op = *r.p++;
        // A code below 0x40 is a pair: bits 3 to 5 hold the first delta and bits 0 to 2 the
        // second. For example, 0x13 gives +1, then -2.
        if (op < 0x40) {
            r.pairDelta = zigzag3(op & 7);
            r.pairLeft = 1;
            return frameAt(r.prevUnits + zigzag3((op >> 3) & 7));
        }
        if (op < 0x80) return frameAt(r.prevUnits + zigzag6(op & 0x3F));
        // Codes 0x80 to 0xBF are a run of frames, each as long as the last. The low bits count the
        // repeats after the first, so 0x82 gives three frames.
        if (op < 0xC0) {
            r.runLeft = op & 0x3F;
            return frameAt(r.prevUnits);
        }
        if (op < OP_SET) {
            int f = op - OP_TOGGLE;
            // Only byte flags can be toggled. The check needs the field table, so every caller
            // builds the table first.
            if (f >= fieldCount || fields[f].kind != FIELD_U8) {
                say(why, whySize, "damaged replay: a toggle of an unknown input");
                return -1;
            }
            if (apply) {
                uint8_t* v = (uint8_t*)fields[f].ptr;
                *v = *v ? 0 : 1;
            }
            continue;
        }
        if (op == OP_SET) {
            // A set names its field by one byte, which is checked against the table before it is
            // used as an index. Byte flags then accept only 0 or 1.
            if (r.p >= r.end || *r.p >= fieldCount) {
                say(why, whySize, "damaged replay: a change of an unknown input");
                return -1;
            }
            const Field& f = fields[*r.p++];
            uint32_t value = 0;
            bool ok = false;
            if (f.kind == FIELD_U8) {
                if (r.p < r.end) {
                    value = *r.p++;
                    ok = value <= 1;
                }
            } else if (f.kind == FIELD_I32) {
                uint32_t z;
                if (readVarint(r, &z)) {
                    int32_t v = unzigzag32(z);
                    ok = (float)v >= f.lo && (float)v <= f.hi;
                    value = (uint32_t)v;
                }
            } else if (r.end - r.p >= 4) {
                // A float is read as 4 bytes: getF32 gives the value for the check and get32 gives
                // the bit pattern to write. The value must be finite and within lo to hi.
                float v = getF32(r.p);
                value = get32(r.p);
                r.p += 4;
                ok = std::isfinite(v) && v >= f.lo && v <= f.hi;
            }
            if (!ok) {
                say(why, whySize, "damaged replay: an input changed to an impossible value");
                return -1;
            }
            if (apply) writeField(f, value);
            continue;
        }
        // A full varint time, used where the delta does not fit.
        if (op == OP_ABSOLUTE) {
            uint32_t u;
            if (!readVarint(r, &u)) {
                say(why, whySize, "damaged replay: a frame time is cut short");
                return -1;
            }
            return frameAt(u);
        }
        if (op == OP_END) {
            r.ended = 1;
            return 0;
        }
        say(why, whySize, "damaged replay: unknown code 0x%02X in the frames", op);
        return -1;
    }
    // Running out of bytes before OP_END is damage, not an end.
    say(why, whySize, "damaged replay: the frames are cut short");
    return -1;
}

// ---- the frame stream: writing --------------------------------------------------------------------------
struct Writer {
    FILE* file = nullptr;
    // Stream bytes wait here and are written 16 KB at a time. The header and trailer bypass this
    // buffer.
    uint8_t buffer[16384];
    size_t length = 0;
    // The CRC runs over the stream bytes as they are emitted, and later over the trailer's first
    // 12 bytes too.
    uint32_t crc = 0xFFFFFFFFu;
    // Counts every stream byte emitted, written or not. replayFrameDone uses it to bound the file
    // size.
    uint64_t written = 0;  // stream bytes so far
    bool failed = false;
    // the frame coder
    int64_t prevUnits = 0;
    uint8_t pending = 0;   // 0 nothing, 1 a run, 2 a single frame waiting for a partner
    int32_t pendingValue = 0;
    double carry = 0;      // the part of the clock's time not yet handed out
    uint32_t frames = 0;
    // Has room for the final path plus ".part". The file is written under this name and renamed
    // when finished.
    char tempPath[REPLAY_PATH_LENGTH + 16];
    char finalPath[REPLAY_PATH_LENGTH];
};
Writer writer;
char lastRecording[REPLAY_PATH_LENGTH + 16] = "";

void flushWriter() {
    // After a failed write the buffer is still emptied, so emit keeps working and the failure is
    // reported only at the end.
    if (writer.length == 0) return;
    if (!writer.failed && std::fwrite(writer.buffer, 1, writer.length, writer.file) != writer.length)
        writer.failed = true;
    writer.length = 0;
}
inline void emit(uint8_t b) {
    writer.crc = crc32Byte(writer.crc, b);
    writer.buffer[writer.length++] = b;
    writer.written++;
    if (writer.length == sizeof writer.buffer) flushWriter();
}
// Seven bits per byte, low bits first: 300 is emitted as 0xAC 0x02.
void emitVarint(uint32_t v) {
    while (v >= 0x80) {
        emit((uint8_t)(v | 0x80));
        v >>= 7;
    }
    emit((uint8_t)v);
}
// zig maps 0, -1, 1, -2 to 0, 1, 2, 3 for the frame codes. zig32 does the same for 32-bit values,
// so -3 gives 5.
int zig(int v) { return v >= 0 ? 2 * v : -2 * v - 1; }
uint32_t zig32(int32_t v) { return ((uint32_t)v << 1) ^ (uint32_t)(v >> 31); }

// A run of n frames is emitted as 0x80 + n - 1 (n is 1 to 64), and a single delta as 0x40 +
// zig(delta).
void emitPending() {
    if (writer.pending == 1) emit((uint8_t)(0x80 | (writer.pendingValue - 1)));
    else if (writer.pending == 2) emit((uint8_t)(0x40 | zig(writer.pendingValue)));
    writer.pending = 0;
}

// Frame codes are held back one step so a single delta can pair with the next one and repeats can
// join a run. Anything that must come before the next frame, such as field changes or OP_END,
// calls emitPending first.
void encodeFrame(int64_t units) {
    int64_t d = units - writer.prevUnits;
    writer.prevUnits = units;
    writer.frames++;
    // Deltas outside -32 to 31 flush the held code and write the time in full. The first frame of
    // a recording, measured from 0, takes this path when its units exceed 31.
    if (d < -32 || d > 31) {
        emitPending();
        emit(OP_ABSOLUTE);
        emitVarint((uint32_t)units);
        return;
    }
    int delta = (int)d;
    if (writer.pending == 2) {
        int first = writer.pendingValue;
        // A held +1 followed by -2 becomes the pair byte 0x13. A delta outside -4 to 3 on either
        // side sends the held one alone.
        if (first >= -4 && first <= 3 && delta >= -4 && delta <= 3) {
            emit((uint8_t)((zig(first) << 3) | zig(delta)));
            writer.pending = 0;
            return;
        }
        emitPending();
    }
    if (writer.pending == 1) {
        // A run grows by one per repeated frame and is emitted when it reaches 64, the most one
        // run byte holds.
        if (delta == 0) {
            if (++writer.pendingValue == 64) emitPending();
            return;
        }
        emitPending();
    }
    // Anything else starts a new held code: a run of one for delta 0, or a single delta otherwise.
    writer.pending = delta == 0 ? 1 : 2;
    writer.pendingValue = delta == 0 ? 1 : delta;
}

void emitFieldChange(int i, uint32_t before, uint32_t now) {
    const Field& f = fields[i];
    // A byte flag moving between 0 and 1 costs one toggle byte. Any other change is OP_SET, then
    // the index, then the value: a byte, a zig32 varint, or the float's 4 bytes low first.
    if (f.kind == FIELD_U8 && before <= 1 && now <= 1) {
        emit((uint8_t)(OP_TOGGLE + i));
        return;
    }
    emit(OP_SET);
    emit((uint8_t)i);
    if (f.kind == FIELD_U8) emit((uint8_t)now);
    else if (f.kind == FIELD_I32) emitVarint((uint32_t)zig32((int32_t)now));
    else
        for (int k = 0; k < 4; k++) emit((uint8_t)(now >> (8 * k)));
}

// ---- the canonical start -------------------------------------------------------------------------------
// Fighter fields that belong to the player and his character, not to the match.
void freshFighter(int i) {
    // The fighter is copied first, reset to a default Player, then selected fields are copied
    // back. Whatever is not copied back starts at Player's default value.
    Player keep = players[i];
    Player& p = players[i];
    p = Player();
    p.opponent = keep.opponent;
    p.drawSize = keep.drawSize;
    std::memcpy(p.auraColour, keep.auraColour, sizeof p.auraColour);
    std::memcpy(p.auraColourSsj, keep.auraColourSsj, sizeof p.auraColourSsj);
    std::memcpy(p.auraColourSsj3, keep.auraColourSsj3, sizeof p.auraColourSsj3);
    p.characterChosen = 1;  // both have chosen when a match starts
    p.characterIndex = keep.characterIndex;
    std::memcpy(p.skins, keep.skins, sizeof p.skins);
    p.model = keep.model;
    p.modelSsj = keep.modelSsj;
    std::memcpy(p.beamStartColour, keep.beamStartColour, sizeof p.beamStartColour);
    std::memcpy(p.beamColour, keep.beamColour, sizeof p.beamColour);
    std::memcpy(p.beamParticleColour, keep.beamParticleColour, sizeof p.beamParticleColour);
    std::memcpy(p.beamLightColour, keep.beamLightColour, sizeof p.beamLightColour);
    std::memcpy(p.beamExplosionColour, keep.beamExplosionColour, sizeof p.beamExplosionColour);
    std::memcpy(p.beamSwitches, keep.beamSwitches, sizeof p.beamSwitches);
    p.beamBodySlot = keep.beamBodySlot;
    p.beamHeadSlot = keep.beamHeadSlot;
    p.beamParticleSlot = keep.beamParticleSlot;
    p.beamExplosionSlot = keep.beamExplosionSlot;
    p.spiritSlot = keep.spiritSlot;
    std::memcpy(p.spiritExplosionColour, keep.spiritExplosionColour, sizeof p.spiritExplosionColour);
    std::memcpy(p.spiritLightColour, keep.spiritLightColour, sizeof p.spiritLightColour);
    std::memcpy(p.keyKinds, keep.keyKinds, sizeof p.keyKinds);
    std::memcpy(p.keyChars, keep.keyChars, sizeof p.keyChars);
    std::memcpy(p.playerColour, keep.playerColour, sizeof p.playerColour);
    p.name = keep.name;
    Md2Model* models[2] = {p.model, p.modelSsj};
    // Animation progress is reset too, so recording and playback start every animation from the
    // same point.
    for (Md2Model* m : models) {
        if (!m) continue;
        m->currentAnimation = 0;
        m->currentFrame = 0;
        m->lastChange = 0;
        m->frameTimer = 0;
        m->progress = 0;
    }
}

ReplayHeader liveHeader() {
    ReplayHeader h;
    // Zeroed first so unset fields and any padding are 0 in the written header.
    std::memset(&h, 0, sizeof h);
    h.buildNumber = (uint32_t)buildNumber;
    h.levelCount = levelCount;
    h.level = currentLevel;
    h.levelChecksum = levelSum(currentLevel);
    h.allLevelsChecksum = allLevelsSum();
    for (int i = 0; i < 2; i++) {
        const Player& p = players[i + 1];
        ReplayFighter& f = h.fighters[i];
        f.characterIndex = p.characterIndex;
        const char* name = (p.characterIndex >= 0 && p.characterIndex < MAX_CHARACTERS)
                               ? characters[p.characterIndex].name
                               : "";
        std::snprintf(f.name, sizeof f.name, "%s", name);
        f.checksum = fighterSum(i + 1);
        std::memcpy(f.skins, p.skins, sizeof f.skins);
    }
    h.gameMode = gameMode;
    h.fragLimit = fragLimit;
    h.warmup = warmup;
    h.transitionEnabled = transitionEnabled ? 1 : 0;
    h.grabEnabled = grabEnabled ? 1 : 0;
    h.useModels = settings.useModels ? 1 : 0;
    h.uncappedPower = uncappedPower ? 1 : 0;
    h.computerOpponent = settings.computerOpponent ? 1 : 0;
    // Settings flags are stored as 0 or 1, and an aiLevel outside 0 to 2 is stored as 1.
    h.aiLevel = settings.aiLevel >= 0 && settings.aiLevel <= 2 ? settings.aiLevel : 1;
    h.showBlood = settings.showBlood ? 1 : 0;
    h.showParticles = settings.showParticles ? 1 : 0;
    h.fighterSize = fighterSize;
    // Stores the random source's state at the start, so the canonical start reseeds it exactly.
    h.randomState = randomState;
    h.recordedAt = (int64_t)std::time(nullptr);
    h.aiShotLimit = aiShotLimit;
    h.aiCalmTimer = aiCalmTimer;
    h.aiTapCount = aiTapCount;
    h.aiBeamHold = aiBeamHold;
    h.aiChargeCount = aiChargeCount;
    h.aiRapidFire = aiRapidFire ? 1 : 0;
    h.aiBlastWait = aiBlastWait;
    return h;
}

// Puts the whole simulation into the state a match starts from: the
// header's settings and match values (and the computer opponent's counters
// that carry over from match to match), every other pool and counter at its
// start-of-process value, then resetPlay. Recording and playback both run it.
void canonicalStart(const ReplayHeader& h) {
    // The header's values come first, then the fighters, pools and counters, and resetPlay runs
    // last on the settled settings.
    randomState = h.randomState;
    randomFraction = 0;
    gameMode = h.gameMode;
    fragLimit = h.fragLimit;
    warmup = h.warmup;
    transitionEnabled = h.transitionEnabled;
    grabEnabled = h.grabEnabled;
    settings.useModels = h.useModels;
    uncappedPower = h.uncappedPower;
    settings.computerOpponent = h.computerOpponent;
    settings.aiLevel = h.aiLevel;
    aiArena = 0;
    settings.showBlood = h.showBlood;
    settings.showParticles = h.showParticles;
    fighterSize = h.fighterSize;
    currentLevel = h.level;

    simTime = REPLAY_START_TIME;
    for (int i = 1; i <= 2; i++) freshFighter(i);
    // freshFighter keeps the old opponent pointers, so they are relinked here to make each fighter
    // point at the other.
    players[1].opponent = &players[2];
    players[2].opponent = &players[1];

    // Each pool listed is cleared by memset, so the match starts with none of their shots,
    // particles or debris left over.
    std::memset(kiBalls, 0, sizeof kiBalls);
    std::memset(explosions, 0, sizeof explosions);
    ballAlert = 0;
    std::memset(bloodDrops, 0, sizeof bloodDrops);
    std::memset(debris, 0, sizeof debris);
    std::memset(sparkBursts, 0, sizeof sparkBursts);
    std::memset(smoke, 0, sizeof smoke);
    std::memset(risingEnergy, 0, sizeof risingEnergy);
    std::memset(chargeSparks, 0, sizeof chargeSparks);
    std::memset(chargeMotes, 0, sizeof chargeMotes);
    std::memset(boltPoints, 0, sizeof boltPoints);
    std::memset(boostFlame, 0, sizeof boostFlame);
    std::memset(warpStreaks, 0, sizeof warpStreaks);
    std::memset(beamScroll, 0, sizeof beamScroll);
    lightCount = 0;
    levelChangeStepTime = 0;
    matchWinner = 0;

    // The computer's per-match counters start at 0; the ones carried across matches come from the
    // header.
    aiShooting = aiModeTimer = aiShots = aiCloseCount = aiMeleeTimer = 0;
    aiEvadeTimer = aiRechargeTimer = 0;
    aiShotLimit = h.aiShotLimit;
    aiRapidFire = h.aiRapidFire;
    aiCalmTimer = h.aiCalmTimer;
    aiTapCount = h.aiTapCount;
    aiBlastWait = h.aiBlastWait;
    aiBeamHold = h.aiBeamHold;
    aiChargeCount = h.aiChargeCount;

    matchOver = 0;
    flagHolder = 0;
    flagX = flagY = 0;
    levelChangeFrames = 0;
    levelChangeDirection = 0;
    selectingCharacters = 0;
    paused = 0;
    gameRunning = 1;
    freezeRequest = 0;
    otherIndex = 2;

    slowFactor = 1;
    slowRequest = 0;
    spinAngle = 0;
    screenShake = 0;
    intensity = 0;
    fadeAlpha = 0;
    backdropAlpha = 1;
    oddFrame = 0;
    frameCounter = 0;

    resetPlay();
}

// ---- playback state -------------------------------------------------------------------------------------
uint8_t playBuffer[REPLAY_MAX_BYTES];
// Holds the size of the whole file in playBuffer. Playback reads the stream straight from that
// buffer, so the buffer must stay untouched until playback ends.
size_t playSize = 0;
StreamReader playReader;
ReplayInfo playInfo;
uint32_t framesPlayed = 0;
// playFinished is set when the last frame has played, and playMatched keeps the result of
// comparing the final checksum.
uint8_t playMatched = 0;
uint8_t playFinished = 0;
uint8_t inFrame = 0;      // between replayFrameInput and replayFrameDone
uint8_t selectSeen = 0;   // a local character select has been seen (the next match records)

// The final checksum as the last frame left the input side.
uint64_t checksumAtFrameEnd() {
    // Puts the fields back as the last frame left them, takes the sum, then restores the live
    // values. Ending a recording may come after the handlers changed inputs for a frame never
    // played, while playback finishes right after the last frame.
    uint32_t live[MAX_FIELDS];
    for (int i = 0; i < fieldCount; i++) {
        live[i] = readField(fields[i]);
        writeField(fields[i], snapshot[i]);
    }
    uint64_t sum = replayStateChecksum();
    for (int i = 0; i < fieldCount; i++) writeField(fields[i], live[i]);
    return sum;
}

void setFrameTime(double t) {
    frameTime = t;
    // Both values follow from the frame time: 1/60 s with slowFactor 1 gives 3 frames per
    // 0.05-second tick.
    framesPerTick = (1.0 / (20.0 / slowFactor)) / frameTime;
    realFramesPerTick = 0.05 / frameTime;
}

void recordFrameInput() {
    // what the handlers changed since the last frame ended
    bool flushed = false;
    // The first change emits the held frame code, so that code lands before this frame's changes
    // and the reader applies them to the right frame.
    for (int i = 0; i < fieldCount; i++) {
        uint32_t now = readField(fields[i]);
        if (now == snapshot[i]) continue;
        if (!flushed) {
            emitPending();
            flushed = true;
        }
        emitFieldChange(i, snapshot[i], now);
    }
    // the frame time, in whole units; what is cut off goes to the next frame
    double total = frameTime + writer.carry;
    // Rounds to whole units, adding the carry from earlier frames. If REPLAY_TIME_UNITS were 1000,
    // a 1/60 s frame would give 17 units and a carry of about -0.00033 s, taken from the next
    // frame. NaN or anything under 1 becomes 1.
    double u = std::floor(total * REPLAY_TIME_UNITS + 0.5);
    if (!(u >= 1)) u = 1;
    if (u > MAX_UNITS) u = MAX_UNITS;
    int64_t units = (int64_t)u;
    writer.carry = total - (double)units / REPLAY_TIME_UNITS;
    // The carry is bounded to 0.05 s either way, so a long stall or a clamped frame does not spill
    // into many later frames.
    if (writer.carry > 0.05) writer.carry = 0.05;
    if (writer.carry < -0.05) writer.carry = -0.05;
    encodeFrame(units);
    // The simulation runs on the rounded time, the same one playback will read back, so both take
    // the same steps.
    setFrameTime((double)units / REPLAY_TIME_UNITS);
}

void playFrameInput() {
    // Anything the handlers changed during playback is undone first, so only the recorded changes
    // reach the simulation.
    for (int i = 0; i < fieldCount; i++) writeField(fields[i], snapshot[i]);
    int64_t units = 0;
    char why[160];
    if (readFrame(playReader, true, &units, why, sizeof why) != 1) {
        // checked before playing, so only a caller running past the end gets here
        std::printf("replay: no recorded frame left\n");
        replayMode = REPLAY_OFF;
        setFrameTime(1.0 / 60);
        return;
    }
    setFrameTime((double)units / REPLAY_TIME_UNITS);
}

bool makeRecordingPath(char* out, size_t size) {
    // An existing folder is fine; any other mkdir failure gives up.
    if (mkdir(REPLAY_FOLDER, 0755) != 0 && errno != EEXIST) return false;
    std::time_t now = std::time(nullptr);
    std::tm tm = {};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // the two characters' names, kept to letters, digits and dashes
    char names[2][20];
    // Each run of other characters becomes one dash, and leading ones are dropped: "Red Fox 2!"
    // gives "Red-Fox-2-". An empty result becomes p1 or p2.
    for (int i = 0; i < 2; i++) {
        int c = players[i + 1].characterIndex;
        const char* n = (c >= 0 && c < MAX_CHARACTERS) ? characters[c].name : "";
        size_t k = 0;
        for (size_t j = 0; n[j] && k + 1 < sizeof names[i]; j++) {
            char ch = n[j];
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) names[i][k++] = ch;
            else if (k > 0 && names[i][k - 1] != '-') names[i][k++] = '-';
        }
        names[i][k] = 0;
        if (k == 0) std::snprintf(names[i], sizeof names[i], "p%i", i + 1);
    }
    // Adds -2 up to -99 while a file of that name exists. stat failing for any reason counts as
    // free, and 99 taken names give false.
    for (int n = 1; n < 100; n++) {
        char suffix[8] = "";
        if (n > 1) std::snprintf(suffix, sizeof suffix, "-%i", n);
        std::snprintf(out, size, "%s/%s-%s-%s%s%s", REPLAY_FOLDER, stamp, names[0], names[1], suffix,
                      REPLAY_FILE_SUFFIX);
        struct stat st;
        if (stat(out, &st) != 0) return true;
    }
    return false;
}

}  // namespace

// ---- hooks ----------------------------------------------------------------------------------------------------

void replayFrameInput() {
    buildFields();
    // Auto-recording watches for a character select and starts on the first frame after it, as
    // long as the game stays local, unpaused and past its first loading. Any of those interrupting
    // clears the watch.
    if (replayMode == REPLAY_OFF && replayAutoRecord) {
        // A local match is recorded from the first frame after its character select.
        bool local = !netActive && !netConnected;
        if (paused || !local || firstRunLoading) selectSeen = 0;
        else if (selectingCharacters) selectSeen = 1;
        else if (selectSeen) {
            selectSeen = 0;
            replayBeginRecording(nullptr);
        }
    }
    // A recording ends as soon as the game goes online or pauses; that frame then runs unrecorded.
    if (replayMode == REPLAY_RECORDING && (netActive || paused)) replayEndRecording();
    // Set before the input is taken, so replayEndRecording can tell that a frame is half done.
    inFrame = 1;
    if (replayMode == REPLAY_RECORDING) recordFrameInput();
    else if (replayMode == REPLAY_PLAYING) playFrameInput();
}

// With TOV_REPLAY_TRACE naming a file, every recorded or replayed frame
// appends its number, time and a checksum of both fighters to it: comparing
// the trace of a recording with the trace of its replay shows the first
// frame that went another way.
static void traceFrame() {
    // The variable is read only once. If it is unset, or the file fails to open, tracing stays off
    // for the rest of the process.
    static int state = 0;  // 0 not asked yet, 1 off, 2 on
    static FILE* trace = nullptr;
    if (state == 0) {
        const char* path = std::getenv("TOV_REPLAY_TRACE");
        trace = path && *path ? std::fopen(path, "a") : nullptr;
        state = trace ? 2 : 1;
    }
    if (state != 2) return;
    // writer.frames already counts this frame, while framesPlayed does not yet. Both therefore
    // number frames from 1, and the two traces line up.
    uint32_t frame = replayMode == REPLAY_RECORDING ? writer.frames : framesPlayed + 1;
    Sum s;
    addPlayer(s, players[1]);
    addPlayer(s, players[2]);
    std::fprintf(trace, "%c %u %.6f %016llx rnd %u\n", replayMode == REPLAY_RECORDING ? 'R' : 'P', frame,
                 frameTime, (unsigned long long)s.value(), randomState);
    std::fflush(trace);
}

void replayFrameDone() {
    inFrame = 0;
    if (replayMode == REPLAY_OFF) return;
    traceFrame();
    // The snapshot is taken after the frame, so the next frame records or restores against the
    // state this one left.
    takeSnapshot();
    if (replayMode == REPLAY_RECORDING) {
        // Stops with 64 bytes to spare below the largest file, counting the header and trailer.
        if (writer.written + 64 > (uint64_t)REPLAY_MAX_BYTES - HEADER_TOTAL - TRAILER) replayEndRecording();
        return;
    }
    framesPlayed++;
    // After the recorded number of frames, the live state is compared with the file's final
    // checksum and playback turns itself off.
    if (framesPlayed >= playInfo.frameCount) {
        playFinished = 1;
        playMatched = replayStateChecksum() == playInfo.finalChecksum;
        replayMode = REPLAY_OFF;
    }
}

// Only a running recording is affected; playback goes on.
void replayMatchLeft() {
    if (replayMode == REPLAY_RECORDING) replayEndRecording();
}
// shutdown (core/pool.cpp) finishes a recording through its hook.
static const bool leaveMatchHooked = (shutdownLeaveMatch = replayMatchLeft, true);

// ---- recording --------------------------------------------------------------------------------------------------

bool replayBeginRecording(const char* path) {
    buildFields();
    if (replayMode != REPLAY_OFF) return false;
    // The header is taken from the live settings before canonicalStart applies it, so the
    // recording starts from exactly what it stores.
    ReplayHeader h = liveHeader();
    Writer& w = writer;
    if (path) std::snprintf(w.finalPath, sizeof w.finalPath, "%s", path);
    else if (!makeRecordingPath(w.finalPath, sizeof w.finalPath)) {
        std::printf("replay: cannot make the folder %s, this match is not recorded\n", REPLAY_FOLDER);
        return false;
    }
    // The file is written as .part and renamed only when complete, so an unfinished recording
    // never carries the final name.
    std::snprintf(w.tempPath, sizeof w.tempPath, "%s.part", w.finalPath);
    w.file = std::fopen(w.tempPath, "wb");
    if (!w.file) {
        std::printf("replay: cannot write %s, this match is not recorded\n", w.tempPath);
        return false;
    }
    uint8_t head[HEADER_TOTAL];
    writeHeader(head, h);
    // A failed header write is remembered. Frames keep being coded, and the file is discarded at
    // the end.
    w.failed = std::fwrite(head, 1, sizeof head, w.file) != sizeof head;
    // Every coder value is reset here, because writer is one global reused for each recording.
    w.length = 0;
    w.crc = 0xFFFFFFFFu;
    w.written = 0;
    w.prevUnits = 0;
    w.pending = 0;
    w.pendingValue = 0;
    w.carry = 0;
    w.frames = 0;

    canonicalStart(h);
    // The first frame's changes are taken against the canonical start.
    takeSnapshot();
    replayMode = REPLAY_RECORDING;
    std::printf("Recording replay: %s\n", w.finalPath);
    return true;
}

// The canonical start from the live settings, with the computer's carried
// counters at their start-of-process values: a match that depends on
// nothing that ran before it (the arena plays its matches from here).
void replayFreshStart() {
    ReplayHeader h = liveHeader();
    h.aiShotLimit = h.aiCalmTimer = h.aiTapCount = h.aiBeamHold = h.aiChargeCount = 0;
    h.aiRapidFire = 0;
    h.aiBlastWait = 0;
    canonicalStart(h);
}

bool replayEndRecording() {
    if (replayMode != REPLAY_RECORDING) return false;
    Writer& w = writer;
    // The mode goes off whether saving succeeds or not.
    replayMode = REPLAY_OFF;
    // A recording with no frame is not kept, and neither is one ended between replayFrameInput and
    // replayFrameDone, whose last frame is coded but not yet simulated.
    bool ok = !inFrame && w.frames > 0;
    if (ok) {
        uint64_t sum = checksumAtFrameEnd();
        emitPending();
        emit(OP_END);
        // The trailer holds the frame count (4 bytes), the final checksum (8), then the CRC of the
        // stream and those 12 bytes. replayCheckBytes recomputes it the same way.
        uint8_t trailer[TRAILER];
        put32(trailer, w.frames);
        put64(trailer + 4, sum);
        for (int i = 0; i < 12; i++) w.crc = crc32Byte(w.crc, trailer[i]);
        put32(trailer + 12, w.crc ^ 0xFFFFFFFFu);
        flushWriter();
        if (!w.failed && std::fwrite(trailer, 1, TRAILER, w.file) != TRAILER) w.failed = true;
    }
    if (std::fclose(w.file) != 0) w.failed = true;
    w.file = nullptr;
    ok = ok && !w.failed;
    // On any failure, including the rename, the .part file is removed.
    if (ok && std::rename(w.tempPath, w.finalPath) != 0) ok = false;
    if (!ok) {
        std::remove(w.tempPath);
        std::printf("replay: %s not saved\n", w.finalPath);
        return false;
    }
    std::snprintf(lastRecording, sizeof lastRecording, "%s", w.finalPath);
    std::printf("Replay saved: %s (%u frames, %llu bytes)\n", w.finalPath, w.frames,
                (unsigned long long)(w.written + HEADER_TOTAL + TRAILER));
    return true;
}

const char* replayLastRecording() { return lastRecording; }

// ---- reading --------------------------------------------------------------------------------------------------

bool replayCheckBytes(const uint8_t* data, size_t size, ReplayInfo* info, char* why, size_t whySize) {
    // The field table must exist before any toggle or set can be checked.
    buildFields();
    ReplayInfo local;
    // Results go to a local when the caller passes no info.
    ReplayInfo& out = info ? *info : local;
    std::memset(&out, 0, sizeof out);
    if (!data) size = 0;
    if (size > (size_t)REPLAY_MAX_BYTES) {
        say(why, whySize, "too large for a replay (more than %i MB)", REPLAY_MAX_BYTES >> 20);
        return false;
    }
    // Beyond the header there must be at least one stream byte (the end code) and the trailer.
    if (!readHeader(data, size, &out.header, why, whySize)) return false;
    if (size < (size_t)HEADER_TOTAL + 1 + TRAILER) {
        say(why, whySize, "damaged replay: cut short (no frames or no end)");
        return false;
    }
    const uint8_t* stream = data + HEADER_TOTAL;
    size_t streamSize = size - HEADER_TOTAL - TRAILER;
    const uint8_t* trailer = stream + streamSize;
    // One CRC covers the stream and the trailer's first 12 bytes, as replayEndRecording built it.
    if (crc32Of(stream, streamSize + 12) != get32(trailer + 12)) {
        say(why, whySize, "damaged replay: the frames' checksum is wrong (cut short or changed)");
        return false;
    }
    out.frameCount = get32(trailer);
    out.finalChecksum = get64(trailer + 4);
    StreamReader r;
    r.p = stream;
    r.end = stream + streamSize;
    uint32_t frames = 0;
    double seconds = 0;
    // Makes a dry run over the whole stream, applying nothing, to count the frames and sum their
    // seconds.
    for (;;) {
        int64_t units = 0;
        int got = readFrame(r, false, &units, why, whySize);
        if (got < 0) return false;
        if (got == 0) break;
        frames++;
        seconds += (double)units / REPLAY_TIME_UNITS;
    }
    // OP_END must be the stream's last byte.
    if (r.p != r.end) {
        say(why, whySize, "damaged replay: bytes after the end of the frames");
        return false;
    }
    if (frames == 0 || frames != out.frameCount) {
        say(why, whySize, "damaged replay: %u frames found, the file says %u", frames, out.frameCount);
        return false;
    }
    out.seconds = seconds;
    return true;
}

void replayResealBytes(uint8_t* data, size_t size) {
    // Acts only when the header's body length, read at bytes 10 and 11, is HEADER_BODY. It then
    // recomputes the header's CRC, stored right after its body, and the stream's CRC, in the last
    // 4 bytes, so edited bytes pass replayCheckBytes's CRC checks.
    if (!data || size < (size_t)HEADER_TOTAL + TRAILER || get16(data + 10) != HEADER_BODY) return;
    put32(data + PREAMBLE + HEADER_BODY, crc32Of(data, PREAMBLE + HEADER_BODY));
    size_t streamSize = size - HEADER_TOTAL - TRAILER;
    put32(data + size - 4, crc32Of(data + HEADER_TOTAL, streamSize + 12));
}

// ---- playing back --------------------------------------------------------------------------------------------------

bool replayStartPlaybackBytes(const uint8_t* data, size_t size, ReplayInfo* info, char* why, size_t whySize) {
    // replayStartPlayback reads straight into playBuffer. Any other source is copied in, using
    // memmove in case it lies inside the buffer.
    if (data != playBuffer) {
        if (!data || size > sizeof playBuffer) {
            say(why, whySize, "too large for a replay (more than %i MB)", REPLAY_MAX_BYTES >> 20);
            return false;
        }
        std::memmove(playBuffer, data, size);
    }
    playSize = size;
    ReplayInfo checked;
    if (!replayCheckBytes(playBuffer, playSize, &checked, why, whySize)) return false;
    const ReplayHeader& h = checked.header;
    // The level and character checks need loaded content.
    if (firstRunLoading) {
        say(why, whySize, "the game's content is not loaded yet");
        return false;
    }
    // The level count and the sum of every level's pristine pixels must match, not only the level
    // the match was played on.
    if (h.levelCount != levelCount || h.allLevelsChecksum != allLevelsSum()) {
        say(why, whySize, "played on other levels than this game has (%i levels then, %i now, or changed ones)",
            h.levelCount, levelCount);
        return false;
    }
    for (int i = 0; i < 2; i++) {
        const ReplayFighter& f = h.fighters[i];
        // The character must be at the same index and have the same name.
        if (f.characterIndex >= characterCount || !characters[f.characterIndex].loaded ||
            std::strncmp(characters[f.characterIndex].name, f.name, REPLAY_NAME_LENGTH - 1) != 0) {
            say(why, whySize, "player %i's character \"%s\" (number %i) is not in this game", i + 1, f.name,
                f.characterIndex);
            return false;
        }
    }
    // From here on, a running recording is closed and the characters are changed. A checksum
    // mismatch below returns with replayMode off.
    if (replayMode == REPLAY_RECORDING) replayEndRecording();
    replayMode = REPLAY_OFF;
    for (int i = 0; i < 2; i++) {
        selectCharacter(i + 1, h.fighters[i].characterIndex);
        // Compared after selectCharacter, since the sum includes the models it loads.
        if (fighterSum(i + 1) != h.fighters[i].checksum) {
            say(why, whySize, "player %i's character \"%s\" has changed since the match was recorded", i + 1,
                h.fighters[i].name);
            return false;
        }
        // Recorded skins from 0 to 511 override the selected ones; other values leave the selected
        // skin in place.
        for (int k = 0; k < 3; k++)
            if (h.fighters[i].skins[k] >= 0 && h.fighters[i].skins[k] < 512) players[i + 1].skins[k] = h.fighters[i].skins[k];
    }
    // Uses the same canonical start as the recording, then takes the snapshot that the first frame
    // restores.
    canonicalStart(h);
    buildFields();
    takeSnapshot();
    playInfo = checked;
    playReader = StreamReader();
    playReader.p = playBuffer + HEADER_TOTAL;
    // The reader stops before the trailer; the whole stream was already checked above.
    playReader.end = playBuffer + playSize - TRAILER;
    framesPlayed = 0;
    playMatched = 0;
    playFinished = 0;
    replayMode = REPLAY_PLAYING;
    if (info) *info = checked;
    return true;
}

bool replayStartPlayback(const char* path, ReplayInfo* info, char* why, size_t whySize) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        say(why, whySize, "cannot open %s", path ? path : "(no file)");
        return false;
    }
    // One more byte after a full buffer means the file is larger than any replay.
    size_t n = std::fread(playBuffer, 1, sizeof playBuffer, f);
    bool tooLarge = n == sizeof playBuffer && std::fgetc(f) != EOF;
    std::fclose(f);
    if (tooLarge) {
        say(why, whySize, "too large for a replay (more than %i MB)", REPLAY_MAX_BYTES >> 20);
        return false;
    }
    return replayStartPlaybackBytes(playBuffer, n, info, why, whySize);
}

bool replayPlaybackStep() {
    if (replayMode != REPLAY_PLAYING || framesPlayed >= playInfo.frameCount) return false;
    // Clears frameUpdating, then updateFrame runs one frame. Returns false once the mode is off or
    // every recorded frame has played.
    frameUpdating = 0;
    updateFrame();
    return true;
}

uint32_t replayFramesPlayed() { return framesPlayed; }
uint32_t replayFramesTotal() { return playInfo.frameCount; }
// True only after the last frame has played and the final checksum matched.
bool replayPlaybackMatches() { return playFinished && playMatched; }
uint64_t replayExpectedChecksum() { return playInfo.finalChecksum; }

void replayStopPlayback() {
    if (replayMode == REPLAY_PLAYING) replayMode = REPLAY_OFF;
}

// ---- the state checksum ------------------------------------------------------------------------------------------

uint64_t replayStateChecksum() {
    Sum s;
    addPlayer(s, players[1]);
    addPlayer(s, players[2]);
    // the match state (the menu flags paused and selectingCharacters belong to the menus)
    s.add(gameMode);
    s.add(fragLimit);
    s.add(matchOver);
    s.add(flagHolder);
    s.add(flagX);
    s.add(flagY);
    s.add(warmup);
    s.add(transitionEnabled);
    s.add(levelChangeFrames);
    s.add(levelChangeDirection);
    s.add(currentLevel);
    s.add(gameRunning);
    s.add(otherIndex);
    s.add(grabEnabled);
    s.add(matchWinner);
    // the frame's global effects and the random source
    s.add(slowFactor);
    s.add(slowRequest);
    s.add(intensity);
    s.add(screenShake);
    s.add(fadeAlpha);
    s.add(randomState);
    // Only the count of active ki balls goes in, not their fields.
    s.add(activeKiBallCount());
    // every level as it is now
    s.add(levelCount);
    // Uses levelPixels, the levels as played, where the header uses the pristine copies, so
    // terrain changes made during the match count.
    for (int i = 0; i < levelCount && i < MAX_LEVELS; i++)
        if (levelPixels[i]) s.bytes(levelPixels[i], LEVEL_PIXEL_BYTES);
    return s.value();
}
