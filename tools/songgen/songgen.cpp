// songgen: a small composer. It reads a text score and writes a FastTracker
// XM module (16-bit samples, linear frequencies) whose instruments are all
// computed here from simple waveforms: nothing is sampled from elsewhere.
//
// SCORE FORMAT
// ------------
// A score is plain text, one statement per line. A '#' at the start of a line
// or after a space starts a comment ("C#5" is a note, not a comment). Tokens
// are separated by spaces.
//
//   title Any words            the module's name (up to 20 characters)
//   bpm 120                    tempo; with speed 6 one row is a 16th note
//   speed 6                    ticks per row
//   channels 8                 number of channels (1..32)
//   order intro A A B break    the order list by pattern name; several order
//                              lines append to each other
//   restart 2                  1-based order position the song loops back to
//   volume 45                  the song's global volume (0..64, default 64),
//                              set on the first row it plays
//
//   instrument NAME TYPE key=value ...
//       TYPE is one of saw, pulse, pad, keys, bell (pitched) or kick, snare,
//       hat (drums). Keys common to all:
//         vol=0..64   sample volume          pan=-100..100  sample panning
//         a= d= r=    attack, decay, release of the volume envelope in ms
//         s=0..64     sustain level (pitched types only)
//         vib=depth,rate,sweep  automatic vibrato (0..15, 0..63, 0..255)
//         seed=N      noise seed (drums); defaults to the instrument number
//       Timbre keys per type:
//         saw    harm (harmonics), cut (low-pass corner, in harmonics), cut0 and
//                sweep (cut-off at the start and its fall time in ms), res
//                (resonant bump), sub (sub-octave sine level)
//         pulse  duty (0..1), pwm (duty modulation depth), cycles (modulation
//                length in cycles of the wave), harm, cut
//         pad    voices (1..7 detuned saws), spread, harm, cut, oct (octave
//                voice level)
//         keys   bright, tine (harmonic of the attack tine), decay (scale)
//         bell   bright, decay (scale)
//         kick   f0, f1 (start/end pitch Hz), pdecay, decay (ms), click, drive
//         snare  freq, tone, tdecay, noise, decay, hp, lp
//         hat    decay (ms), hp (Hz), metal (0..1), tune
//
//   phrase NAME : events ...   a reusable run of events; further phrase
//                              lines with the same name append to it
//
//   pattern NAME ROWS          starts a pattern (1..256 rows); the track
//                              lines that follow fill it:
//   CH INSTRUMENT [v=NN] [pan=P] [shift=N] [tr=N] : events ...
//       CH is a channel (1-based) or a list "1,2,3" for chords. Each channel
//       keeps a cursor, so several lines for the same channel follow each
//       other. v= is the note volume (0..64), pan= sets panning (-100..100) on
//       every note, shift= delays the events by N rows (echoes; events pushed
//       past the end are dropped), tr= transposes by N semitones.
//   CH drums [v=NN] [pan=P] x=INSTRUMENT[@NOTE] ... : grid
//       a drum grid: one character per row, '.' or '-' for nothing, a mapped
//       letter for a hit (upper case at v=, lower case softer). Spaces and '|'
//       are ignored; "r:N" stands for N empty rows. The grid repeats until
//       the end of the pattern.
//
// EVENTS
//   C4 F#3 Bb5            a note (C4 is middle C); a note rings until the next
//                         note or rest on its channel
//   A3+C4+E4              a chord, one note per listed channel
//   r                     rest: releases the note (key off)
//   ~                     hold: the note keeps ringing
//   @name  @name^-5  @name*2  @name^7*4
//                         a phrase, optionally transposed and repeated
//   |                     a bar line, ignored
//   Any event takes a length in rows, ":4"; the length carries over to the
//   following events of the line until changed (it starts at 4). A note may
//   end in "!NN" for its own volume (0..64), e.g. "E5:2!48".

#include "tools/songgen/songgen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

namespace songgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Every pitched sample holds its wave at 128 samples per cycle of C4, so the
// sample rate at C4 is 128 * 261.6256 Hz; XM reaches it with relative note
// +24 and fine tune +2 (within a third of a cent).
constexpr double kRate = 128.0 * 261.6255653;
constexpr int kCycle = 128;
constexpr int kRelativeNote = 24;
constexpr int kFineTune = 2;
constexpr int kKeyOff = 97;
// No harmonic of a pitched instrument reaches past this, at the highest note
// the score gives it: what lies above is heard as hiss, not as brightness.
constexpr double kBandTopHz = 11000;
constexpr double kC4Hz = 261.6255653;

// ---------------------------------------------------------------------------
// Score model

struct Instrument {
  std::string name;
  std::string type;
  std::map<std::string, double> keys;
  std::vector<double> vib{0, 0, 0};
  int line = 0;
  int number = 0;    // 1-based
  double topHz = 0;  // fundamental of the highest note the score plays; 0 none

  // The highest harmonic of the C4 wave that stays below kBandTopHz.
  int HarmonicLimit() const { return topHz > 0 ? std::max(1, static_cast<int>(kBandTopHz / topHz)) : 1 << 20; }

  double Get(const std::string& key, double fallback) const {
    auto it = keys.find(key);
    return it == keys.end() ? fallback : it->second;
  }
  bool IsDrum() const { return type == "kick" || type == "snare" || type == "hat"; }
};

struct Cell {
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
  bool Empty() const { return !note && !instrument && !volume && !effect && !param; }
};

