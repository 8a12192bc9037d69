/*
 * Wraps the DOS file calls so that a failure ends the program with a message instead of returning
 * a code. The operations pass their DOS code to CheckResult, and RunTimeError builds the text from
 * the code, the operation and the file's name; FileCanOpen alone answers false instead. Text files
 * are read through a ByteReader whose blocks TextFill brings in.
 */
#include "program/content/file_io.h"

#include "pc/dos.h"

namespace {

void AppendText(CountedString& s, const char* text) {
  while (*text) AppendChar(s, static_cast<uint8_t>(*text++));
}

// Digits come out lowest first and are appended backwards: 106 is stored as 6, 0, 1. Five digits
// hold any 16-bit number, and 0 still gives one digit.
void AppendNumber(CountedString& s, uint16_t n) {
  char digits[6];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) AppendChar(s, static_cast<uint8_t>(digits[--count]));
}

void CheckResult(uint16_t code, const char* operation, const CountedString& name) {
  if (code != 0) RunTimeError(code, operation, name);
}

}  // namespace

void RunTimeError(uint16_t code, const char* operation, const CountedString& name) {
  CountedString message = MakeString("Runtime error ");
  AppendNumber(message, code);
  AppendText(message, " at ");
  AppendText(message, operation);
  AppendChar(message, ' ');
  AppendString(message, name);
  AppendChar(message, '.');
  // The exit code keeps only the low 8 bits of the error code, while the message shows it whole.
  DosHaltWithMessage(static_cast<uint8_t>(code), message.chars, message.length);
}

namespace {

// Opens f under name with one of the DOS open calls; a failure stops the
// program with the operation's name.
template <typename Open>
void OpenFile(FileVar& f, const CountedString& name, const char* operation, Open open) {
  // The name is kept for the messages of later calls on f, which have only the FileVar.
  f.name = name;
  f.open = false;
  CheckResult(open(ToCText(name).chars, f.handle), operation, name);
  f.open = true;
}

}  // namespace

void FileOpenRead(FileVar& f, const CountedString& name) {
  OpenFile(f, name, "open", [](const char* n, uint16_t& h) { return DosOpen(n, kDosRead, h); });
}

void FileCreate(FileVar& f, const CountedString& name) { OpenFile(f, name, "create", DosCreate); }

void FileSeek(FileVar& f, uint32_t position) { CheckResult(DosSeek(f.handle, position), "seek", f.name); }

void FileRead(FileVar& f, void* buffer, uint32_t count) {
  uint32_t got = 0;
  CheckResult(DosRead(f.handle, buffer, count, got), "read", f.name);
  // DOS reports a short read as success, so the count is checked here and stops with code 100.
  if (got < count) RunTimeError(100, "read", f.name);
}

void FileWrite(FileVar& f, const void* buffer, uint32_t count) {
  CheckResult(DosWrite(f.handle, buffer, count), "write", f.name);
}

void FileClose(FileVar& f) {
  f.open = false;
  CheckResult(DosClose(f.handle), "close", f.name);
}

void FileDelete(const CountedString& name) { CheckResult(DosDelete(ToCText(name).chars), "delete", name); }

bool FileCanOpen(const CountedString& name) {
  uint16_t handle = 0;
  if (DosOpen(ToCText(name).chars, kDosRead, handle) != 0) return false;
  DosClose(handle);
  return true;
}

namespace {

// The next block of the file into the reader's buffer.
bool TextFill(ByteReader& bytes) {
  TextReader& r = *static_cast<TextReader*>(bytes.source);
  uint32_t got = 0;
  uint16_t code = DosRead(r.file.handle, r.buffer, sizeof r.buffer, got);
  if (code != 0) RunTimeError(code, "read", r.file.name);
  // A short block is normal here, unlike in FileRead; only 0 bytes means the end.
  bytes.count = got;
  return got > 0;
}

}  // namespace

void TextOpen(TextReader& r, const CountedString& name) {
  FileOpenRead(r.file, name);
  // A count of 0 makes the first read call TextFill. This call resets the whole reader, so fill
  // and source must be set after it.
  ReaderOverBytes(r.bytes, r.buffer, 0);
  r.bytes.fill = TextFill;
  // The reader points back at r, so r must stay at its address while it is read.
  r.bytes.source = &r;
}

void TextClose(TextReader& r) { FileClose(r.file); }
