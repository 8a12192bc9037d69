// Small modules in each layout the player reads, made here: every one holds
// one looping square-wave sample and a pattern whose first row starts a note
// on its first channel, so a kit that plays it is heard at once.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace layouts {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<unsigned char>(v);
  out[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(Bytes& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}
inline void Put16Be(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<unsigned char>(v >> 8);
  out[at + 1] = static_cast<unsigned char>(v);
}
inline void Text(Bytes& out, size_t at, const char* text) { std::memcpy(&out[at], text, std::strlen(text)); }
inline size_t Grow(Bytes& out, size_t n) {
  size_t at = out.size();
  out.resize(at + n, 0);
  return at;
}

// The square wave: `frames` 8-bit frames, signed (or unsigned: +128).
inline Bytes Square(size_t frames, bool isUnsigned = false) {
  Bytes wave;
  for (size_t i = 0; i < frames; i++)
    wave.push_back(static_cast<unsigned char>((i % 32 < 16 ? 100 : -100) + (isUnsigned ? 128 : 0)));
  return wave;
}

// ProTracker's layout: 31 instruments and a tag at 1080 (`tag` null: the
// older 15-instrument layout with no tag); `channels` 4 bytes a cell.
inline Bytes Mod(const char* tag, int channels) {
  const int instruments = tag ? 31 : 15;
  Bytes m(20 + 30 * instruments + 2 + 128 + (tag ? 4 : 0), 0);
  Text(m, 0, "layout");
  Text(m, 20, "square");
  Put16Be(m, 20 + 22, 32);  // 32 words
  m[20 + 25] = 64;          // volume
  Put16Be(m, 20 + 28, 32);  // loop of 32 words from 0
  for (int i = 1; i < instruments; i++) Put16Be(m, 20 + 30 * i + 28, 1);
  const size_t orders = 20 + 30 * instruments;
  m[orders] = 1;                    // one position
  m[orders + 1] = tag ? 127 : 120;  // the restart byte as the trackers wrote it
  if (tag) std::memcpy(&m[orders + 2 + 128], tag, 4);
  size_t cell = Grow(m, 64u * static_cast<size_t>(channels) * 4u);
  m[cell + 1] = 214;   // period of C-3
  m[cell + 2] = 0x10;  // instrument 1
  Bytes wave = Square(64);
  m.insert(m.end(), wave.begin(), wave.end());
  return m;
}

// FastTracker 2: one instrument of one 16-bit sample, one pattern; the
// `patterns` - 1 patterns after it (none by default) are empty, of `rows`
// rows each.
inline Bytes Xm(int channels = 4, int patterns = 1, int rows = 64) {
  Bytes m(60 + 276, 0);
  Text(m, 0, "Extended Module: layout");
  m[37] = 0x1A;
  Text(m, 38, "FastTracker v2.00   ");
  Put16(m, 58, 0x0104);
  Put32(m, 60, 276);
  Put16(m, 64, 1);  // orders
  Put16(m, 68, static_cast<uint32_t>(channels));
  Put16(m, 70, static_cast<uint32_t>(patterns));
  Put16(m, 72, 1);  // instruments
  Put16(m, 74, 1);  // linear frequencies
  Put16(m, 76, 6);
  Put16(m, 78, 125);
  // The pattern, packed: a note and instrument on channel 1, the rest empty.
  Bytes cells{0x83, 49, 1};  // C-4, instrument 1
  for (int c = 1; c < channels; c++) cells.push_back(0x80);
  for (int row = 1; row < 64; row++)
    for (int c = 0; c < channels; c++) cells.push_back(0x80);
  size_t at = Grow(m, 9);
  Put32(m, at, 9);
  Put16(m, at + 5, 64);
  Put16(m, at + 7, static_cast<uint32_t>(cells.size()));
  m.insert(m.end(), cells.begin(), cells.end());
  for (int p = 1; p < patterns; p++) {
    at = Grow(m, 9);
    Put32(m, at, 9);
    Put16(m, at + 5, static_cast<uint32_t>(rows));
  }
  at = Grow(m, 263);
  Put32(m, at, 263);
  Text(m, at + 4, "square");
  Put16(m, at + 27, 1);   // samples
  Put32(m, at + 29, 40);  // sample header size
  at = Grow(m, 40);
  Put32(m, at, 128);      // bytes
  Put32(m, at + 8, 128);  // loop length
  m[at + 12] = 64;
  m[at + 14] = 0x11;  // forward loop, 16-bit
  m[at + 15] = 128;
  Text(m, at + 18, "square");
  // Delta-coded 16-bit frames.
  int16_t last = 0;
  for (int i = 0; i < 64; i++) {
    int16_t v = i % 32 < 16 ? 20000 : -20000;
    int16_t delta = static_cast<int16_t>(v - last);
    last = v;
    m.push_back(static_cast<unsigned char>(delta));
    m.push_back(static_cast<unsigned char>(static_cast<uint16_t>(delta) >> 8));
  }
  return m;
}

// Scream Tracker 3: one sample, one pattern, unsigned samples.
inline Bytes S3m() {
  Bytes m(0x60, 0);
  Text(m, 0, "layout");
  m[0x1C] = 0x1A;
  m[0x1D] = 16;
  Put16(m, 0x20, 2);  // orders (one and the end mark)
  Put16(m, 0x22, 1);  // instruments
  Put16(m, 0x24, 1);  // patterns
  Put16(m, 0x28, 0x1320);
  Put16(m, 0x2A, 2);
  Text(m, 0x2C, "SCRM");
  m[0x30] = 64;
  m[0x31] = 6;
  m[0x32] = 125;
  m[0x33] = 0xB0;
  for (int c = 0; c < 32; c++) m[0x40 + c] = c < 4 ? static_cast<unsigned char>(c) : 255;
  m.push_back(0);
  m.push_back(255);
  size_t pointers = Grow(m, 4);  // the instrument's and the pattern's paragraphs
  Grow(m, (16 - m.size() % 16) % 16);
  size_t instrument = Grow(m, 0x50);
  Put16(m, pointers, static_cast<uint32_t>(instrument / 16));
  m[instrument] = 1;
  Put32(m, instrument + 0x10, 64);  // length
  Put32(m, instrument + 0x18, 64);  // loop end
  m[instrument + 0x1C] = 64;
  m[instrument + 0x1F] = 1;  // looped
  Put32(m, instrument + 0x20, 8363);
  Text(m, instrument + 0x30, "square");
  Text(m, instrument + 0x4C, "SCRS");
  Grow(m, (16 - m.size() % 16) % 16);
  size_t pattern = m.size();
  Put16(m, pointers + 2, static_cast<uint32_t>(pattern / 16));
  Bytes rows{0x20, 0x40, 1, 0};  // channel 1: C-4, instrument 1; end of row
  for (int row = 1; row < 64; row++) rows.push_back(0);
  Grow(m, 2);
  Put16(m, pattern, static_cast<uint32_t>(rows.size() + 2));
  m.insert(m.end(), rows.begin(), rows.end());
  Grow(m, (16 - m.size() % 16) % 16);
  size_t data = m.size();
  m[instrument + 0x0D] = static_cast<unsigned char>(data >> 20);
  Put16(m, instrument + 0x0E, static_cast<uint32_t>((data / 16) & 0xFFFF));
  Bytes wave = Square(64, true);
  m.insert(m.end(), wave.begin(), wave.end());
  return m;
}

// Impulse Tracker, sample mode: one sample, one pattern of `rows` rows that
// the `patterns` entries of the pattern table all name, its note on
// `channel` (1 to 64).
inline Bytes It(int patterns = 1, int rows = 64, int channel = 1) {
  Bytes m(0xC0, 0);
  Text(m, 0, "IMPMlayout");
  Put16(m, 0x20, 2);  // orders (one and the end mark)
  Put16(m, 0x24, 1);  // samples
  Put16(m, 0x26, static_cast<uint32_t>(patterns));
  Put16(m, 0x28, 0x0214);
  Put16(m, 0x2A, 0x0214);
  Put16(m, 0x2C, 1);  // stereo, sample mode
  m[0x30] = 128;
  m[0x31] = 48;
  m[0x32] = 6;
  m[0x33] = 125;
  m[0x34] = 128;
  for (int c = 0; c < 64; c++) m[0x40 + c] = 32;
  for (int c = 0; c < 64; c++) m[0x80 + c] = 64;
  m.push_back(0);
  m.push_back(255);
  size_t pointers = Grow(m, 4 + 4 * static_cast<size_t>(patterns));
  size_t sample = Grow(m, 0x50);
  Put32(m, pointers, static_cast<uint32_t>(sample));
  Text(m, sample, "IMPS");
  m[sample + 0x11] = 64;
  m[sample + 0x12] = 0x11;  // present, looped
  m[sample + 0x13] = 64;
  Text(m, sample + 0x14, "square");
  m[sample + 0x2E] = 1;  // signed
  m[sample + 0x2F] = 32;
  Put32(m, sample + 0x30, 64);
  Put32(m, sample + 0x38, 64);
  Put32(m, sample + 0x3C, 8363);
  size_t pattern = Grow(m, 8);
  for (int p = 0; p < patterns; p++)
    Put32(m, pointers + 4 + 4 * static_cast<size_t>(p), static_cast<uint32_t>(pattern));
  // The channel, a mask of note and instrument: C-5, sample 1; end of row.
  Bytes cells{static_cast<unsigned char>(0x80 + channel), 0x03, 60, 1, 0};
  for (int row = 1; row < rows; row++) cells.push_back(0);
  Put16(m, pattern, static_cast<uint32_t>(cells.size()));
  Put16(m, pattern + 2, static_cast<uint32_t>(rows));
  m.insert(m.end(), cells.begin(), cells.end());
  Put32(m, sample + 0x48, static_cast<uint32_t>(m.size()));
  Bytes wave = Square(64);
  m.insert(m.end(), wave.begin(), wave.end());
  return m;
}

// OpenMPT's IT (MPTM), which has room for 4000 patterns: an IT of its
// version whose last four bytes point at its mark.
inline Bytes Mptm(int patterns, int rows = 64, int channel = 1) {
  Bytes m = It(patterns, rows, channel);
  Put16(m, 0x28, 0x0889);
  const size_t mark = m.size();
  Text(m, Grow(m, 7), "228");
  Put32(m, m.size() - 4, static_cast<uint32_t>(mark));
  return m;
}

// MultiTracker: one sample, one track played on the first of 4 channels, in
// each of `patterns` patterns (1 to 256) of 32 channels.
inline Bytes Mtm(int patterns = 1) {
  Bytes m(66, 0);
  Text(m, 0, "MTM");
  m[3] = 0x10;
  Text(m, 4, "layout");
  Put16(m, 24, 1);  // tracks
  m[26] = static_cast<unsigned char>(patterns - 1);
  m[27] = static_cast<unsigned char>(std::min(patterns, 128) - 1);
  m[30] = 1;   // samples
  m[32] = 64;  // rows a track
  m[33] = 4;   // channels
  for (int c = 0; c < 32; c++) m[34 + c] = c % 2 ? 12 : 3;
  size_t sample = Grow(m, 37);
  Text(m, sample, "square");
  Put32(m, sample + 22, 64);
  Put32(m, sample + 30, 64);  // loop end
  m[sample + 35] = 64;
  size_t orders = Grow(m, 128);
  for (int i = 0; i < std::min(patterns, 128); i++) m[orders + static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  size_t track = Grow(m, 192);
  m[track] = static_cast<unsigned char>(25 << 2);  // a note, instrument 1
  m[track + 1] = 1 << 4;
  for (int p = 0; p < patterns; p++) Put16(m, Grow(m, 64), 1);  // channel 1 plays track 1
  Bytes wave = Square(64, true);
  m.insert(m.end(), wave.begin(), wave.end());
  return m;
}

// Composer 669: one sample, `patterns` patterns (1 to 128) of 8 channels.
inline Bytes Composer669(int patterns = 1) {
  Bytes m(0x1F1, 0);
  m[0] = 'i';
  m[1] = 'f';
  Text(m, 2, "layout");
  m[0x6E] = 1;  // samples
  m[0x6F] = static_cast<unsigned char>(patterns);
  m[0x70] = 0;  // loop order
  std::memset(&m[0x71], 0xFF, 128);
  for (int i = 0; i < patterns; i++) m[0x71 + static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  std::memset(&m[0xF1], 4, 128);    // tempos
  std::memset(&m[0x171], 63, 128);  // breaks
  size_t sample = Grow(m, 25);
  Text(m, sample, "square.smp");
  Put32(m, sample + 13, 64);
  Put32(m, sample + 21, 64);  // loop end
  for (int p = 0; p < patterns; p++) {
    size_t pattern = Grow(m, 64 * 8 * 3);
    for (size_t i = 0; i < 64 * 8; i++) {
      m[pattern + 3 * i] = 0xFF;
      m[pattern + 3 * i + 2] = 0xFF;
    }
    m[pattern] = static_cast<unsigned char>(24 << 2);  // a note, instrument 0
    m[pattern + 1] = 0x0F;                             // full volume
  }
  Bytes wave = Square(64, true);
  m.insert(m.end(), wave.begin(), wave.end());
  return m;
}

}  // namespace layouts