struct Pattern {
  std::string name;
  int rows = 0;
  std::vector<std::vector<Cell>> cells;  // [row][channel]
  std::map<int, int> cursor;             // channel -> next row
};

struct RawEvent {
  std::string token;
  int transpose = 0;
};

struct Score {
  std::string title = "untitled";
  int bpm = 125;
  int speed = 6;
  int channels = 8;
  int restart = 1;
  int volume = 64;
  std::vector<std::pair<std::string, int>> order;  // name, line
  std::vector<Instrument> instruments;
  std::map<std::string, std::vector<std::string>> phrases;
  std::vector<Pattern> patterns;
};

// ---------------------------------------------------------------------------
// Text helpers

std::string StripComment(const std::string& line) {
  for (size_t i = 0; i < line.size(); i++)
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  return line;
}

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string token;
  while (in >> token) out.push_back(token);
  return out;
}

int ParseInt(const std::string& text, int line, const std::string& what) {
  if (text.empty()) throw ScoreError(line, "missing " + what);
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (...) {
    used = 0;
  }
  if (used != text.size()) throw ScoreError(line, "bad " + what + " '" + text + "'");
  return value;
}

double ParseNumber(const std::string& text, int line, const std::string& what) {
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (...) {
    used = 0;
  }
  if (text.empty() || used != text.size() || !std::isfinite(value))
    throw ScoreError(line, "bad " + what + " '" + text + "'");
  return value;
}

