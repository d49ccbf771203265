// The replay file format: the bytes of a file, apart from what they mean
// to the match (replay/replay.cpp captures the match and plays it back).
//
// File layout, all numbers little-endian:
//   0   "TOVREPLY"
//   8   u16 format version (2; 1 is still read)
//   10  u16 header body size (HEADER_BODY)
//   12  header body (writeHeader / readHeader)
//   ..  u32 CRC-32 of everything before it
//   ..  frame stream: opcodes (below), ending with OP_END
//   -16 trailer: u32 frame count, u64 final state checksum,
//       u32 CRC-32 of the stream and the trailer's first 12 bytes
//
// Frame stream opcodes. Frame times are whole units of 1/8192 s; each frame
// op gives the change from the previous frame's time:
//   0x00-0x3F  two frames, changes d1 (bits 5-3) and d2 (bits 2-0), zigzag, -4..3
//   0x40-0x7F  one frame, change in bits 5-0, zigzag, -32..31
//   0x80-0xBF  1 to 64 frames with the same time as the previous one
//   0xC0-0xDF  toggles input field 0..31 between 0 and 1 (byte fields only)
//   0xE0       sets an input field: field index byte, then the value (byte
//              fields: one byte; whole numbers: zigzag varint; floats: 4 bytes)
//   0xE1       one frame, its time as an unsigned varint (any change too big
//              for the ops above, and the first frame)
//   0xFF       end of the frames
// Field changes always come before the frame they belong to, so a pair or
// a run never has a change in between.
#pragma once
#include <cstddef>
#include <cstdint>

#include "replay/replay.h"

namespace replayFormat {

extern const char kMagic[8];
enum {
    PREAMBLE = 12,         // magic, version, body size
    HEADER_BODY = 212,
    HEADER_TOTAL = PREAMBLE + HEADER_BODY + 4,
    TRAILER = 16,
    OP_TOGGLE = 0xC0,
    OP_SET = 0xE0,
    OP_ABSOLUTE = 0xE1,
    OP_END = 0xFF,
    MAX_UNITS = 0x7FFFFFFF,
};

// ---- little-endian helpers ----
void put16(uint8_t* p, uint16_t v);
void put32(uint8_t* p, uint32_t v);
void put64(uint8_t* p, uint64_t v);
uint16_t get16(const uint8_t* p);
uint32_t get32(const uint8_t* p);
uint64_t get64(const uint8_t* p);
float getF32(const uint8_t* p);
uint32_t f32Bits(float f);
// Writes a one-line reason into why (when given).
void say(char* why, size_t size, const char* fmt, ...);

// ---- the header ----
// Writes the preamble, the header body and its CRC (HEADER_TOTAL bytes).
void writeHeader(uint8_t* out, const ReplayHeader& h);
// Reads and checks them: magic, a known version, the CRC, this build, values
// that can be. False with a reason in why.
bool readHeader(const uint8_t* in, size_t size, ReplayHeader* h, char* why, size_t whySize);

}  // namespace replayFormat
