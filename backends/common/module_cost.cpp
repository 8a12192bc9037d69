/*
 * Estimates a song's pattern memory from its raw header bytes, without building anything. The
 * format found first decides which header fields are read; each branch then fills in channels and
 * pattern cells, and the limits are applied together at the end. File offsets are summed in 64
 * bits and checked against the size, so a truncated or lying header yields zeros or default rows,
 * not a read outside the data.
 */
#include "pc/byte_order.h"
#include "backends/common/module_cost.h"

#include <algorithm>
#include <cstring>

namespace soundkit {

namespace {

// A field that does not fit wholly inside the file reads as 0.
uint32_t Get16(const uint8_t* data, size_t size, uint64_t at) { return at + 2 <= size ? GetLe16(data + at) : 0; }
uint64_t Get32(const uint8_t* data, size_t size, uint64_t at) { return at + 4 <= size ? GetLe32(data + at) : 0; }
bool Has(const uint8_t* data, size_t size, size_t at, const char* text) {
  size_t n = std::strlen(text);
  return at + n <= size && std::memcmp(data + at, text, n) == 0;
}

// The loader's patterns have 1 to 1024 rows; a row count it cannot read
// gives its default of 64.
uint64_t Rows(uint32_t rows) { return rows == 0 ? 64 : std::min<uint32_t>(rows, 1024); }

// A MOD's channels from the tag at offset 1080 (0: no tag the kit knows).
uint32_t ModChannels(const uint8_t* data, size_t size) {
  // The four tag bytes end at 1084; a shorter file has no tag to compare.
  if (size < 1084) return 0;
  const char* tag = reinterpret_cast<const char*>(data + 1080);
  for (const char* four : {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "EXO4", "FEST"})
    if (std::memcmp(tag, four, 4) == 0) return 4;
  for (const char* eight : {"FLT8", "EXO8", "CD81", "OKTA", "OCTA"})
    if (std::memcmp(tag, eight, 4) == 0) return 8;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) return static_cast<uint32_t>(tag[0] - '0');
  // Two digits give the count: "16CH" is 1 * 10 + 6 = 16 channels.
  if (digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && tag[3] == 'H')
    return static_cast<uint32_t>((tag[0] - '0') * 10 + (tag[1] - '0'));
  if (std::memcmp(tag, "TDZ", 3) == 0 && tag[3] >= '1' && tag[3] <= '9') return static_cast<uint32_t>(tag[3] - '0');
  return 0;
}

}  // namespace

ModuleFormat DetectModuleFormat(const uint8_t* data, size_t size) {
  if (Has(data, size, 0, "Extended Module: ")) return ModuleFormat::kXm;
  if (Has(data, size, 44, "SCRM")) return ModuleFormat::kS3m;
  if (Has(data, size, 0, "IMPM")) return ModuleFormat::kIt;
  // Tested last, so a file with one of the signatures above is never taken for a MOD.
  if (ModChannels(data, size) != 0) return ModuleFormat::kMod;
  return ModuleFormat::kUnknown;
}

uint16_t CheckModuleCost(const uint8_t* data, size_t size, ModuleCost& cost) {
  cost = ModuleCost{};
  cost.format = DetectModuleFormat(data, size);
  switch (cost.format) {
    case ModuleFormat::kUnknown: return size == 0 ? 3 : 0;
    case ModuleFormat::kMod: {
      // 64 rows a pattern; the patterns are those the 128 orders name.
      cost.channels = ModChannels(data, size);
      uint32_t patterns = 0;
      // Orders count patterns from 0, so a highest order of 5 means 6 patterns; with 4 channels
      // that makes 6 * 64 * 4 = 1536 cells. The tag check has already proved that the file reaches
      // past these 128 bytes.
      for (size_t i = 0; i < 128; i++) patterns = std::max<uint32_t>(patterns, data[952 + i] + 1u);
      cost.patternCells = uint64_t{patterns} * 64 * cost.channels;
      break;
    }
    case ModuleFormat::kXm: {
      // Each pattern's header gives its rows; a header past the end of the
      // file counts as a pattern of 64 rows.
      cost.channels = Get16(data, size, 68);
      uint32_t patterns = Get16(data, size, 70);
      // The header length counts from offset 60: a length of 276 puts the first pattern at 336.
      uint64_t at = 60 + Get32(data, size, 60);
      // Stops as soon as the limit is passed, since the answer can no longer change.
      for (uint32_t p = 0; p < patterns && cost.patternCells <= kMaxModulePatternCells; p++) {
        uint64_t headerLength = Get32(data, size, at);
        // The fields read below end at byte 9 of the header. The minimum length also makes every
        // pass move forward.
        if (at + 9 > size || headerLength < 9) {
          cost.patternCells += uint64_t{patterns - p} * 64 * cost.channels;
          break;
        }
        cost.patternCells += Rows(Get16(data, size, at + 5)) * cost.channels;
        at += headerLength + Get16(data, size, at + 7);
      }
      break;
    }
    case ModuleFormat::kS3m:
      // 64 rows of up to 32 channels a pattern.
      cost.channels = 32;
      cost.patternCells = uint64_t{Get16(data, size, 0x24)} * 64 * 32;
      break;
    case ModuleFormat::kIt: {
      // Up to 64 channels; each pattern's own header gives its rows.
      cost.channels = 64;
      uint32_t orders = Get16(data, size, 0x20), instruments = Get16(data, size, 0x22);
      uint32_t samples = Get16(data, size, 0x24), patterns = Get16(data, size, 0x26);
      // The pattern offsets follow one byte an order and four bytes an instrument and a sample: 10
      // orders, 2 instruments and 3 samples give 192 + 10 + 8 + 12 = 222.
      uint64_t table = 0xC0 + uint64_t{orders} + 4ull * instruments + 4ull * samples;
      for (uint32_t p = 0; p < patterns && cost.patternCells <= kMaxModulePatternCells; p++) {
        uint64_t offset = Get32(data, size, table + 4ull * p);
        uint32_t rows = offset != 0 && offset + 4 <= size ? Get16(data, size, offset + 2) : 64;
        cost.patternCells += Rows(rows) * 64;
      }
      break;
    }
  }
  // S3M and IT carry fixed maximums here, not the header's claim; IT's 64 would otherwise always
  // be refused.
  if (cost.format != ModuleFormat::kIt && cost.format != ModuleFormat::kS3m &&
      (cost.channels == 0 || cost.channels > 32))
    return 1;
  if (cost.patternCells > kMaxModulePatternCells) return 4;
  return 0;
}

}  // namespace soundkit