// "C4" -> semitones from C0, or nothing when the text is not a note.
std::optional<int> ParsePitch(const std::string& text) {
  static const int kBase[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') return std::nullopt;
  int pitch = kBase[text[0] - 'A'];
  size_t i = 1;
  if (text[i] == '#')
    pitch++, i++;
  else if (text[i] == 'b')
    pitch--, i++;
  if (i + 1 != text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  return pitch + 12 * (text[i] - '0');
}

uint8_t XmNote(int pitch, int line) {
  if (pitch < 0 || pitch > 95) throw ScoreError(line, "note out of range C0..B7");
  return static_cast<uint8_t>(pitch + 1);
}

uint8_t PanByte(int pan) {
  pan = std::clamp(pan, -100, 100);
  return static_cast<uint8_t>(std::clamp(128 + pan * 128 / 100, 0, 255));
}

// ---------------------------------------------------------------------------
// Parser

class Parser {
 public:
  explicit Parser(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines_.push_back(line);
  }

  Score Run() {
    for (size_t i = 0; i < lines_.size(); i++) {
      lineNo_ = static_cast<int>(i) + 1;
      std::string text = StripComment(lines_[i]);
      auto tokens = Split(text);
      if (tokens.empty()) continue;
      Statement(tokens, text);
    }
    if (score_.patterns.empty()) throw ScoreError(lineNo_, "the score has no pattern");
    if (score_.order.empty()) throw ScoreError(lineNo_, "the score has no order list");
    return std::move(score_);
  }

 private:
  void Statement(const std::vector<std::string>& t, const std::string& text) {
    const std::string& word = t[0];
    if (word == "title") {
      size_t at = text.find("title") + 5;
      std::string rest = text.substr(at);
      rest.erase(0, rest.find_first_not_of(" \t\""));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '"' || rest.back() == '\t' || rest.back() == '\r'))
        rest.pop_back();
      score_.title = rest.substr(0, 20);
    } else if (word == "bpm") {
      score_.bpm = Ranged(t, 32, 255, "bpm");
    } else if (word == "speed") {
      score_.speed = Ranged(t, 1, 31, "speed");
    } else if (word == "channels") {
      if (!score_.patterns.empty()) throw ScoreError(lineNo_, "channels must come before patterns");
      score_.channels = Ranged(t, 1, 32, "channel count");
    } else if (word == "restart") {
      score_.restart = Ranged(t, 1, 256, "restart position");
    } else if (word == "volume") {
      score_.volume = Ranged(t, 0, 64, "volume");
    } else if (word == "order") {
      for (size_t i = 1; i < t.size(); i++) score_.order.push_back({t[i], lineNo_});
    } else if (word == "instrument") {
      InstrumentStatement(t);
    } else if (word == "phrase") {
      if (t.size() < 3 || t[2] != ":") throw ScoreError(lineNo_, "expected 'phrase NAME : events'");
      auto& events = score_.phrases[t[1]];
      events.insert(events.end(), t.begin() + 3, t.end());
    } else if (word == "pattern") {
      if (t.size() != 3) throw ScoreError(lineNo_, "expected 'pattern NAME ROWS'");
      for (auto& p : score_.patterns)
        if (p.name == t[1]) throw ScoreError(lineNo_, "pattern '" + t[1] + "' defined twice");
      Pattern p;
      p.name = t[1];
      p.rows = ParseInt(t[2], lineNo_, "row count");
      if (p.rows < 1 || p.rows > 256) throw ScoreError(lineNo_, "a pattern has 1..256 rows");
      p.cells.assign(p.rows, std::vector<Cell>(score_.channels));
      score_.patterns.push_back(std::move(p));
    } else if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      if (score_.patterns.empty()) throw ScoreError(lineNo_, "track line outside a pattern");
      TrackLine(t);
    } else {
      throw ScoreError(lineNo_, "unknown statement '" + word + "'");
    }
  }

  int Ranged(const std::vector<std::string>& t, int lo, int hi, const std::string& what) {
    if (t.size() != 2) throw ScoreError(lineNo_, "expected one value for " + t[0]);
    int v = ParseInt(t[1], lineNo_, what);
    if (v < lo || v > hi)
      throw ScoreError(lineNo_, what + " must be " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
  }

  void InstrumentStatement(const std::vector<std::string>& t) {
    static const char* kTypes[] = {"saw", "pulse", "pad", "keys", "bell", "kick", "snare", "hat"};
    if (t.size() < 3) throw ScoreError(lineNo_, "expected 'instrument NAME TYPE key=value...'");
    Instrument ins;
    ins.name = t[1];
    ins.type = t[2];
    ins.line = lineNo_;
    if (std::find(std::begin(kTypes), std::end(kTypes), ins.type) == std::end(kTypes))
      throw ScoreError(lineNo_, "unknown instrument type '" + ins.type + "'");
    if (FindInstrument(ins.name)) throw ScoreError(lineNo_, "instrument '" + ins.name + "' defined twice");
    if (score_.instruments.size() >= 128) throw ScoreError(lineNo_, "at most 128 instruments");
    ins.number = static_cast<int>(score_.instruments.size()) + 1;
    for (size_t i = 3; i < t.size(); i++) {
      size_t eq = t[i].find('=');
      if (eq == std::string::npos || eq == 0) throw ScoreError(lineNo_, "expected key=value, got '" + t[i] + "'");
      std::string key = t[i].substr(0, eq), value = t[i].substr(eq + 1);
      if (key == "vib") {
        std::vector<double> parts;
        std::string part;
        std::istringstream in(value);
        while (std::getline(in, part, ',')) parts.push_back(ParseNumber(part, lineNo_, "vibrato"));
        if (parts.size() != 3) throw ScoreError(lineNo_, "vib=depth,rate,sweep");
        ins.vib = parts;
      } else {
        ins.keys[key] = ParseNumber(value, lineNo_, key);
      }
    }
    score_.instruments.push_back(std::move(ins));
  }

  const Instrument* FindInstrument(const std::string& name) const {
    for (auto& ins : score_.instruments)
      if (ins.name == name) return &ins;
    return nullptr;
  }

  const Instrument& NeedInstrument(const std::string& name) const {
    const Instrument* ins = FindInstrument(name);
    if (!ins) throw ScoreError(lineNo_, "unknown instrument '" + name + "'");
    return *ins;
  }

  struct TrackOptions {
    int volume = -1;
    std::optional<int> pan;
    int shift = 0;
    int transpose = 0;
  };

  // Reads v=, pan=, shift=, tr=; returns false for keys it does not know.
  bool TrackOption(const std::string& key, const std::string& value, TrackOptions& o) {
    if (key == "v") {
      o.volume = ParseInt(value, lineNo_, "volume");
      if (o.volume < 0 || o.volume > 64) throw ScoreError(lineNo_, "volume must be 0..64");
    } else if (key == "pan") {
      o.pan = ParseInt(value, lineNo_, "panning");
    } else if (key == "shift") {
      o.shift = ParseInt(value, lineNo_, "shift");
      if (o.shift < 0) throw ScoreError(lineNo_, "shift must not be negative");
    } else if (key == "tr") {
      o.transpose = ParseInt(value, lineNo_, "transpose");
    } else {
      return false;
    }
    return true;
  }

  void TrackLine(const std::vector<std::string>& t) {
    Pattern& pat = score_.patterns.back();
    std::vector<int> channels;
    {
      std::string part;
      std::istringstream in(t[0]);
      while (std::getline(in, part, ',')) {
        int ch = ParseInt(part, lineNo_, "channel");
        if (ch < 1 || ch > score_.channels)
          throw ScoreError(lineNo_, "channel " + part + " outside 1.." + std::to_string(score_.channels));
        channels.push_back(ch - 1);
      }
    }
    if (t.size() < 3) throw ScoreError(lineNo_, "expected 'CH INSTRUMENT [options] : events'");
    size_t colon = std::find(t.begin(), t.end(), ":") - t.begin();
    if (colon == t.size()) throw ScoreError(lineNo_, "missing ' : ' before the events");
    bool drums = t[1] == "drums";
    const Instrument* ins = drums ? nullptr : &NeedInstrument(t[1]);
    TrackOptions opt;
    std::map<char, std::pair<const Instrument*, int>> kit;
    for (size_t i = 2; i < colon; i++) {
      size_t eq = t[i].find('=');
      if (eq == std::string::npos) throw ScoreError(lineNo_, "expected key=value, got '" + t[i] + "'");
      std::string key = t[i].substr(0, eq), value = t[i].substr(eq + 1);
      if (TrackOption(key, value, opt)) continue;
      if (drums && key.size() == 1 && std::islower(static_cast<unsigned char>(key[0]))) {
        std::string name = value;
        int pitch = 48;  // C4
        size_t at = value.find('@');
        if (at != std::string::npos) {
          name = value.substr(0, at);
          auto p = ParsePitch(value.substr(at + 1));
          if (!p) throw ScoreError(lineNo_, "bad note in '" + t[i] + "'");
          pitch = *p;
        }
        kit[key[0]] = {&NeedInstrument(name), pitch};
        continue;
      }
      throw ScoreError(lineNo_, "unknown option '" + key + "'");
    }
    int start = pat.cursor[channels[0]];
    int end = drums ? DrumGrid(pat, channels, t, colon + 1, kit, opt, start)
                    : Events(pat, channels, *ins, t, colon + 1, opt, start);
    for (int ch : channels) pat.cursor[ch] = end;
  }

  void Put(Pattern& pat, int row, int ch, const Cell& cell) {
    if (row >= pat.rows) return;  // pushed past the end by shift=
    Cell& c = pat.cells[row][ch];
    if (!c.Empty())
      throw ScoreError(lineNo_, "channel " + std::to_string(ch + 1) + " row " + std::to_string(row) + " of pattern '" +
                                    pat.name + "' is already used");
    c = cell;
  }

  Cell NoteCell(int pitch, const Instrument& ins, int volume, const TrackOptions& opt) {
    Cell c;
    c.note = XmNote(pitch, lineNo_);
    c.instrument = static_cast<uint8_t>(ins.number);
    if (volume >= 0) c.volume = static_cast<uint8_t>(0x10 + volume);
    if (opt.pan) {
      c.effect = 0x08;
      c.param = PanByte(*opt.pan);
    }
    return c;
  }

  void Expand(const std::string& token, int transpose, int depth, std::vector<RawEvent>& out) {
    if (token == "|") return;
    if (token[0] != '@') {
      out.push_back({token, transpose});
      return;
    }
    if (depth > 16) throw ScoreError(lineNo_, "phrases nest too deeply");
    std::string name = token.substr(1);
    int times = 1, shift = 0;
    size_t star = name.find('*');
    if (star != std::string::npos) {
      times = ParseInt(name.substr(star + 1), lineNo_, "repeat count");
      name = name.substr(0, star);
    }
    size_t caret = name.find('^');
    if (caret != std::string::npos) {
      shift = ParseInt(name.substr(caret + 1), lineNo_, "transposition");
      name = name.substr(0, caret);
    }
    auto it = score_.phrases.find(name);
    if (it == score_.phrases.end()) throw ScoreError(lineNo_, "unknown phrase '" + name + "'");
    if (times < 1 || times > 64) throw ScoreError(lineNo_, "repeat count must be 1..64");
    for (int k = 0; k < times; k++)
      for (auto& sub : it->second) Expand(sub, transpose + shift, depth + 1, out);
  }

  int Events(Pattern& pat, const std::vector<int>& channels, const Instrument& ins, const std::vector<std::string>& t,
             size_t first, const TrackOptions& opt, int row) {
    std::vector<RawEvent> events;
    for (size_t i = first; i < t.size(); i++) Expand(t[i], opt.transpose, 0, events);
    int length = 4;
    for (auto& ev : events) {
      std::string head = ev.token;
      int volume = opt.volume;
      size_t bang = head.find('!');
      if (bang != std::string::npos) {
        volume = ParseInt(head.substr(bang + 1), lineNo_, "note volume");
        if (volume < 0 || volume > 64) throw ScoreError(lineNo_, "note volume must be 0..64");
        head = head.substr(0, bang);
      }
      size_t colon = head.find(':');
      if (colon != std::string::npos) {
        length = ParseInt(head.substr(colon + 1), lineNo_, "length");
        if (length < 1) throw ScoreError(lineNo_, "length must be at least 1");
        head = head.substr(0, colon);
      }
      if (row + length > pat.rows)
        throw ScoreError(
            lineNo_, "events run past the end of pattern '" + pat.name + "' (" + std::to_string(pat.rows) + " rows)");
      int at = row + opt.shift;
      if (head == "r") {
        Cell off;
        off.note = kKeyOff;
        for (int ch : channels) Put(pat, at, ch, off);
      } else if (head == "~") {
      } else {
        std::vector<int> pitches;
        std::string part;
        std::istringstream in(head);
        while (std::getline(in, part, '+')) {
          auto p = ParsePitch(part);
          if (!p) throw ScoreError(lineNo_, "not a note or event: '" + ev.token + "'");
          pitches.push_back(*p + ev.transpose);
        }
        if (pitches.size() > channels.size())
          throw ScoreError(lineNo_, "chord '" + head + "' has more notes than channels");
        for (size_t k = 0; k < channels.size(); k++) {
          if (k < pitches.size()) {
            Put(pat, at, channels[k], NoteCell(pitches[k], ins, volume, opt));
          } else {
            Cell off;
            off.note = kKeyOff;
            Put(pat, at, channels[k], off);
          }
        }
      }
      row += length;
    }
    return row;
  }

  int DrumGrid(Pattern& pat, const std::vector<int>& channels, const std::vector<std::string>& t, size_t first,
               const std::map<char, std::pair<const Instrument*, int>>& kit, const TrackOptions& opt, int row) {
    if (channels.size() != 1) throw ScoreError(lineNo_, "a drum grid takes one channel");
    std::string grid;
    for (size_t i = first; i < t.size(); i++) {
      if (t[i].rfind("r:", 0) == 0) {
        int rest = ParseInt(t[i].substr(2), lineNo_, "rest length");
        if (rest < 1 || rest > 256) throw ScoreError(lineNo_, "rest length must be 1..256");
        grid.append(static_cast<size_t>(rest), '.');
        continue;
      }
      for (char c : t[i])
        if (c != '|') grid += c;
    }
    if (grid.empty()) throw ScoreError(lineNo_, "empty drum grid");
    int loud = opt.volume >= 0 ? opt.volume : 64;
    for (size_t k = 0; row < pat.rows; row++, k++) {
      char c = grid[k % grid.size()];
      if (c == '.' || c == '-') continue;
      auto it = kit.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      if (it == kit.end()) throw ScoreError(lineNo_, std::string("drum letter '") + c + "' is not mapped");
      int volume = std::isupper(static_cast<unsigned char>(c)) ? loud : (loud * 5 + 4) / 8;
      Put(pat, row + opt.shift, channels[0], NoteCell(it->second.second, *it->second.first, volume, opt));
    }
    return row;
  }

  std::vector<std::string> lines_;
  int lineNo_ = 0;
  Score score_;
};

