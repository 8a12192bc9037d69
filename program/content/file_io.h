// Checked file operations. Every operation's outcome is tested at once: a
// failure stops the program with "Runtime error N at <operation> <file>."
// and exit code N (the exit steps run first). N is the DOS error code of the
// failure, 100 for a read that finds fewer bytes than asked, 106 for a number
// that does not convert.
#pragma once
#include <cstdint>
#include "program/content/byte_reader.h"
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

// A checked file read a block at a time (32 KB) through a ByteReader
// (program/content/byte_reader.h), for the parsers of the text files:
// a byte read at the end of the file has the value 26; a failed read stops
// the program with the read's run-time error.
constexpr uint16_t kTextBufferBytes = 32768;
struct TextReader {
  FileVar file{};
  uint8_t buffer[kTextBufferBytes] = {};
  ByteReader bytes{};
};

void TextOpen(TextReader& r, const CountedString& name);
void TextClose(TextReader& r);
