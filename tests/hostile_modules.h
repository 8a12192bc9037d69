// Modules whose headers claim far more than their files hold, as a hostile
// file would: the patterns a loader would build from them.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace hostile {

inline void Put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(std::vector<unsigned char>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An XM of no instruments and one order whose header claims channels and
// patterns; the first `written` patterns (all by default) have headers of
// `rows` rows and no data.
inline std::vector<unsigned char> Xm(uint32_t channels, uint32_t patterns, uint32_t rows, uint32_t written = ~0u) {
  std::vector<unsigned char> out(60, 0);
  std::memcpy(out.data(), "Extended Module: hostile", 24);
  out[37] = 0x1A;
  std::memcpy(&out[38], "FastTracker v2.00   ", 20);
  out[58] = 0x04;
  out[59] = 0x01;
  Put32(out, 276);  // header size
  Put16(out, 1);    // song length
  Put16(out, 0);    // restart
  Put16(out, channels);
  Put16(out, patterns);
  Put16(out, 0);  // instruments
  Put16(out, 1);  // linear frequencies
  Put16(out, 6);
  Put16(out, 125);
  out.resize(out.size() + 256, 0);  // orders: pattern 0
  for (uint32_t p = 0; p < patterns && p < written; p++) {
    Put32(out, 9);
    out.push_back(0);
    Put16(out, rows);
    Put16(out, 0);
  }
  return out;
}

// An S3M header that claims `patterns` empty patterns.
inline std::vector<unsigned char> S3m(uint32_t patterns) {
  std::vector<unsigned char> out(0x60, 0);
  std::memcpy(out.data(), "hostile", 7);
  out[0x1C] = 0x1A;
  out[0x1D] = 16;
  out[0x20] = 1;  // one order
  out[0x24] = static_cast<unsigned char>(patterns);
  out[0x25] = static_cast<unsigned char>(patterns >> 8);
  out[0x28] = 0x20;
  out[0x2A] = 2;
  std::memcpy(&out[44], "SCRM", 4);
  out[0x30] = 64;
  out[0x31] = 6;
  out[0x32] = 125;
  out[0x33] = 0xB0;
  for (int c = 0; c < 32; c++) out[0x40 + c] = c < 4 ? static_cast<unsigned char>(c) : 255;
  out.push_back(0);                           // the order
  out.resize(out.size() + 2u * patterns, 0);  // the patterns' places: empty
  return out;
}

// An IT header that claims `patterns` empty patterns (offset 0).
inline std::vector<unsigned char> It(uint32_t patterns) {
  std::vector<unsigned char> out(0xC0, 0);
  std::memcpy(out.data(), "IMPMhostile", 11);
  out[0x20] = 1;  // one order
  out[0x26] = static_cast<unsigned char>(patterns);
  out[0x27] = static_cast<unsigned char>(patterns >> 8);
  out[0x28] = 0x14;
  out[0x2A] = 0x14;
  out[0x30] = 128;
  out[0x32] = 6;
  out[0x33] = 125;
  for (int c = 0; c < 64; c++) out[0x40 + c] = 32;
  for (int c = 0; c < 64; c++) out[0x80 + c] = 64;
  out.push_back(0);  // the order
  out.resize(out.size() + 4u * patterns, 0);
  return out;
}

}  // namespace hostile