// ---------------------------------------------------------------------------
// Synthesis. Each instrument becomes one 16-bit sample with an optional
// forward loop.

struct Sample {
  std::vector<double> data;
  size_t loopStart = 0, loopLength = 0;
};

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  double Next() {  // -1..1
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Magnitude of a two-pole low-pass at harmonic h with its corner at `cut`,
// plus an optional resonant bump at the corner.
double LowPass(double h, double cut, double res) {
  double x = h / std::max(cut, 0.01);
  double g = 1.0 / std::sqrt(1.0 + x * x * x * x);
  if (res > 0) g += res * std::exp(-(x - 1) * (x - 1) * 8.0);
  return g;
}

size_t CyclesFor(double seconds, size_t cycle) {
  return static_cast<size_t>(std::ceil(seconds * kRate / static_cast<double>(cycle)));
}

Sample MakeSaw(const Instrument& in) {
  int harm = static_cast<int>(in.Get("harm", 48));
  double cut = in.Get("cut", 8), cut0 = in.Get("cut0", cut), sweep = in.Get("sweep", 0) / 1000.0;
  double res = in.Get("res", 0), sub = in.Get("sub", 0);
  const size_t loop = 2 * kCycle;  // two cycles so the sub octave fits
  size_t body = sweep > 0 ? CyclesFor(sweep * 4, loop) * loop : 0;
  Sample s;
  s.data.resize(body + loop);
  s.loopStart = body;
  s.loopLength = loop;
  for (size_t n = 0; n < s.data.size(); n++) {
    double t = static_cast<double>(n) / kRate;
    double c = n < body ? cut + (cut0 - cut) * std::exp(-t / sweep) : cut;
    double x = 2 * kPi * static_cast<double>(n % loop) / kCycle;
    double v = sub * std::sin(x / 2);
    for (int h = 1; h <= harm && h < kCycle / 2 && h <= in.HarmonicLimit(); h++)
      v += LowPass(h, c, res) / h * std::sin(h * x);
    s.data[n] = v;
  }
  return s;
}

Sample MakePulse(const Instrument& in) {
  double duty = in.Get("duty", 0.5), pwm = in.Get("pwm", 0);
  int cycles = static_cast<int>(in.Get("cycles", pwm > 0 ? 64 : 1));
  int harm = static_cast<int>(in.Get("harm", 32));
  double cut = in.Get("cut", harm);
  Sample s;
  s.data.resize(static_cast<size_t>(std::max(cycles, 1)) * kCycle);
  s.loopLength = s.data.size();
  for (size_t n = 0; n < s.data.size(); n++) {
    double d = duty + pwm * std::sin(2 * kPi * static_cast<double>(n) / static_cast<double>(s.data.size()));
    double x = 2 * kPi * static_cast<double>(n % kCycle) / kCycle;
    double v = 0;
    for (int h = 1; h <= harm && h < kCycle / 2 && h <= in.HarmonicLimit(); h++)
      v += LowPass(h, cut, 0) * 2 / (kPi * h) * std::sin(kPi * h * d) * std::cos(h * x);
    s.data[n] = v;
  }
  return s;
}

// Detuned saws: over a loop of K cycles of C4 each voice completes K+k
// cycles, so the loop closes exactly and the voices beat slowly.
Sample MakePad(const Instrument& in) {
  const int k = 128;
  const size_t length = static_cast<size_t>(k) * kCycle;
  int voices = std::clamp(static_cast<int>(in.Get("voices", 3)), 1, 7);
  double spread = in.Get("spread", 1), cut = in.Get("cut", 10), oct = in.Get("oct", 0.3);
  int harm = static_cast<int>(in.Get("harm", 40));
  Noise phase(static_cast<uint32_t>(in.Get("seed", in.number)));
  struct Voice {
    double cycles, level;
  };
  std::vector<Voice> vs;
  for (int v = 0; v < voices; v++) {
    double off = std::round((v - (voices - 1) / 2.0) * spread);
    vs.push_back({k + off, 1.0});
  }
  if (oct > 0) vs.push_back({2.0 * k + 1, oct});
  Sample s;
  s.data.assign(length, 0.0);
  s.loopLength = length;
  for (auto& v : vs) {
    for (int h = 1; h <= harm; h++) {
      double step = 2 * kPi * h * v.cycles / static_cast<double>(length);
      if (h * v.cycles / static_cast<double>(length) > 0.45) break;
      if (h * v.cycles / k > in.HarmonicLimit()) break;
      double amp = v.level * LowPass(h * v.cycles / k, cut, 0) / h;
      double ph = kPi * (phase.Next() + 1);
      for (size_t n = 0; n < length; n++) s.data[n] += amp * std::sin(step * static_cast<double>(n) + ph);
    }
  }
  return s;
}

struct Partial {
  int harmonic;
  double level, decay, rest;  // decay in seconds, rest = fraction left after it
};

// Harmonics that fade at their own rates during the body, then one cycle
// with what is left loops.
Sample MakePartials(const std::vector<Partial>& partials, double bodySeconds, int limit) {
  size_t body = CyclesFor(bodySeconds, kCycle) * kCycle;
  Sample s;
  s.data.resize(body + kCycle);
  s.loopStart = body;
  s.loopLength = kCycle;
  for (size_t n = 0; n < s.data.size(); n++) {
    double t = static_cast<double>(std::min(n, body)) / kRate;
    double x = 2 * kPi * static_cast<double>(n % kCycle) / kCycle;
    double v = 0;
    for (auto& p : partials) {
      if (p.harmonic >= kCycle / 2 || p.harmonic > limit) continue;
      double a = p.level * (p.rest + (1 - p.rest) * std::exp(-t / p.decay));
      v += a * std::sin(p.harmonic * x);
    }
    s.data[n] = v;
  }
  return s;
}

Sample MakeKeys(const Instrument& in) {
  double b = in.Get("bright", 1), d = in.Get("decay", 1);
  int tine = static_cast<int>(in.Get("tine", 7));
  return MakePartials({{1, 1.0, 2.0 * d, 0.6},
                       {2, 0.45 * b, 0.5 * d, 0.15},
                       {3, 0.18 * b, 0.25 * d, 0.05},
                       {4, 0.10 * b, 0.15 * d, 0.0},
                       {tine, 0.30 * b, 0.03 * d, 0.0}},
                      1.0 * d, in.HarmonicLimit());
}

Sample MakeBell(const Instrument& in) {
  double b = in.Get("bright", 1), d = in.Get("decay", 1);
  return MakePartials({{1, 1.0, 1.2 * d, 0.5},
                       {2, 0.55 * b, 0.6 * d, 0.1},
                       {3, 0.40 * b, 0.3 * d, 0.0},
                       {5, 0.30 * b, 0.15 * d, 0.0},
                       {8, 0.22 * b, 0.07 * d, 0.0},
                       {12, 0.12 * b, 0.04 * d, 0.0}},
                      1.0 * d, in.HarmonicLimit());
}

Sample MakeKick(const Instrument& in) {
  double f0 = in.Get("f0", 150), f1 = in.Get("f1", 45);
  double pd = in.Get("pdecay", 40) / 1000, dec = in.Get("decay", 260) / 1000;
  double click = in.Get("click", 0.25), drive = std::max(in.Get("drive", 1.8), 0.1);
  Noise noise(static_cast<uint32_t>(in.Get("seed", in.number)));
  Sample s;
  s.data.resize(static_cast<size_t>(std::min(dec * 4, 1.2) * kRate));
  double phase = 0;
  for (size_t n = 0; n < s.data.size(); n++) {
    double t = static_cast<double>(n) / kRate;
    double f = f1 + (f0 - f1) * std::exp(-t / pd);
    phase += 2 * kPi * f / kRate;
    double env = std::exp(-t / dec) * std::min(1.0, t / 0.0008);
    double v = std::sin(phase) * env + click * noise.Next() * std::exp(-t / 0.004);
    s.data[n] = std::tanh(drive * v) / std::tanh(drive);
  }
  return s;
}

// One-pole filters used by the noise drums.
struct OnePole {
  double a, y = 0, x1 = 0;
  explicit OnePole(double hz) : a(std::exp(-2 * kPi * hz / kRate)) {}
  double Low(double x) { return y = (1 - a) * x + a * y; }
  double High(double x) {
    y = a * (y + x - x1);
    x1 = x;
    return y;
  }
};

Sample MakeSnare(const Instrument& in) {
  double freq = in.Get("freq", 190), tone = in.Get("tone", 0.5), td = in.Get("tdecay", 70) / 1000;
  double level = in.Get("noise", 0.9), dec = in.Get("decay", 150) / 1000;
  OnePole hp(in.Get("hp", 800)), hp2(in.Get("hp", 800)), lp(in.Get("lp", 9000));
  Noise noise(static_cast<uint32_t>(in.Get("seed", in.number)));
  Sample s;
  s.data.resize(static_cast<size_t>(std::min(dec * 5, 1.0) * kRate));
  double p1 = 0, p2 = 0;
  for (size_t n = 0; n < s.data.size(); n++) {
    double t = static_cast<double>(n) / kRate;
    double bend = 1 + 0.3 * std::exp(-t / 0.01);
    p1 += 2 * kPi * freq * bend / kRate;
    p2 += 2 * kPi * freq * 1.62 * bend / kRate;
    double attack = std::min(1.0, t / 0.0005);
    double body = tone * (std::sin(p1) + 0.5 * std::sin(p2)) * std::exp(-t / td);
    double hiss = level * hp2.High(hp.High(lp.Low(noise.Next()))) * std::exp(-t / dec) * 2.0;
    s.data[n] = attack * (body + hiss);
  }
  return s;
}

Sample MakeHat(const Instrument& in) {
  double dec = in.Get("decay", 50) / 1000, metal = in.Get("metal", 0.5), tune = in.Get("tune", 1);
  double cutHz = in.Get("hp", 7000);
  OnePole h1(cutHz), h2(cutHz), h3(cutHz);
  Noise noise(static_cast<uint32_t>(in.Get("seed", in.number)));
  static const double kMetal[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double phases[6] = {};
  Sample s;
  size_t length = static_cast<size_t>(std::min(dec * 6, 1.2) * kRate);
  s.data.resize(length);
  for (size_t n = 0; n < length; n++) {
    double t = static_cast<double>(n) / kRate;
    double m = 0;
    for (int k = 0; k < 6; k++) {
      phases[k] += kMetal[k] * 2.0 * tune / kRate;
      m += (phases[k] - std::floor(phases[k]) < 0.5) ? 1.0 : -1.0;
    }
    double x = (1 - metal) * noise.Next() + metal * m / 6.0;
    double env = std::exp(-t / dec) * std::min(1.0, t / 0.0004);
    double tail = std::min(1.0, static_cast<double>(length - n) / (0.01 * kRate));
    s.data[n] = h3.High(h2.High(h1.High(x))) * env * tail;
  }
  return s;
}

// A windowed-sinc (Blackman) low-pass with its corner at `hz`, for the noise
// of the drums, which would otherwise fill the band up to the sample's
// Nyquist frequency with hiss.
void BandLimit(std::vector<double>& data, double hz) {
  constexpr int kHalf = 63;
  const double fc = hz / kRate;
  double taps[2 * kHalf + 1], sum = 0;
  for (int i = -kHalf; i <= kHalf; i++) {
    const double x = 2 * kPi * fc * i, w = 2 * kPi * (i + kHalf) / (2 * kHalf);
    const double sinc = i == 0 ? 2 * fc : std::sin(x) / (kPi * i);
    taps[i + kHalf] = sinc * (0.42 - 0.5 * std::cos(w) + 0.08 * std::cos(2 * w));
    sum += taps[i + kHalf];
  }
  std::vector<double> out(data.size(), 0.0);
  for (size_t n = 0; n < data.size(); n++) {
    double v = 0;
    for (int i = -kHalf; i <= kHalf; i++) {
      const long m = static_cast<long>(n) - i;
      if (m >= 0 && m < static_cast<long>(data.size())) v += taps[i + kHalf] * data[static_cast<size_t>(m)];
    }
    out[n] = v / sum;
  }
  data = std::move(out);
}

Sample Synthesise(const Instrument& in) {
  if (in.type == "saw") return MakeSaw(in);
  if (in.type == "pulse") return MakePulse(in);
  if (in.type == "pad") return MakePad(in);
  if (in.type == "keys") return MakeKeys(in);
  if (in.type == "bell") return MakeBell(in);
  Sample s = in.type == "kick" ? MakeKick(in) : in.type == "snare" ? MakeSnare(in) : MakeHat(in);
  BandLimit(s.data, kBandTopHz - 1000);
  return s;
}

std::vector<int16_t> Quantise(const std::vector<double>& data) {
  double peak = 0;
  for (double v : data) peak = std::max(peak, std::fabs(v));
  double gain = peak > 0 ? 0.95 * 32767 / peak : 0;
  std::vector<int16_t> out(data.size());
  for (size_t i = 0; i < data.size(); i++)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(data[i] * gain, -32767.0, 32767.0)));
  return out;
}

