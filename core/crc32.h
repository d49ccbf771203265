// CRC-32 with the common 0xEDB88320 polynomial (zip, PNG): the replay files'
// checks and the network score record's.
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint32_t* const crc32Table;

// One more byte into a running CRC (start at 0xFFFFFFFF, end with ^ 0xFFFFFFFF).
inline uint32_t crc32Byte(uint32_t crc, uint8_t b) { return crc32Table[(crc ^ b) & 0xFF] ^ (crc >> 8); }

// The CRC-32 of n bytes.
uint32_t crc32Of(const uint8_t* p, size_t n);
