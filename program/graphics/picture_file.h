// The background picture file quillmar.dt1: a 768-byte palette and the
// 640 x 480 screen, every byte XORed with the low byte of a 32-bit counter
// that starts at kPictureScrambleStart and grows by one per byte. The format
// alone, shared by the reader and the issue builder.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kPictureScrambleStart = 0x1F3C5A97u;
constexpr uint32_t kPicturePaletteBytes = 768;
constexpr uint32_t kPictureScreenBytes = 640u * 480u;
constexpr uint32_t kPictureFileBytes = kPicturePaletteBytes + kPictureScreenBytes;  // 307,968
// The screen as the video window takes it: four banks of 64 KB, then the rest.
constexpr uint32_t kPictureBankBytes = 65536;
constexpr uint32_t kPictureLastBankBytes = kPictureScreenBytes - 4 * kPictureBankBytes;  // 45,056

// XORs count bytes with the counter's low byte, advancing it once per byte.
// Scrambling and unscrambling are the same operation.
void ScramblePictureBytes(uint32_t& counter, uint8_t* bytes, size_t count);