// ---------------------------------------------------------------------------
// XM writer

class Writer {
 public:
  void U8(int v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void U16(int v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(static_cast<int>(v & 0xFFFF));
    U16(static_cast<int>(v >> 16));
  }
  void Text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; i++) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> bytes;
};

void WritePattern(Writer& w, const Pattern& p, int channels) {
  Writer data;
  for (int r = 0; r < p.rows; r++) {
    for (int ch = 0; ch < channels; ch++) {
      const Cell& c = p.cells[r][ch];
      int flags = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
                  (c.param ? 16 : 0);
      data.U8(flags);
      if (c.note) data.U8(c.note);
      if (c.instrument) data.U8(c.instrument);
      if (c.volume) data.U8(c.volume);
      if (c.effect) data.U8(c.effect);
      if (c.param) data.U8(c.param);
    }
  }
  w.U32(9);
  w.U8(0);
  w.U16(p.rows);
  w.U16(static_cast<int>(data.bytes.size()));
  w.bytes.insert(w.bytes.end(), data.bytes.begin(), data.bytes.end());
}

void WriteInstrument(Writer& w, const Instrument& in, int bpm) {
  Sample s = Synthesise(in);
  std::vector<int16_t> pcm = Quantise(s.data);
  auto ticks = [bpm](double ms) { return static_cast<int>(std::lround(ms / 1000.0 * bpm * 0.4)); };

  w.U32(263);
  w.Text(in.name, 22);
  w.U8(0);
  w.U16(1);
  w.U32(40);
  for (int i = 0; i < 96; i++) w.U8(0);

  // Volume envelope: attack, decay to the sustain point, release.
  std::vector<std::pair<int, int>> env;
  int sustainPoint = 0;
  bool useEnvelope = !in.IsDrum() || in.keys.count("a") || in.keys.count("d") || in.keys.count("r");
  if (useEnvelope) {
    int a = ticks(in.Get("a", 0)), d = ticks(in.Get("d", 0)), r = ticks(in.Get("r", in.IsDrum() ? 0 : 60));
    int sus = std::clamp(static_cast<int>(in.Get("s", in.IsDrum() ? 0 : 64)), 0, 64);
    int x = 0;
    if (a > 0) {
      env.push_back({0, 0});
      x = a;
    }
    env.push_back({x, 64});
    if (sus != 64 || d > 0) {
      x += std::max(d, 1);
      env.push_back({x, sus});
    }
    sustainPoint = static_cast<int>(env.size()) - 1;
    x += std::max(r, 1);
    env.push_back({x, 0});
  }
  for (int i = 0; i < 12; i++) {
    bool used = i < static_cast<int>(env.size());
    w.U16(used ? env[i].first : 0);
    w.U16(used ? env[i].second : 0);
  }
  for (int i = 0; i < 12; i++) w.U32(0);  // panning envelope
  w.U8(static_cast<int>(env.size()));
  w.U8(0);
  w.U8(sustainPoint);
  w.U8(0);
  w.U8(0);
  w.U8(0);
  w.U8(0);
  w.U8(0);
  w.U8(useEnvelope ? (in.IsDrum() ? 1 : 3) : 0);  // on, and sustain for pitched types
  w.U8(0);
  w.U8(0);  // vibrato: sine
  w.U8(std::clamp(static_cast<int>(in.vib[2]), 0, 255));
  w.U8(std::clamp(static_cast<int>(in.vib[0]), 0, 15));
  w.U8(std::clamp(static_cast<int>(in.vib[1]), 0, 63));
  w.U16(std::clamp(static_cast<int>(in.Get("fade", 0)), 0, 0xFFF));
  for (int i = 0; i < 22; i++) w.U8(0);

  // Sample header.
  w.U32(static_cast<uint32_t>(pcm.size() * 2));
  w.U32(static_cast<uint32_t>(s.loopStart * 2));
  w.U32(static_cast<uint32_t>(s.loopLength * 2));
  w.U8(std::clamp(static_cast<int>(in.Get("vol", 64)), 0, 64));
  w.U8(kFineTune);
  w.U8(0x10 | (s.loopLength ? 1 : 0));
  w.U8(PanByte(static_cast<int>(in.Get("pan", 0))));
  w.U8(kRelativeNote);
  w.U8(0);
  w.Text(in.name, 22);

  int16_t previous = 0;
  for (int16_t v : pcm) {
    w.U16(static_cast<uint16_t>(static_cast<int16_t>(v - previous)));
    previous = v;
  }
}

}  // namespace

