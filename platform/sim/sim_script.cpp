// The script language of the simulated PC: key names, code page 437 and the
// line reader.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/sim/sim_machine.h"

namespace sim {

namespace {

// Code page 437 as Unicode code points (the control range as its glyphs).
constexpr uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Three bytes are the longest form needed, because the table holds 16-bit code points. 0x00E9
// takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
std::string EncodeUtf8(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // The 16 bits are split 4, 6 and 6: 0x2592 becomes E2 96 92.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Decodes one UTF-8 sequence (up to 3 bytes are enough for code page 437);
// answers its length, 0 when invalid.
size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& cp) {
  if (pos >= text.size()) return 0;
  uint8_t b0 = static_cast<uint8_t>(text[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // The lead byte alone fixes the length. A stray continuation byte or the lead of a four-byte
  // sequence gets 0 and is refused, and so is a sequence cut off by the end of the text, before
  // its missing bytes could be read.
  size_t length = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || pos + length > text.size()) return 0;
  // The lead byte keeps its 5 or 4 payload bits and each continuation byte adds 6 more. For E2 96
  // 92, cp goes from 2 to 0x96 to 0x2592.
  cp = b0 & (length == 2 ? 0x1F : 0x0F);
  for (size_t i = 1; i < length; i++) {
    uint8_t b = static_cast<uint8_t>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Without this test C1 81 would pass as a second spelling of 0x41, the letter A.
  if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800)) return 0;  // overlong
  return length;
}

struct NamedKey {
  const char* name;
  KeyStroke key;
};

// A character stroke carries a code page 437 byte, an extended one a scan code. The kind has to
// travel with the value, since 0x48 is the letter H in one and the up arrow in the other.
constexpr KeyStroke Char(uint8_t c) { return KeyStroke{KeyStroke::kCharacter, c}; }
constexpr KeyStroke Ext(uint8_t scan) { return KeyStroke{KeyStroke::kExtended, scan}; }

// Names must be in lower case here, because KeyFromName lowers its input before it compares.
const NamedKey kNamedKeys[] = {
    {"enter", Char(13)},   {"esc", Char(27)},      {"space", Char(32)},    {"tab", Char(9)},
    {"backspace", Char(8)}, {"up", Ext(0x48)},     {"down", Ext(0x50)},    {"left", Ext(0x4B)},
    {"right", Ext(0x4D)},  {"pgup", Ext(0x49)},    {"pgdn", Ext(0x51)},    {"home", Ext(0x47)},
    {"end", Ext(0x4F)},    {"insert", Ext(0x52)},  {"delete", Ext(0x53)},  {"f1", Ext(0x3B)},
    {"f2", Ext(0x3C)},     {"f3", Ext(0x3D)},      {"f4", Ext(0x3E)},      {"f5", Ext(0x3F)},
    {"f6", Ext(0x40)},     {"f7", Ext(0x41)},      {"f8", Ext(0x42)},      {"f9", Ext(0x43)},
    {"f10", Ext(0x44)},    {"f11", Ext(0x85)},     {"f12", Ext(0x86)},
    {"ctrl-break", KeyStroke{KeyStroke::kBreak, 0}},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // Bytes of UTF-8 text can be negative as char, and tolower is undefined for such values, hence
  // the step through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Carriage return counts as blank, so Trim also removes the line end of a CRLF script.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; rest keeps its inner spacing.
std::string_view FirstWord(std::string_view s, std::string_view& rest) {
  // The text must not start with a blank, or the word comes out empty. Word and rest are views
  // into the caller's text and copy nothing.
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) end++;
  std::string_view word = s.substr(0, end);
  rest = s.substr(end);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  return word;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::string_view rest;
  // Trimming before each split meets FirstWord's condition, so every pass takes at least one
  // character and the loop ends. Blank input gives an empty list.
  while (!(s = Trim(s)).empty()) {
    words.push_back(FirstWord(s, rest));
    s = rest;
  }
  return words;
}

// A decimal integer (optional sign) in [lo, hi].
bool ParseInteger(std::string_view s, int64_t lo, int64_t hi, int64_t& value) {
  if (s.empty()) return false;
  bool negative = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    i = 1;
  }
  // A sign with no digits after it is not a number.
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Checking after each digit keeps v at 4000000000 or less before the next multiplication, so a
    // long run of digits is refused long before int64_t could overflow.
    if (v > 4000000000LL) return false;
  }
  if (negative) v = -v;
  // The caller's value is written only on success; a refused number leaves it as it was.
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

// Each button has its own bit: 1, 2 and 4. Letter case does not matter, and an unknown name leaves
// button unchanged.
bool ParseButton(std::string_view word, uint16_t& button) {
  std::string name = Lower(word);
  if (name == "left") button = 1;
  else if (name == "right") button = 2;
  else if (name == "middle") button = 4;
  else return false;
  return true;
}

// Positions and movements far outside any screen are refused, so arithmetic
// on them never overflows.
constexpr int64_t kCoordinateLimit = 1000000;
// The limit also fits in the 32-bit frame count of a command.
constexpr int64_t kMaxWaitFrames = 100000000;  // about 19 days of virtual time

}  // namespace

