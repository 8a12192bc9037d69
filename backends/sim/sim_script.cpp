// The script language of the simulated PC: key names, code page 437 and the
// line reader.
#include <cctype>
#include <cstring>
#include <string>

#include "backends/common/cp437.h"
#include "backends/sim/sim_machine.h"

namespace sim {

namespace {

struct NamedKey {
  const char* name;
  KeyStroke key;
};

// A character stroke goes to pc::TypeKey when it runs, an Ext stroke to pc::TypeExtendedKey.
constexpr KeyStroke Char(uint8_t c) { return KeyStroke{KeyStroke::kCharacter, c}; }
constexpr KeyStroke Ext(uint8_t scan) { return KeyStroke{KeyStroke::kExtended, scan}; }

// Names here must be lower case, because KeyFromName lowers its input before comparing. Printable
// characters need no entry, except the space, which cannot survive as an argument of its own.
const NamedKey kNamedKeys[] = {
    {"enter", Char(13)},    {"esc", Char(27)},
    {"space", Char(32)},    {"tab", Char(9)},
    {"backspace", Char(8)}, {"up", Ext(0x48)},
    {"down", Ext(0x50)},    {"left", Ext(0x4B)},
    {"right", Ext(0x4D)},   {"pgup", Ext(0x49)},
    {"pgdn", Ext(0x51)},    {"home", Ext(0x47)},
    {"end", Ext(0x4F)},     {"insert", Ext(0x52)},
    {"delete", Ext(0x53)},  {"f1", Ext(0x3B)},
    {"f2", Ext(0x3C)},      {"f3", Ext(0x3D)},
    {"f4", Ext(0x3E)},      {"f5", Ext(0x3F)},
    {"f6", Ext(0x40)},      {"f7", Ext(0x41)},
    {"f8", Ext(0x42)},      {"f9", Ext(0x43)},
    {"f10", Ext(0x44)},     {"f11", Ext(0x85)},
    {"f12", Ext(0x86)},     {"ctrl-break", KeyStroke{KeyStroke::kBreak, 0}},
};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes of
// UTF-8 text can be where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The carriage return counts as blank so that lines ending in CR LF lose it in Trim. A line feed
// never gets here from ParseScript, which splits on it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; rest keeps its inner spacing.
std::string_view FirstWord(std::string_view s, std::string_view& rest) {
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) end++;
  // A leading blank would give an empty word, so callers pass trimmed text.
  std::string_view word = s.substr(0, end);
  rest = s.substr(end);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  return word;
}

// The words are views into the caller's text and hold only as long as it does. "10  20" gives "10"
// and "20", however many blanks lie between.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::string_view rest;
  while (!(s = Trim(s)).empty()) {
    words.push_back(FirstWord(s, rest));
    s = rest;
  }
  return words;
}

// The values are the button bits that SetButton sets and clears. On an unknown word button is left
// as it was.
bool ParseButton(std::string_view word, uint16_t& button) {
  std::string name = Lower(word);
  if (name == "left")
    button = 1;
  else if (name == "right")
    button = 2;
  else if (name == "middle")
    button = 4;
  else
    return false;
  return true;
}

// Positions and movements far outside any screen are refused, so arithmetic
// on them never overflows.
constexpr int64_t kCoordinateLimit = 1000000;
constexpr int64_t kMaxWaitFrames = 100000000;  // about 19 days of virtual time

}  // namespace

// A decimal integer (optional sign) in [lo, hi].
bool ParseInteger(std::string_view s, int64_t lo, int64_t hi, int64_t& value) {
  if (s.empty()) return false;
  bool negative = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    i = 1;
  }
  // A sign with no digits after it is refused.
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Tested after every digit, so v is at most 4000000000 before the next multiplication and
    // cannot overflow, however long the digit string is.
    if (v > 4000000000LL) return false;
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  // Written only on success; a refused number leaves the caller's value alone.
  value = v;
  return true;
}

std::string Cp437ToUtf8(uint8_t byte) {
  std::string out;
  cp437::AppendUtf8(out, cp437::ToUnicode(byte));
  return out;
}

// Returns how many bytes of text the character took, so the caller can step on by that much. 0
// means failure: pos past the end, malformed UTF-8, or a character the code page lacks; byte is
// then not set.
size_t Utf8ToCp437(std::string_view text, size_t pos, uint8_t& byte) {
  if (pos >= text.size()) return 0;
  char32_t cp = 0;
  size_t length = 0;
  if (cp437::DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + pos, text.size() - pos, cp, length) !=
      cp437::Utf8::kOk)
    return 0;
  if (cp < 0x80) {  // ASCII, controls included, stands for itself
    byte = static_cast<uint8_t>(cp);
    return length;
  }
  int b = cp437::FromUnicode(cp);
  for (int low = 1; b < 0 && low < 32; low++)  // the pictographs of the control range
    if (cp437::ToUnicode(static_cast<uint8_t>(low)) == cp) b = low;
  if (b < 0) return 0;
  byte = static_cast<uint8_t>(b);
  return length;
}

