/*
 * Serves the bytes of a block one at a time, in runs, as numbers or as lines, and moves to the
 * next block when one is used up. The other functions get past a block's end through ReaderFill,
 * so callers never see where blocks meet. Position, count and blockOffset in the ByteReader are
 * the shared state, and the end of the file reads as byte 26.
 */
#include "program/content/byte_reader.h"

void ReaderOverBytes(ByteReader& r, const uint8_t* bytes, uint32_t count) {
  r = ByteReader{};
  r.block = bytes;
  r.count = count;
}

namespace {

// True when a byte is at position (a block brought in when needed).
bool ReaderFill(ByteReader& r) {
  if (r.position < r.count) return true;
  if (!r.fill) return false;
  // The used block's length is added before count is cleared, so ReaderOffset stays right across
  // blocks and, once fill fails, keeps giving the file's length.
  r.blockOffset += r.count;
  r.position = 0;
  r.count = 0;
  return r.fill(r) && r.count > 0;
}

}  // namespace

bool ReaderAtEnd(ByteReader& r) { return !ReaderFill(r); }

uint32_t ReaderOffset(const ByteReader& r) { return r.blockOffset + r.position; }

uint8_t ReaderNextByte(ByteReader& r, bool consume) {
  if (ReaderFill(r)) return consume ? r.block[r.position++] : r.block[r.position];
  // A peek at the end leaves pastEnd alone; only consuming there sets it.
  if (consume) r.pastEnd = true;
  return 26;
}

void ReaderReadBytes(ByteReader& r, uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    if (!ReaderFill(r)) {
      r.pastEnd = true;
      for (; count > 0; count--) *bytes++ = 26;
      return;
    }
    uint32_t run = r.count - r.position < count ? r.count - r.position : count;
    for (uint32_t i = 0; i < run; i++) bytes[i] = r.block[r.position + i];
    r.position += run;
    bytes += run;
    count -= run;
  }
}

bool ReaderReadInteger(ByteReader& r, int16_t& value, NumberRun& run) {
  run = NumberRun{};
  // Blanks are passed a block at a time.
  while (ReaderFill(r)) {
    while (r.position < r.count && r.block[r.position] <= 32 && r.block[r.position] != 26) {
      if (r.block[r.position] == 13 || r.block[r.position] == 10) run.lineEndSkipped = true;
      r.position++;
    }
    if (r.position < r.count) break;
  }
  // A longer run is cut at 32 bytes and its rest stays for the next read.
  uint8_t digits[32];
  int length = 0;
  while (length < 32 && ReaderPeekByte(r) > 32) digits[length++] = ReaderReadByte(r);
  value = 0;
  run.empty = length == 0;
  if (length == 0) return true;
  int i = 0;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    i = 1;
  }
  if (i == length) return false;
  uint16_t wrapped = 0;
  int32_t exact = 0;
  for (; i < length; i++) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    wrapped = static_cast<uint16_t>(wrapped * 10u + (digits[i] - '0'));
    // Growth stops above 32768, so exact cannot overflow yet still shows a misfit: "65535" gives
    // value -1 with fits false, "-32768" fits.
    if (exact <= 32768) exact = exact * 10 + (digits[i] - '0');
  }
  if (negative) wrapped = static_cast<uint16_t>(0u - wrapped);
  value = static_cast<int16_t>(wrapped);
  run.fits = negative ? exact <= 32768 : exact <= 32767;
  return true;
}

bool ReaderSkipLine(ByteReader& r) {
  bool atOnce = ReaderPeekByte(r) == 13;
  // Bytes other than 13 and 26 are passed a block at a time.
  while (ReaderFill(r)) {
    while (r.position < r.count && r.block[r.position] != 13 && r.block[r.position] != 26) r.position++;
    if (r.position < r.count) break;
  }
  for (;;) {
    uint8_t c = ReaderPeekByte(r);
    if (c == 26) return false;
    ReaderReadByte(r);
    if (c == 13) {
      // A lone CR is consumed, but the byte after it stays unread.
      if (ReaderPeekByte(r) != 10) return false;
      ReaderReadByte(r);
      return atOnce;
    }
  }
}
