// Checked file operations. Every operation's outcome is tested at once: a
// failure stops the program with "Runtime error N at <operation> <file>."
// and exit code N (the exit steps run first). N is the DOS error code of the
// failure, 100 for a read that finds fewer bytes than asked, 106 for a number
// that does not convert.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"

struct FileVar {
  uint16_t handle = 0;
  bool open = false;
  CountedString name{};
};

[[noreturn]] void RunTimeError(uint16_t code, const char* operation, const CountedString& name);

void FileOpenRead(FileVar& f, const CountedString& name);
void FileCreate(FileVar& f, const CountedString& name);
void FileSeek(FileVar& f, uint32_t position);
// Reads exactly count bytes; fewer is run-time error 100.
void FileRead(FileVar& f, void* buffer, uint32_t count);
void FileWrite(FileVar& f, const void* buffer, uint32_t count);
void FileClose(FileVar& f);
void FileDelete(const CountedString& name);
// Opens for reading and closes again; answers whether that worked. Nothing
// stops the program here.
bool FileCanOpen(const CountedString& name);

// A buffered byte reader over a checked file: a byte read at the end of the
// file has the value 26. It reads in blocks of 32 KB, so that a long run of
// blanks (a file of millions of them) is passed quickly.
constexpr uint16_t kTextBufferBytes = 32768;
struct TextReader {
  FileVar file{};
  uint8_t buffer[kTextBufferBytes] = {};
  uint16_t count = 0;
  uint16_t position = 0;
};

void TextOpen(TextReader& r, const CountedString& name);
uint8_t TextReadByte(TextReader& r);
// The next byte without consuming it (26 at the end of the file).
uint8_t TextPeekByte(TextReader& r);
// Skips blanks (bytes 32 and below) up to an end-of-file byte 26, then reads
// a run of at most 32 bytes above 32 as a signed decimal number (optional
// sign) and keeps its low 16 bits. An empty run gives 0; a run that is not a
// number is run-time error 106.
int16_t TextReadInteger(TextReader& r);
// Skips up to and including the next carriage return and a line feed right
// after it; stops without consuming at a byte 26.
void TextSkipLine(TextReader& r);
void TextClose(TextReader& r);