std::string Cp437ToUtf8(uint8_t byte) { return EncodeUtf8(kCp437[byte]); }

// Answers how many bytes of text the character took, or 0 if they are invalid UTF-8 or the code
// page has no such character; byte is written only on success.
size_t Utf8ToCp437(std::string_view text, size_t pos, uint8_t& byte) {
  uint32_t cp = 0;
  size_t length = DecodeUtf8(text, pos, cp);
  if (length == 0) return 0;
  if (cp < 0x80) {  // ASCII, controls included, stands for itself
    byte = static_cast<uint8_t>(cp);
    return length;
  }
  // The table is searched backwards, from code point to index: é is 0x00E9, found at index 0x82.
  for (int b = 0x80; b < 256; b++) {
    if (kCp437[b] == cp) {
      byte = static_cast<uint8_t>(b);
      return length;
    }
  }
  // Glyphs of the control range come out as control bytes, so § (0x00A7) gives 0x15. Index 0 is
  // left out because its entry is a plain space, which the ASCII branch has already answered as
  // 0x20.
  for (int b = 1; b < 32; b++) {
    if (kCp437[b] == cp) {
      byte = static_cast<uint8_t>(b);
      return length;
    }
  }
  // Index 0x7F lies outside both searches. Its glyph needs a case of its own, while the ASCII code
  // 0x7F was answered above.
  if (cp == 0x2302) {
    byte = 0x7F;
    return length;
  }
  return 0;
}

// Tries a single character first, then the named keys, then ctrl- with a letter. The key is
// written only when one of them matches.
bool KeyFromName(std::string_view name, KeyStroke& key) {
  if (name.empty()) return false;
  uint8_t byte = 0;
  size_t used = Utf8ToCp437(name, 0, byte);
  // The character must use up the whole name: "f" is the letter, but in "f1" it covers one byte of
  // two, so the search goes on to the names. Case is kept here, so "A" and "a" are different keys.
  if (used != 0 && used == name.size()) {
    key = Char(byte);
    return true;
  }
  std::string lower = Lower(name);
  for (const NamedKey& k : kNamedKeys) {
    if (lower == k.name) {
      key = k.key;
      return true;
    }
  }
  // The letter's place in the alphabet is the control code: ctrl-c gives 3 and ctrl-z gives 26.
  // The length test lets only one letter follow the dash.
  if (lower.size() == 6 && lower.compare(0, 5, "ctrl-") == 0 && lower[5] >= 'a' && lower[5] <= 'z') {
    key = Char(static_cast<uint8_t>(lower[5] - 'a' + 1));
    return true;
  }
  return false;
}