CompiledSong CompileScore(const std::string& scoreText) {
  Score score = Parser(scoreText).Run();
  std::vector<int> order;
  for (auto& [name, line] : score.order) {
    const std::string& wanted = name;
    auto it =
        std::find_if(score.patterns.begin(), score.patterns.end(), [&](const Pattern& p) { return p.name == wanted; });
    if (it == score.patterns.end()) throw ScoreError(line, "order names unknown pattern '" + name + "'");
    order.push_back(static_cast<int>(it - score.patterns.begin()));
  }
  if (order.size() > 256) throw ScoreError(score.order.back().second, "order list longer than 256");
  if (score.restart > static_cast<int>(order.size())) throw ScoreError(0, "restart position beyond the order list");
  if (score.patterns.size() > 256) throw ScoreError(0, "more than 256 patterns");

  // Each pitched instrument is band-limited for the highest note it plays.
  std::vector<int> top(score.instruments.size() + 1, 0);
  for (const Pattern& p : score.patterns)
    for (const auto& row : p.cells)
      for (const Cell& c : row)
        if (c.instrument && c.instrument < top.size() && c.note && c.note < kKeyOff)
          top[c.instrument] = std::max<int>(top[c.instrument], c.note);
  for (Instrument& in : score.instruments)
    if (!in.IsDrum() && top[size_t(in.number)]) in.topHz = kC4Hz * std::pow(2.0, (top[size_t(in.number)] - 49) / 12.0);

  // The global volume is set on the first row played, in the first channel
  // with no effect of its own there.
  if (score.volume != 64 && !order.empty()) {
    std::vector<Cell>& first = score.patterns[size_t(order[0])].cells[0];
    auto free = std::find_if(first.begin(), first.end(), [](const Cell& c) { return !c.effect && !c.param; });
    if (free == first.end()) throw ScoreError(0, "no channel free for the global volume on the first row");
    free->effect = 0x10;  // G: set global volume
    free->param = static_cast<uint8_t>(score.volume);
  }

  Writer w;
  w.Text("Extended Module: ", 17);
  w.Text(score.title, 20);
  w.U8(0x1A);
  w.Text("Quillmar songgen", 20);
  w.U16(0x0104);
  w.U32(276);
  w.U16(static_cast<int>(order.size()));
  w.U16(score.restart - 1);
  w.U16(score.channels);
  w.U16(static_cast<int>(score.patterns.size()));
  w.U16(static_cast<int>(score.instruments.size()));
  w.U16(1);  // linear frequency table
  w.U16(score.speed);
  w.U16(score.bpm);
  for (int i = 0; i < 256; i++) w.U8(i < static_cast<int>(order.size()) ? order[i] : 0);
  for (auto& p : score.patterns) WritePattern(w, p, score.channels);
  for (auto& in : score.instruments) WriteInstrument(w, in, score.bpm);

  CompiledSong song;
  song.module = std::move(w.bytes);
  song.title = score.title;
  song.channels = score.channels;
  song.patterns = static_cast<int>(score.patterns.size());
  song.instruments = static_cast<int>(score.instruments.size());
  song.orderLength = static_cast<int>(order.size());
  for (int index : order) song.seconds += score.patterns[index].rows * score.speed * 2.5 / score.bpm;
  return song;
}

}  // namespace songgen
