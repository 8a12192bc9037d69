/*
 * Wraps the DOS file calls so that a non-zero result code ends in RunTimeError, except in
 * FileCanOpen, which answers false. The text reader sits on top: TextFill refills the buffer when
 * it is used up, and the byte, number and line readers take their bytes through it. TextOpen must
 * come first, since it opens the file and empties the buffer.
 */
#include "program/content/file_io.h"

#include "pc/dos.h"

namespace {

void AppendText(CountedString& s, const char* text) {
  while (*text) AppendChar(s, static_cast<uint8_t>(*text++));
}

// Digits come out lowest first, so 106 is stored as 6, 0, 1 and appended backwards. The loop runs
// at least once, so 0 prints as one digit, and 65535 fits the six places.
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
  // Only the low byte of the code becomes the exit code, while the message shows the full number.
  DosHaltWithMessage(static_cast<uint8_t>(code), message.chars, message.length);
}

namespace {

// Opens f under name with one of the DOS open calls; a failure stops the
// program with the operation's name.
template <typename Open>
void OpenFile(FileVar& f, const CountedString& name, const char* operation, Open open) {
  // The name is kept before the open because later seeks, reads, writes and closes name the file
  // from it in their errors.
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
  // DOS reports a short read as a success with a smaller count, so it needs its own test.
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

void TextOpen(TextReader& r, const CountedString& name) {
  FileOpenRead(r.file, name);
  r.count = 0;
  r.position = 0;
}

namespace {

bool TextFill(TextReader& r) {
  // Unread bytes must be used up before a refill, which overwrites the buffer from its start.
  if (r.position < r.count) return true;
  uint32_t got = 0;
  uint16_t code = DosRead(r.file.handle, r.buffer, sizeof r.buffer, got);
  if (code != 0) RunTimeError(code, "read", r.file.name);
  r.count = static_cast<uint16_t>(got);
  r.position = 0;
  return r.count > 0;
}

}  // namespace

uint8_t TextPeekByte(TextReader& r) {
  // A byte 26 stored in the file looks the same to the caller as the end of the file.
  if (!TextFill(r)) return 26;
  return r.buffer[r.position];
}

uint8_t TextReadByte(TextReader& r) {
  if (!TextFill(r)) return 26;
  return r.buffer[r.position++];
}

int16_t TextReadInteger(TextReader& r) {
  // Blanks are passed a block at a time.
  while (TextFill(r)) {
    while (r.position < r.count && r.buffer[r.position] <= 32 && r.buffer[r.position] != 26) r.position++;
    // Stopping inside the buffer means a non-blank or a 26 was found; otherwise the block is used
    // up and the next one is fetched.
    if (r.position < r.count) break;
  }
  uint8_t c = 0;
  uint8_t run[32];
  int length = 0;
  while (length < 32) {
    c = TextPeekByte(r);
    // This also ends the run at 26, which stays unread. After 32 bytes the loop stops too, leaving
    // the rest of a longer run for the next read.
    if (c <= 32) break;
    run[length++] = TextReadByte(r);
  }
  if (length == 0) return 0;
  int i = 0;
  bool negative = false;
  if (run[0] == '+' || run[0] == '-') {
    negative = run[0] == '-';
    i = 1;
  }
  // A sign with no digits after it is not a number.
  if (i == length) RunTimeError(106, "read", r.file.name);
  uint16_t value = 0;
  for (; i < length; i++) {
    if (run[i] < '0' || run[i] > '9') RunTimeError(106, "read", r.file.name);
    // The value wraps at 16 bits: 70000 becomes 4464, and 65535 is returned as -1.
    value = static_cast<uint16_t>(value * 10u + (run[i] - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

void TextSkipLine(TextReader& r) {
  // Bytes other than 13 and 26 are passed a block at a time.
  while (TextFill(r)) {
    while (r.position < r.count && r.buffer[r.position] != 13 && r.buffer[r.position] != 26) r.position++;
    if (r.position < r.count) break;
  }
  for (;;) {
    uint8_t c = TextPeekByte(r);
    if (c == 26) return;
    TextReadByte(r);
    if (c == 13) {
      // The line feed is optional, so a lone carriage return also ends a line. Peeking leaves any
      // other byte for the next read.
      if (TextPeekByte(r) == 10) TextReadByte(r);
      return;
    }
  }
}

void TextClose(TextReader& r) { FileClose(r.file); }