// Turns the script into commands, one line at a time, and is all or nothing: the first bad line
// empties the list and fills error. On success error is not touched, and a script of blank lines
// and comments succeeds with no commands.
bool ParseScript(std::string_view text, std::vector<Command>& commands, ScriptError& error) {
  commands.clear();
  int lineNumber = 0;
  size_t pos = 0;
  // Captures by reference, so it reports the line being read when it is called, not the one at
  // which it was made.
  auto fail = [&](std::string message) {
    error.line = lineNumber;
    error.message = std::move(message);
    commands.clear();
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its newline. pos then lands one past the end of the text, which stops
    // the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Counted before blank lines and comments are skipped, so the numbers in errors and commands
    // match the script as an editor shows it.
    lineNumber++;
    if (line.empty() || line[0] == '#') continue;
    if (line.find('\0') != std::string_view::npos) return fail("a NUL byte in the line");

    std::string_view rest;
    std::string verb = Lower(FirstWord(line, rest));
    Command c;
    c.line = lineNumber;
    // Commands with a fixed number of arguments use these words, while those that take free text
    // or a file name use rest, where inner spacing survives.
    std::vector<std::string_view> args = Words(rest);
    auto wantArgs = [&](size_t n) { return args.size() == n; };

    if (verb == "key") {
      KeyStroke k;
      if (!wantArgs(1)) return fail("key wants one key: a character or a key name");
      if (!KeyFromName(args[0], k)) return fail("unknown key '" + std::string(args[0]) + "'");
      c.kind = CommandKind::kKeys;
      c.keys.push_back(k);
      commands.push_back(std::move(c));
    } else if (verb == "type") {
      // The whole text becomes one command with a stroke for each character. Inner blanks count,
      // so "a  b" with two spaces makes four strokes, but blanks around the text were already
      // trimmed.
      if (rest.empty()) return fail("type wants some text");
      c.kind = CommandKind::kKeys;
      for (size_t i = 0; i < rest.size();) {
        uint8_t byte = 0;
        size_t used = Utf8ToCp437(rest, i, byte);
        if (used == 0) return fail("text that is not a code page 437 character in UTF-8");
        c.keys.push_back(Char(byte));
        // Advances by the bytes read, not by one: é takes two bytes of the script and makes a
        // single stroke. used is not 0 here, so the loop always moves on.
        i += used;
      }
      commands.push_back(std::move(c));
    } else if (verb == "point" || verb == "move") {
      int64_t x = 0, y = 0;
      // The count is tested first, because args[0] and args[1] exist only when it holds.
      if (!wantArgs(2) || !ParseInteger(args[0], -kCoordinateLimit, kCoordinateLimit, x) ||
          !ParseInteger(args[1], -kCoordinateLimit, kCoordinateLimit, y))
        return fail(verb + " wants two whole numbers");
      c.kind = verb == "point" ? CommandKind::kPoint : CommandKind::kMove;
      c.x = static_cast<int32_t>(x);
      c.y = static_cast<int32_t>(y);
      commands.push_back(std::move(c));
    } else if (verb == "press" || verb == "release" || verb == "click") {
      if (!wantArgs(1) || !ParseButton(args[0], c.button)) return fail(verb + " wants a button: left, right or middle");
      if (verb == "release") {
        c.kind = CommandKind::kRelease;
        commands.push_back(std::move(c));
      } else {
        c.kind = CommandKind::kPress;
        // Copied, not moved, since a click goes on to use c for its other two commands.
        commands.push_back(c);
        if (verb == "click") {
          // A click unfolds into press, a wait of 3 frames and release, all with the same line
          // number. The wait keeps press and release from falling in the same frame.
          Command wait = c;
          wait.kind = CommandKind::kWait;
          wait.frames = 3;
          commands.push_back(wait);
          c.kind = CommandKind::kRelease;
          commands.push_back(std::move(c));
        }
      }
    } else if (verb == "wait") {
      int64_t n = 0;
      if (!wantArgs(1) || !ParseInteger(args[0], 0, kMaxWaitFrames, n))
        return fail("wait wants a number of frames (0 to 100000000)");
      c.kind = CommandKind::kWait;
      c.frames = static_cast<uint32_t>(n);
      commands.push_back(std::move(c));
    } else if (verb == "shot" || verb == "vram" || verb == "dac") {
      if (rest.empty()) return fail(verb + " wants a file name");
      c.kind = verb == "shot" ? CommandKind::kShot : verb == "vram" ? CommandKind::kVram : CommandKind::kDac;
      // Taken from rest and not from the words, so a file name may contain spaces.
      c.file = std::string(rest);
      commands.push_back(std::move(c));
    } else {
      std::string shown;
      // At most 40 bytes of the verb are shown, with a question mark for each byte outside
      // printable ASCII, so a binary file given as a script cannot flood or upset the terminal.
      // The verb appears in lower case.
      for (char ch : verb.substr(0, 40)) shown += (ch >= 32 && ch < 127) ? ch : '?';
      return fail("unknown command '" + shown + "'");
    }
  }
  return true;
}

}  // namespace sim
