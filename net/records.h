// The game's datagrams, byte by byte: the connect record of the handshake and
// the in-game records that keep the two simulations together.
//
// Every in-game record starts with RECORD_MARK (0x42) and its type byte and
// carries RECORD_END (5) at a fixed offset; numbers are little-endian, floats
// 32-bit IEEE. Records are written and read field by field (never by copying
// a struct), so the layout below is the wire format on every machine.
//
// Decoders trust nothing: they read only the bytes that arrived (anything past
// the end of a datagram reads as zero), refuse a record whose markers are
// wrong or that carries a non-finite float, and end every text inside its
// buffer. What the values mean to the game (ranges, indices) is checked where
// they are applied (net/sync.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

// ---- sizes and markers (the wire format) -------------------------------------------
enum {
    RECORD_MARK = 0x42,
    RECORD_END = 5,
    KEY_RECORD_SIZE = 5,
    UPDATE_RECORD_SIZE = 112,      // UPD_SIZE of the start-up check
    PAINT_RECORD_SIZE = 24,        // MOL_SIZE of the start-up check
    CHAT_RECORD_SIZE = 83,
    EXPLOSION_RECORD_SIZE = 32,    // EXP_SIZE of the start-up check
    CONNECT_RECORD_SIZE = 70,
    LARGEST_RECORD_SIZE = UPDATE_RECORD_SIZE,
    CHAT_TEXT_SIZE = 80,           // characters of a line that travel
    CONNECT_NAME_SIZE = 40,        // 39 characters and the terminator
};

// Type bytes (offset 1) and end-marker offsets of the in-game records.
enum RecordType : uint8_t {
    RECORD_KEY = 1, RECORD_UPDATE = 2, RECORD_PAINT = 3, RECORD_CHAT = 4, RECORD_EXPLOSION = 6
};
enum {
    KEY_RECORD_END_AT = 4, UPDATE_RECORD_END_AT = 111, PAINT_RECORD_END_AT = 20,
    CHAT_RECORD_END_AT = 82, EXPLOSION_RECORD_END_AT = 28, CONNECT_RECORD_END_AT = 68
};

// Held-key bits of the key and update records.
enum {
    HELD_UP = 0x02, HELD_DOWN = 0x04, HELD_LEFT = 0x08, HELD_RIGHT = 0x10,
    HELD_ATTACK1 = 0x20, HELD_ATTACK2 = 0x40, HELD_KI = 0x80
};

// Explosion kinds.
enum {
    EXPLOSION_SPIRIT_FIGHTER = 1, EXPLOSION_SPIRIT_GROUND = 2,
    EXPLOSION_BEAM_FIGHTER = 3, EXPLOSION_BEAM_GROUND = 4
};

// ---- the records as the game sees them -----------------------------------------------
struct KeyRecord {
    uint8_t keys;
    int8_t pingToken;
};

struct UpdateRecord {
    uint8_t keys;
    uint8_t characterIndex;
    uint8_t boosted, knockedDown, vanished, transformed, spiritLaunched;
    uint8_t typing;        // the sender is typing a chat line
    uint8_t chosen;        // the sender's fighter has its character
    uint8_t grabActive;
    int32_t kills;         // the receiver's fighter's kills, as the sender counts them
    int32_t recovery, state, slowRequest;
    float slowFactor, health, x, y, velX, velY, knockVX, knockVY, ki, power, deadTime;
    float beamCharge, auraBlast, beamX, spiritX, spiritY, spiritSize;
    float spiritHoldTime, beamHoldTime;
    int8_t lagTicks, pingToken, lastHitBy;
};

// Byte 2 of a paint record, zero in the first records: how the receiver reads
// the alpha byte. A first-record host sends 0, and the receiver then guesses
// (a reddish paint only stains, see applyRemotePaint); a host of this build
// says what it painted, and between two games of this build (keyed, so the
// byte is the host's) the receiver takes it as said.
enum {
    PAINT_ALPHA_GUESSED = 0,  // the first records: the reddish rule
    PAINT_ALPHA_EXACT = 1,    // the alpha byte as it stands (255: solid, whatever the colour)
    PAINT_ALPHA_KEPT = 2      // the paint keeps the alpha (a stain)
};

struct PaintRecord {
    float x, y, radius;
    uint8_t red, green, blue, alpha;
    uint8_t alphaRule;  // PAINT_ALPHA_*
};

struct ChatRecord {
    char text[CHAT_TEXT_SIZE + 1];  // always terminated
};

struct ExplosionRecord {
    int8_t attacker, victim, kind;
    float spiritX, spiritY, spiritSize, beamCharge, beamX;
};

struct ConnectRecord {
    int32_t level;         // host: checksum of its level; joining side: its level index
    int32_t fragLimit;
    int32_t build;
    char name[CONNECT_NAME_SIZE];  // always terminated
    float colour[3];
};

// ---- encoders: write the whole record into out (zeroed first), return its size ----
int encodeKeyRecord(const KeyRecord& r, uint8_t* out);
int encodeUpdateRecord(const UpdateRecord& r, uint8_t* out);
int encodePaintRecord(const PaintRecord& r, uint8_t* out);
// The first CHAT_TEXT_SIZE characters of the line travel.
int encodeChatRecord(const char* line, uint8_t* out);
int encodeExplosionRecord(const ExplosionRecord& r, uint8_t* out);
int encodeConnectRecord(const ConnectRecord& r, uint8_t* out);

// ---- decoders ----------------------------------------------------------------------------
// Each reads the record that starts at `offset` of a datagram of `length`
// bytes (bytes past the end read as zero). True when the mark, the type and
// the end marker are in place and every float is finite; `out` is then filled.
bool decodeKeyRecord(const uint8_t* data, size_t length, size_t offset, KeyRecord& out);
bool decodeUpdateRecord(const uint8_t* data, size_t length, size_t offset, UpdateRecord& out);
bool decodePaintRecord(const uint8_t* data, size_t length, size_t offset, PaintRecord& out);
bool decodeChatRecord(const uint8_t* data, size_t length, size_t offset, ChatRecord& out);
bool decodeExplosionRecord(const uint8_t* data, size_t length, size_t offset, ExplosionRecord& out);
// A connect record is the start of a datagram: "c" at 0 and the end marker at
// 68 (bytes past 70 are ignored). The build number is the caller's to compare.
bool decodeConnectRecord(const uint8_t* data, size_t length, ConnectRecord& out);

// True when the datagram begins with the ping "PI".
bool isPing(const uint8_t* data, size_t length);

// ---- little-endian fields (shared with the records other modules add) ---------------------
void putInt32(uint8_t* at, int32_t v);
void putFloat(uint8_t* at, float v);
int32_t getInt32(const uint8_t* at);
float getFloat(const uint8_t* at);
// Copies the record of `size` bytes starting at `offset` into `out`, with the
// bytes past the end of the datagram zero. `out` must hold `size` bytes.
void readPadded(const uint8_t* data, size_t length, size_t offset, uint8_t* out, size_t size);
