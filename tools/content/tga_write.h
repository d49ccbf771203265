// Writing the game's picture format: run-length encoded true-colour TGA,
// 32 bits per pixel with alpha, rows stored bottom row first (the first row
// in the file becomes texture row 0, t = 0).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Encodes `rgba` (width x height x 4 bytes, row 0 = bottom row) as an RLE TGA.
std::vector<uint8_t> encodeTga(const uint8_t* rgba, int width, int height);

// Encodes and writes the file, creating the missing parent folders.
// Returns false (after a message on stderr) when the file cannot be written.
bool writeTga(const std::string& path, const uint8_t* rgba, int width, int height);

// Writes raw bytes to a file, creating the missing parent folders.
bool writeFileBytes(const std::string& path, const void* data, size_t size);
