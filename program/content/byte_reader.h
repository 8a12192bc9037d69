// A reader of a file's bytes, a block at a time: what the parsers of the
// issue's text files (program/content/index_file.h, layout_file.h) read
// from, shared by the reader and qmpack. The bytes are one block in memory
// (qmpack's: the whole file), or blocks that fill brings in (the reader's:
// a file through program/content/file_io.h, 32 KB at a time). A byte read at
// the end of the file has the value 26, and marks the reader past its end.
#pragma once
#include <cstdint>

struct ByteReader {
  const uint8_t* block = nullptr;
  uint32_t count = 0;        // the bytes in block
  uint32_t position = 0;     // the next byte's place in block
  uint32_t blockOffset = 0;  // the file offset of block[0]
  bool pastEnd = false;      // a byte was read at the end of the file
  // Brings the next block into block and count (blockOffset is kept by the
  // caller); answers false at the end of the file. Null for bytes in memory.
  bool (*fill)(ByteReader& r) = nullptr;
  void* source = nullptr;  // what fill reads from
};

// A reader over count bytes in memory.
void ReaderOverBytes(ByteReader& r, const uint8_t* bytes, uint32_t count);
// True when every byte has been read.
bool ReaderAtEnd(ByteReader& r);
// The file offset of the next byte.
uint32_t ReaderOffset(const ByteReader& r);
// The next byte when the block is used up (a block brought in, or 26).
uint8_t ReaderNextByte(ByteReader& r, bool consume);
inline uint8_t ReaderReadByte(ByteReader& r) {
  return r.position < r.count ? r.block[r.position++] : ReaderNextByte(r, true);
}
// The next byte without consuming it (26 at the end of the file).
inline uint8_t ReaderPeekByte(ByteReader& r) {
  return r.position < r.count ? r.block[r.position] : ReaderNextByte(r, false);
}
// Reads count bytes into bytes (26 for each past the end).
void ReaderReadBytes(ByteReader& r, uint8_t* bytes, uint32_t count);

// What ReaderReadInteger found besides the value, for a strict reading.
struct NumberRun {
  bool lineEndSkipped = false;  // a CR or LF among the blanks before it
  bool empty = false;           // no run before the end of the line's blanks
  bool fits = false;            // a signed 16-bit number as written, no wrap
};
// Skips blanks (bytes 32 and below) up to an end-of-file byte 26, then reads
// a run of at most 32 bytes above 32 as a signed decimal number (optional
// sign) and keeps its low 16 bits. An empty run gives 0. Answers false when
// the run is not a number.
bool ReaderReadInteger(ByteReader& r, int16_t& value, NumberRun& run);
// Skips up to and including the next carriage return and a line feed right
// after it; stops without consuming at a byte 26. Answers true when the
// line ended at once, with CR LF.
bool ReaderSkipLine(ByteReader& r);
