// Encoding and decoding of the game's datagrams, field by field.
#include "net/records.h"

#include <cmath>
#include <cstring>

// ---- little-endian fields -------------------------------------------------------------------

void putInt32(uint8_t* at, int32_t v) {
    // Bytes go out little-endian whatever the machine's order: 0x01020304 is written 04 03 02 01.
    // The unsigned copy makes the shifts of a negative value well defined.
    uint32_t u = (uint32_t)v;
    at[0] = (uint8_t)(u & 0xFF);
    at[1] = (uint8_t)((u >> 8) & 0xFF);
    at[2] = (uint8_t)((u >> 16) & 0xFF);
    at[3] = (uint8_t)((u >> 24) & 0xFF);
}

// A float travels as its IEEE bit pattern through putInt32, so both sides read the same bytes
// without converting the value.
void putFloat(uint8_t* at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);  // the float's bit pattern, written byte by byte below
    putInt32(at, (int32_t)u);
}

// The inverse of putInt32: bytes 04 03 02 01 give 0x01020304, and four 0xFF bytes give -1.
int32_t getInt32(const uint8_t* at) {
    uint32_t u = (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) |
                 ((uint32_t)at[3] << 24);
    return (int32_t)u;
}

// The bits come back unchanged, NaN and infinity included; readFloat is where those are caught.
float getFloat(const uint8_t* at) {
    uint32_t u = (uint32_t)getInt32(at);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Copies what the datagram holds from `offset`, at most `size` bytes, and leaves the rest zero.
// With length 10, offset 6 and size 8, four bytes are copied and four stay zero; null data or an
// offset at or past the end gives all zeros.
void readPadded(const uint8_t* data, size_t length, size_t offset, uint8_t* out, size_t size) {
    std::memset(out, 0, size);
    if (!data || offset >= length) return;
    size_t n = length - offset;
    if (n > size) n = size;
    std::memcpy(out, data + offset, n);
}

namespace {

void begin(uint8_t* out, int size, uint8_t type, int endAt) {
    // Every record starts zeroed, so bytes no field uses go out as zero; the mark sits at 0, the
    // type at 1 and the end marker at endAt.
    std::memset(out, 0, (size_t)size);
    out[0] = RECORD_MARK;
    out[1] = type;
    out[endAt] = RECORD_END;
}

// Reads the candidate record at `offset` into `rec` (size bytes, zero past the
// datagram) and tells whether its mark, type and end marker are in place.
bool framed(const uint8_t* data, size_t length, size_t offset, uint8_t type, int size, int endAt,
            uint8_t* rec) {
    // Mark and type are checked in the datagram itself, before anything is copied, so most foreign
    // datagrams are turned away without a copy.
    if (!data || offset >= length || data[offset] != RECORD_MARK) return false;
    if (offset + 1 >= length || data[offset + 1] != type) return false;  // cheap refusals first
    readPadded(data, length, offset, rec, (size_t)size);
    return rec[1] == type && rec[endAt] == RECORD_END;
}

// Reads a float and notes whether it is a number.
float readFloat(const uint8_t* at, bool& finite) {
    // `finite` only ever turns false, so the callers set it true, read every float and reject the
    // record once at the end.
    float v = getFloat(at);
    if (!std::isfinite(v)) finite = false;
    return v;
}

}  // namespace

// ---- key record ----------------------------------------------------------------------------

int encodeKeyRecord(const KeyRecord& r, uint8_t* out) {
    begin(out, KEY_RECORD_SIZE, RECORD_KEY, KEY_RECORD_END_AT);
    out[2] = r.keys;
    // The signed token is cut to one byte and decoded as int8_t, so values from -128 to 127
    // survive the trip.
    out[3] = (uint8_t)r.pingToken;
    return KEY_RECORD_SIZE;
}

bool decodeKeyRecord(const uint8_t* data, size_t length, size_t offset, KeyRecord& out) {
    uint8_t rec[KEY_RECORD_SIZE];
    if (!framed(data, length, offset, RECORD_KEY, KEY_RECORD_SIZE, KEY_RECORD_END_AT, rec)) return false;
    out.keys = rec[2];
    out.pingToken = (int8_t)rec[3];
    return true;
}

// ---- update record -------------------------------------------------------------------------

int encodeUpdateRecord(const UpdateRecord& r, uint8_t* out) {
    // The layout: one-byte flags at 2 to 10 and at 12, four 32-bit integers at 16 to 28, floats
    // every 4 bytes from 32 to 104, then three signed bytes at 108 to 110. Bytes 11 and 13 to 15
    // stay zero from begin.
    begin(out, UPDATE_RECORD_SIZE, RECORD_UPDATE, UPDATE_RECORD_END_AT);
    out[2] = r.keys;
    out[3] = r.characterIndex;
    out[4] = r.boosted;
    out[5] = r.knockedDown;
    out[6] = r.vanished;
    out[7] = r.transformed;
    out[8] = r.spiritLaunched;
    out[9] = r.typing;
    out[10] = r.chosen;
    out[12] = r.grabActive;
    putInt32(out + 16, r.kills);
    putInt32(out + 20, r.recovery);
    putInt32(out + 24, r.state);
    putInt32(out + 28, r.slowRequest);
    putFloat(out + 32, r.slowFactor);
    putFloat(out + 36, r.health);
    putFloat(out + 40, r.x);
    putFloat(out + 44, r.y);
    putFloat(out + 48, r.velX);
    putFloat(out + 52, r.velY);
    putFloat(out + 56, r.knockVX);
    putFloat(out + 60, r.knockVY);
    putFloat(out + 64, r.ki);
    putFloat(out + 68, r.power);
    putFloat(out + 72, r.deadTime);
    putFloat(out + 76, r.beamCharge);
    putFloat(out + 80, r.auraBlast);
    putFloat(out + 84, r.beamX);
    putFloat(out + 88, r.spiritX);
    putFloat(out + 92, r.spiritY);
    putFloat(out + 96, r.spiritSize);
    putFloat(out + 100, r.spiritHoldTime);
    putFloat(out + 104, r.beamHoldTime);
    // lagTicks, pingToken and lastHitBy travel as one byte each and are decoded as int8_t.
    out[108] = (uint8_t)r.lagTicks;
    out[109] = (uint8_t)r.pingToken;
    out[110] = (uint8_t)r.lastHitBy;
    return UPDATE_RECORD_SIZE;
}

bool decodeUpdateRecord(const uint8_t* data, size_t length, size_t offset, UpdateRecord& out) {
    uint8_t rec[UPDATE_RECORD_SIZE];
    if (!framed(data, length, offset, RECORD_UPDATE, UPDATE_RECORD_SIZE, UPDATE_RECORD_END_AT, rec))
        return false;
    // Decoding goes into a local copy, so `out` keeps its old value when the record is refused.
    UpdateRecord r;
    bool finite = true;
    r.keys = rec[2];
    r.characterIndex = rec[3];
    r.boosted = rec[4];
    r.knockedDown = rec[5];
    r.vanished = rec[6];
    r.transformed = rec[7];
    r.spiritLaunched = rec[8];
    r.typing = rec[9];
    r.chosen = rec[10];
    r.grabActive = rec[12];
    r.kills = getInt32(rec + 16);
    r.recovery = getInt32(rec + 20);
    r.state = getInt32(rec + 24);
    r.slowRequest = getInt32(rec + 28);
    r.slowFactor = readFloat(rec + 32, finite);
    r.health = readFloat(rec + 36, finite);
    r.x = readFloat(rec + 40, finite);
    r.y = readFloat(rec + 44, finite);
    r.velX = readFloat(rec + 48, finite);
    r.velY = readFloat(rec + 52, finite);
    r.knockVX = readFloat(rec + 56, finite);
    r.knockVY = readFloat(rec + 60, finite);
    r.ki = readFloat(rec + 64, finite);
    r.power = readFloat(rec + 68, finite);
    r.deadTime = readFloat(rec + 72, finite);
    r.beamCharge = readFloat(rec + 76, finite);
    r.auraBlast = readFloat(rec + 80, finite);
    r.beamX = readFloat(rec + 84, finite);
    r.spiritX = readFloat(rec + 88, finite);
    r.spiritY = readFloat(rec + 92, finite);
    r.spiritSize = readFloat(rec + 96, finite);
    r.spiritHoldTime = readFloat(rec + 100, finite);
    r.beamHoldTime = readFloat(rec + 104, finite);
    r.lagTicks = (int8_t)rec[108];
    r.pingToken = (int8_t)rec[109];
    r.lastHitBy = (int8_t)rec[110];
    // One NaN or infinite float refuses the whole record; the integers and flags get no range
    // check here.
    if (!finite) return false;
    out = r;
    return true;
}

// ---- paint record ----------------------------------------------------------------------------

int encodePaintRecord(const PaintRecord& r, uint8_t* out) {
    begin(out, PAINT_RECORD_SIZE, RECORD_PAINT, PAINT_RECORD_END_AT);
    putFloat(out + 4, r.x);
    putFloat(out + 8, r.y);
    putFloat(out + 12, r.radius);
    out[16] = r.red;
    out[17] = r.green;
    out[18] = r.blue;
    out[19] = r.alpha;
    // alphaRule goes in byte 2, ahead of the floats at 4, 8 and 12; byte 3 stays zero.
    out[2] = r.alphaRule;
    return PAINT_RECORD_SIZE;
}

bool decodePaintRecord(const uint8_t* data, size_t length, size_t offset, PaintRecord& out) {
    uint8_t rec[PAINT_RECORD_SIZE];
    if (!framed(data, length, offset, RECORD_PAINT, PAINT_RECORD_SIZE, PAINT_RECORD_END_AT, rec))
        return false;
    PaintRecord r;
    bool finite = true;
    r.x = readFloat(rec + 4, finite);
    r.y = readFloat(rec + 8, finite);
    r.radius = readFloat(rec + 12, finite);
    r.red = rec[16];
    r.green = rec[17];
    r.blue = rec[18];
    r.alpha = rec[19];
    r.alphaRule = rec[2];
    if (!finite) return false;
    out = r;
    return true;
}

// ---- chat record -------------------------------------------------------------------------------

int encodeChatRecord(const char* line, uint8_t* out) {
    begin(out, CHAT_RECORD_SIZE, RECORD_CHAT, CHAT_RECORD_END_AT);
    // The text starts at byte 2 and is cut to CHAT_TEXT_SIZE bytes with no terminator; a shorter
    // line is followed by zeros from begin, and a null line sends empty text.
    if (line) {
        size_t n = std::strlen(line);
        if (n > CHAT_TEXT_SIZE) n = CHAT_TEXT_SIZE;
        std::memcpy(out + 2, line, n);
    }
    return CHAT_RECORD_SIZE;
}

bool decodeChatRecord(const uint8_t* data, size_t length, size_t offset, ChatRecord& out) {
    uint8_t rec[CHAT_RECORD_SIZE];
    if (!framed(data, length, offset, RECORD_CHAT, CHAT_RECORD_SIZE, CHAT_RECORD_END_AT, rec))
        return false;
    // The whole field is copied and a terminator written at CHAT_TEXT_SIZE, so out.text holds
    // CHAT_TEXT_SIZE + 1 bytes and a line filling the field still ends.
    std::memcpy(out.text, rec + 2, CHAT_TEXT_SIZE);
    out.text[CHAT_TEXT_SIZE] = 0;
    return true;
}

// ---- explosion record ------------------------------------------------------------------------------

int encodeExplosionRecord(const ExplosionRecord& r, uint8_t* out) {
    begin(out, EXPLOSION_RECORD_SIZE, RECORD_EXPLOSION, EXPLOSION_RECORD_END_AT);
    // attacker, victim and kind are one signed byte each; bytes 5 to 7 stay zero, and the floats
    // start at 8.
    out[2] = (uint8_t)r.attacker;
    out[3] = (uint8_t)r.victim;
    out[4] = (uint8_t)r.kind;
    putFloat(out + 8, r.spiritX);
    putFloat(out + 12, r.spiritY);
    putFloat(out + 16, r.spiritSize);
    putFloat(out + 20, r.beamCharge);
    putFloat(out + 24, r.beamX);
    return EXPLOSION_RECORD_SIZE;
}

bool decodeExplosionRecord(const uint8_t* data, size_t length, size_t offset, ExplosionRecord& out) {
    uint8_t rec[EXPLOSION_RECORD_SIZE];
    if (!framed(data, length, offset, RECORD_EXPLOSION, EXPLOSION_RECORD_SIZE, EXPLOSION_RECORD_END_AT,
                rec))
        return false;
    ExplosionRecord r;
    bool finite = true;
    r.attacker = (int8_t)rec[2];
    r.victim = (int8_t)rec[3];
    r.kind = (int8_t)rec[4];
    r.spiritX = readFloat(rec + 8, finite);
    r.spiritY = readFloat(rec + 12, finite);
    r.spiritSize = readFloat(rec + 16, finite);
    r.beamCharge = readFloat(rec + 20, finite);
    r.beamX = readFloat(rec + 24, finite);
    if (!finite) return false;
    out = r;
    return true;
}

// ---- connect record and ping -----------------------------------------------------------------------

int encodeConnectRecord(const ConnectRecord& r, uint8_t* out) {
    // The connect record is built without begin: 'c' in byte 0, no mark or type byte, zero
    // padding, and RECORD_END at CONNECT_RECORD_END_AT.
    std::memset(out, 0, CONNECT_RECORD_SIZE);
    out[0] = 'c';
    putInt32(out + 4, r.level);
    putInt32(out + 8, r.fragLimit);
    putInt32(out + 12, r.build);
    // At most CONNECT_NAME_SIZE - 1 bytes of the name are copied, stopping at its terminator, so
    // the zeroed rest of the field always ends the name.
    size_t n = strnlen(r.name, CONNECT_NAME_SIZE - 1);
    std::memcpy(out + 16, r.name, n);
    putFloat(out + 56, r.colour[0]);
    putFloat(out + 60, r.colour[1]);
    putFloat(out + 64, r.colour[2]);
    out[CONNECT_RECORD_END_AT] = RECORD_END;
    return CONNECT_RECORD_SIZE;
}

bool decodeConnectRecord(const uint8_t* data, size_t length, ConnectRecord& out) {
    uint8_t rec[CONNECT_RECORD_SIZE];
    // The record is read only from the start of the datagram; a short datagram is zero-padded, so
    // it passes only if its 'c' and end marker are both in place.
    readPadded(data, length, 0, rec, sizeof rec);
    if (rec[0] != 'c' || rec[CONNECT_RECORD_END_AT] != RECORD_END) return false;
    ConnectRecord r;
    bool finite = true;
    r.level = getInt32(rec + 4);
    r.fragLimit = getInt32(rec + 8);
    r.build = getInt32(rec + 12);
    std::memcpy(r.name, rec + 16, CONNECT_NAME_SIZE);
    // The name is terminated even when the sender filled the whole field.
    r.name[CONNECT_NAME_SIZE - 1] = 0;
    r.colour[0] = readFloat(rec + 56, finite);
    r.colour[1] = readFloat(rec + 60, finite);
    r.colour[2] = readFloat(rec + 64, finite);
    if (!finite) return false;
    out = r;
    return true;
}

bool isPing(const uint8_t* data, size_t length) {
    // A ping is any datagram whose first two bytes are "PI", whatever follows; null data or fewer
    // than two bytes is no ping.
    return data && length >= 2 && data[0] == 'P' && data[1] == 'I';
}
