/*
 * Packs a replay header into a fixed little-endian byte layout and reads it back with checks.
 * writeHeader writes the magic, the version, the body size, the body fields at fixed offsets and
 * then a CRC-32 of everything before it. readHeader checks these in the same order (magic,
 * version, body size and length, CRC, build number) before it decodes any field, and then refuses
 * values outside their allowed ranges. Both sides use the same put/get helpers, so the offsets
 * match. Every refusal also passes a reason to say.
 */
#include "replay/replay_format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "content/characters.h"
#include "content/levels.h"
#include "core/app.h"
#include "core/crc32.h"

namespace replayFormat {

// Holds eight bytes with no terminating zero, so it is only ever compared with memcmp over exactly
// 8 bytes.
const char kMagic[8] = {'T', 'O', 'V', 'R', 'E', 'P', 'L', 'Y'};

// ---- little-endian helpers ------------------------------------------------------------------------
void put16(uint8_t* p, uint16_t v) {
    // Writes the low byte first: put16(p, 0x1234) stores 0x34 then 0x12.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = (uint8_t)(v >> (8 * i));
}
// The bytes are promoted to int before the shift, so p[1] << 8 cannot overflow. For example, 0x34,
// 0x12 reads back as 0x1234.
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)p[i] << (8 * i);
    return v;
}
uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= (uint64_t)p[i] << (8 * i);
    return v;
}
// memcpy moves the raw bits without aliasing problems. Together with f32Bits, this makes a float
// round-trip bit for bit.
float getF32(const uint8_t* p) {
    uint32_t b = get32(p);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
uint32_t f32Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void say(char* why, size_t size, const char* fmt, ...) {
    // A null buffer or a zero size means the caller wants no reason. vsnprintf cuts long text
    // short and still ends it with a zero.
    if (!why || size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(why, size, fmt, ap);
    va_end(ap);
}

// ---- the header --------------------------------------------------------------------------------------
void writeHeader(uint8_t* out, const ReplayHeader& h) {
    std::memcpy(out, kMagic, 8);
    put16(out + 8, REPLAY_FORMAT_VERSION);
    put16(out + 10, HEADER_BODY);
    uint8_t* b = out + PREAMBLE;
    put32(b, h.buildNumber);
    put32(b + 4, (uint32_t)h.levelCount);
    put32(b + 8, (uint32_t)h.level);
    put64(b + 12, h.levelChecksum);
    put64(b + 20, h.allLevelsChecksum);
    // The fighters start at body offset 28, after the build, levelCount and level (4 bytes each)
    // and the two 8-byte checksums.
    uint8_t* f = b + 28;
    // Each fighter takes 56 bytes: the index at 0, the name from 4, the checksum at 36 and three
    // skins from 44 to 56.
    for (int i = 0; i < 2; i++, f += 56) {
        const ReplayFighter& r = h.fighters[i];
        put32(f, (uint32_t)r.characterIndex);
        std::memset(f + 4, 0, REPLAY_NAME_LENGTH);
        // The field is zeroed first and at most REPLAY_NAME_LENGTH-1 bytes are copied, so the
        // stored name always ends in zero and its unused bytes are the same every time.
        std::memcpy(f + 4, r.name, strnlen(r.name, REPLAY_NAME_LENGTH - 1));
        put64(f + 36, r.checksum);
        for (int k = 0; k < 3; k++) put32(f + 44 + 4 * k, (uint32_t)r.skins[k]);
    }
    // After both fighters, f is at body offset 140. The 72 bytes that follow end exactly at
    // HEADER_BODY, which is 212.
    put32(f, (uint32_t)h.gameMode);
    put32(f + 4, (uint32_t)h.fragLimit);
    put32(f + 8, (uint32_t)h.warmup);
    f[12] = h.transitionEnabled;
    f[13] = h.grabEnabled;
    f[14] = h.useModels;
    f[15] = h.uncappedPower;
    put32(f + 16, (uint32_t)h.computerOpponent);
    put32(f + 20, (uint32_t)h.showBlood);
    put32(f + 24, (uint32_t)h.showParticles);
    put32(f + 28, f32Bits(h.fighterSize));
    put32(f + 32, h.randomState);
    put64(f + 36, (uint64_t)h.recordedAt);
    put32(f + 44, (uint32_t)h.aiShotLimit);
    put32(f + 48, (uint32_t)h.aiCalmTimer);
    put32(f + 52, (uint32_t)h.aiTapCount);
    put32(f + 56, (uint32_t)h.aiBeamHold);
    put32(f + 60, (uint32_t)h.aiChargeCount);
    f[64] = h.aiRapidFire;
    f[65] = (uint8_t)h.aiLevel;  // from format 2 on; format 1 kept 0 here
    // The padding is zeroed so the CRC only covers defined bytes.
    f[66] = f[67] = 0;
    put32(f + 68, f32Bits(h.aiBlastWait));
    // f + 72 == b + HEADER_BODY
    put32(out + PREAMBLE + HEADER_BODY, crc32Of(out, PREAMBLE + HEADER_BODY));
}

// A flag byte must be exactly 0 or 1; a stored 2 makes the header invalid.
bool flagByte(uint8_t v) { return v == 0 || v == 1; }

bool readHeader(const uint8_t* in, size_t size, ReplayHeader* h, char* why, size_t whySize) {
    // The size is tested first, so reading the 8-byte magic and the two u16s at 8 and 10 stays
    // inside the 12-byte preamble.
    if (size < PREAMBLE || std::memcmp(in, kMagic, 8) != 0) {
        say(why, whySize, "not a replay file");
        return false;
    }
    uint16_t version = get16(in + 8);
    if (version != REPLAY_FORMAT_VERSION && version != 1) {
        say(why, whySize, "replay format %u is not known to this build (it reads format %u)", version,
            REPLAY_FORMAT_VERSION);
        return false;
    }
    // The body size must match exactly, and the buffer must reach past the CRC, which is
    // HEADER_TOTAL = 228 bytes.
    if (get16(in + 10) != HEADER_BODY || size < (size_t)HEADER_TOTAL) {
        say(why, whySize, "damaged replay: the header is cut short");
        return false;
    }
    // The CRC is checked before any decoding, so damaged bytes are refused as damage rather than
    // as impossible values.
    if (crc32Of(in, PREAMBLE + HEADER_BODY) != get32(in + PREAMBLE + HEADER_BODY)) {
        say(why, whySize, "damaged replay: the header's checksum is wrong");
        return false;
    }
    const uint8_t* b = in + PREAMBLE;
    h->buildNumber = get32(b);
    // The build number is split for the message: 12034 prints as 12.034.
    if (h->buildNumber != (uint32_t)buildNumber) {
        say(why, whySize, "recorded by build %u.%03u, this is build %i.%03i: replays only play in the build that made them",
            h->buildNumber / 1000, h->buildNumber % 1000, buildNumber / 1000, buildNumber % 1000);
        return false;
    }
    h->levelCount = (int32_t)get32(b + 4);
    h->level = (int32_t)get32(b + 8);
    h->levelChecksum = get64(b + 12);
    h->allLevelsChecksum = get64(b + 20);
    const uint8_t* f = b + 28;
    for (int i = 0; i < 2; i++, f += 56) {
        ReplayFighter& r = h->fighters[i];
        r.characterIndex = (int32_t)get32(f);
        std::memcpy(r.name, f + 4, REPLAY_NAME_LENGTH);
        // A zero is forced at the end even when the stored name has none.
        r.name[REPLAY_NAME_LENGTH - 1] = 0;
        r.checksum = get64(f + 36);
        for (int k = 0; k < 3; k++) r.skins[k] = (int32_t)get32(f + 44 + 4 * k);
    }
    h->gameMode = (int32_t)get32(f);
    h->fragLimit = (int32_t)get32(f + 4);
    h->warmup = (int32_t)get32(f + 8);
    h->transitionEnabled = f[12];
    h->grabEnabled = f[13];
    h->useModels = f[14];
    h->uncappedPower = f[15];
    h->computerOpponent = (int32_t)get32(f + 16);
    h->showBlood = (int32_t)get32(f + 20);
    h->showParticles = (int32_t)get32(f + 24);
    h->fighterSize = getF32(f + 28);
    h->randomState = get32(f + 32);
    h->recordedAt = (int64_t)get64(f + 36);
    h->aiShotLimit = (int32_t)get32(f + 44);
    h->aiCalmTimer = (int32_t)get32(f + 48);
    h->aiTapCount = (int32_t)get32(f + 52);
    h->aiBeamHold = (int32_t)get32(f + 56);
    h->aiChargeCount = (int32_t)get32(f + 60);
    h->aiRapidFire = f[64];
    // format 1 knew one computer opponent: the normal one
    h->aiLevel = version == 1 ? 1 : f[65];
    h->aiBlastWait = getF32(f + 68);
    // isfinite refuses NaN and infinities. fighterSize must lie strictly between 1e-4 and 100, and
    // aiBlastWait must stay under 1e7 in magnitude.
    bool ok = h->levelCount >= 1 && h->levelCount <= MAX_LEVELS && h->level >= 0 &&
              h->level < h->levelCount && (h->gameMode == 0 || h->gameMode == 1) &&
              h->fragLimit >= 0 && h->fragLimit <= 100000 && h->warmup >= 0 && h->warmup <= 100000 &&
              flagByte(h->transitionEnabled) && flagByte(h->grabEnabled) && flagByte(h->useModels) &&
              flagByte(h->uncappedPower) && (h->computerOpponent == 0 || h->computerOpponent == 1) &&
              (h->showBlood == 0 || h->showBlood == 1) && (h->showParticles == 0 || h->showParticles == 1) &&
              std::isfinite(h->fighterSize) && h->fighterSize > 1e-4f && h->fighterSize < 100 &&
              flagByte(h->aiRapidFire) && h->aiLevel >= 0 && h->aiLevel <= 2 && std::isfinite(h->aiBlastWait) && std::fabs(h->aiBlastWait) < 1e7f;
    for (int i = 0; i < 2; i++)
        ok = ok && h->fighters[i].characterIndex >= 0 && h->fighters[i].characterIndex < MAX_CHARACTERS;
    // By this point every field of *h has been overwritten, so a refused header still leaves
    // decoded values in it.
    if (!ok) {
        say(why, whySize, "damaged replay: the header holds impossible values");
        return false;
    }
    return true;
}

}  // namespace replayFormat
