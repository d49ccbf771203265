// Writing the game's picture format: run-length encoded true-colour TGA,
// 32 bits per pixel with alpha, rows stored bottom row first (the first row
// in the file becomes texture row 0, t = 0).
//
// Every file written through here gets a byte sum that no file written before
// it (in this run, or registered with registerTakenSum) has: the game keys its
// texture slots on byte sums, so two pictures with one sum would share a slot.
// A file whose sum is taken is changed invisibly until its sum is free: a
// picture in the lowest bit of one pixel's blue, a sample in the lowest bit of
// one sample, a mesh in the unused tail of its skin name, a text file by a
// trailing line feed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// How a non-picture file may be changed to free its byte sum.
enum class SumNudge { None, Text, Wave16, Md2 };

// Encodes `rgba` (width x height x 4 bytes, row 0 = bottom row) as an RLE TGA.
std::vector<uint8_t> encodeTga(const uint8_t* rgba, int width, int height);

// As encodeTga, changed invisibly until its byte sum is free; empty when no
// change frees it. The sum is not taken until the bytes are written.
std::vector<uint8_t> encodeTgaFreeSum(const uint8_t* rgba, int width, int height);

// Encodes and writes the file, creating the missing parent folders.
// Returns false (after a message on stderr) when the file cannot be written.
bool writeTga(const std::string& path, const uint8_t* rgba, int width, int height);

// Writes raw bytes to a file, creating the missing parent folders. With
// SumNudge::None a taken sum is refused with a message (nothing is written).
bool writeFileBytes(const std::string& path, const void* data, size_t size, SumNudge nudge = SumNudge::None);

// Writes the bytes unchanged (their sum is taken from then on).
bool writeBytesAsTheyAre(const std::string& path, const std::vector<uint8_t>& bytes);

// The byte sum the game computes (every byte added as 0..255 into 32 bits).
uint32_t byteSum(const uint8_t* data, size_t size);
// Marks a sum as taken by a file written elsewhere (one already in the data folder).
void registerTakenSum(uint32_t sum);
bool sumTaken(uint32_t sum);
// True once any write has failed in this run.
bool anyWriteFailed();