// Tries a single character first, then the table, then ctrl with a letter.
bool KeyFromName(std::string_view name, KeyStroke& key) {
  if (name.empty()) return false;
  uint8_t byte = 0;
  size_t used = Utf8ToCp437(name, 0, byte);
  // The one character must be the whole name: "u" is a character, while "up" uses only 1 of 2
  // bytes and goes on to the table. This comes before lowering, so "A" stays a capital.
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
  if (lower.size() == 6 && lower.compare(0, 5, "ctrl-") == 0 && lower[5] >= 'a' && lower[5] <= 'z') {
    // Letters count from 1, so "ctrl-c" gives 'c' - 'a' + 1 = 3.
    key = Char(static_cast<uint8_t>(lower[5] - 'a' + 1));
    return true;
  }
  return false;
}

// All or nothing: commands is emptied at the start and again on an error, so the caller never gets
// half a script.
bool ParseScript(std::string_view text, std::vector<Command>& commands, ScriptError& error) {
  commands.clear();
  int lineNumber = 0;
  size_t pos = 0;
  // Captures by reference, so the error carries the number of the line being read. It returns
  // false so that each check can return its result directly.
  auto fail = [&](std::string message) {
    error.line = lineNumber;
    error.message = std::move(message);
    commands.clear();
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    // Steps over the line feed. On a last line without one, pos ends up past the text, which ends
    // the loop.
    pos = end + 1;
    lineNumber++;
    // Skipped lines have already been counted, so line numbers match the file. A # starts a
    // comment only at the head of a line; later in a line it is ordinary text.
    if (line.empty() || line[0] == '#') continue;
    if (line.find('\0') != std::string_view::npos) return fail("a NUL byte in the line");

    std::string_view rest;
    std::string verb = Lower(FirstWord(line, rest));
    Command c;
    c.line = lineNumber;
    // Two views of the same arguments: args for verbs that count their words, rest for those that
    // take text or a path with its inner spacing kept.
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
      if (rest.empty()) return fail("type wants some text");
      c.kind = CommandKind::kKeys;
      // The whole text becomes one command, so all its keys are typed at one frame boundary.
      // Blanks at either end were trimmed away; "key space" types one there.
      for (size_t i = 0; i < rest.size();) {
        uint8_t byte = 0;
        size_t used = Utf8ToCp437(rest, i, byte);
        if (used == 0) return fail("text that is not a code page 437 character in UTF-8");
        c.keys.push_back(Char(byte));
        i += used;
      }
      commands.push_back(std::move(c));
    } else if (verb == "point" || verb == "move") {
      int64_t x = 0, y = 0;
      if (!wantArgs(2) || !ParseInteger(args[0], -kCoordinateLimit, kCoordinateLimit, x) ||
          !ParseInteger(args[1], -kCoordinateLimit, kCoordinateLimit, y))
        return fail(verb + " wants two whole numbers");
      c.kind = verb == "point" ? CommandKind::kPoint : CommandKind::kMove;
      // The limit of 1000000 makes the narrowing lossless, and leaves room for Execute to multiply
      // x by 4.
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
        // Copied, not moved, because a click goes on to use c for its wait and release.
        commands.push_back(c);
        if (verb == "click") {
          Command wait = c;
          wait.kind = CommandKind::kWait;
          // A click is press, wait 3, release, so the button stays down across frames instead of
          // going up at the boundary where it went down. All three carry the same script line.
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
      // The rest of the line is the name, so it may contain spaces and keeps its case.
      c.file = std::string(rest);
      commands.push_back(std::move(c));
    } else if (verb == "replace") {
      if (rest.empty()) return fail("replace wants a folder");
      c.kind = CommandKind::kReplace;
      c.file = std::string(rest);
      commands.push_back(std::move(c));
    } else {
      std::string shown;
      // The message shows at most 40 bytes, with anything outside printable ASCII as a question
      // mark; a two-byte UTF-8 letter shows as two.
      for (char ch : verb.substr(0, 40)) shown += (ch >= 32 && ch < 127) ? ch : '?';
      return fail("unknown command '" + shown + "'");
    }
  }
  return true;
}

}  // namespace sim
