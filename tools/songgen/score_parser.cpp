// The score read into its model: the statements, the instruments, and each
// pattern's track lines as cells.
#include <algorithm>
#include <sstream>

#include "tools/songgen/score.h"

namespace songgen {
namespace {

// Reads a score from top to bottom into one Score. Run cleans and splits each line, and Statement
// acts on its first word. The order of lines matters: a track line fills the pattern opened last,
// and the instruments and phrases it uses must already stand above it. TrackLine reads channels
// and options, then Events or DrumGrid writes cells through NoteCell and Put and answers the row
// where the next line for those channels goes on. A fault throws ScoreError with the current line
// number, which ends the reading.
class Parser {
 public:
  explicit Parser(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines_.push_back(line);
  }

  Score Run() {
    for (size_t i = 0; i < lines_.size(); i++) {
      // Set before the line is looked at, and counted for blank and comment lines too, so that
      // errors name the line as an editor shows it.
      lineNo_ = static_cast<int>(i) + 1;
      std::string text = StripComment(lines_[i]);
      auto tokens = Split(text);
      if (tokens.empty()) continue;
      Statement(tokens, text);
    }
    // Faults of the whole score can only be known at the end, so they carry the number of the last
    // line.
    if (score_.patterns.empty()) throw ScoreError(lineNo_, "the score has no pattern");
    if (score_.order.empty()) throw ScoreError(lineNo_, "the score has no order list");
    // Moves the score out, so a Parser is good for one Run.
    return std::move(score_);
  }

 private:
  void Statement(const std::vector<std::string>& t, const std::string& text) {
    const std::string& word = t[0];
    if (word == "title") {
      // The title is cut from the line's text and not from its tokens, which keeps the spacing
      // between its words. The first "title" found is the statement word itself.
      size_t at = text.find("title") + 5;
      std::string rest = text.substr(at);
      // With nothing but blanks and quotes left, the search answers npos and erase empties the
      // string, so the title becomes empty.
      rest.erase(0, rest.find_first_not_of(" \t\""));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '"' || rest.back() == '\t' || rest.back() == '\r'))
        rest.pop_back();
      score_.title = rest.substr(0, 20);
    } else if (word == "bpm") {
      score_.bpm = Ranged(t, 32, 255, "bpm");
    } else if (word == "speed") {
      score_.speed = Ranged(t, 1, 31, "speed");
    } else if (word == "channels") {
      // A pattern's rows are made as wide as the channel count at that moment; a later change
      // would leave earlier patterns with another width.
      if (!score_.patterns.empty()) throw ScoreError(lineNo_, "channels must come before patterns");
      score_.channels = Ranged(t, 1, 32, "channel count");
    } else if (word == "restart") {
      score_.restart = Ranged(t, 1, 256, "restart position");
    } else if (word == "volume") {
      score_.volume = Ranged(t, 0, 64, "volume");
    } else if (word == "order") {
      // Names are not looked up here, so an order may stand above its patterns. The line is kept
      // beside each name.
      for (size_t i = 1; i < t.size(); i++) score_.order.push_back({t[i], lineNo_});
    } else if (word == "instrument") {
      InstrumentStatement(t);
    } else if (word == "phrase") {
      // The colon must be a token of its own. The events after it are stored unread, so a wrong
      // one shows only when a track line uses the phrase, and under that line's number.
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
      // Checked before the cells are made, so a negative or huge count never sizes the vector.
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

  // Takes exactly one value; both ends of the range are allowed.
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
    // Numbers follow the order of definition from 1, and cells refer to an instrument by this
    // number, 0 meaning none.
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
        // A key given twice keeps its last value. Keys are not compared with the instrument's type
        // here.
        ins.keys[key] = ParseNumber(value, lineNo_, key);
      }
    }
    score_.instruments.push_back(std::move(ins));
  }

  // The pointer leads into score_.instruments and holds only until another instrument is added.
  // TrackLine may keep such pointers because a track line adds none.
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
    // -1 means not given, which leaves the cell's volume empty; v=0 is a volume of its own.
    int volume = -1;
    // Optional, because negative numbers and 0 are real pannings and none is free to mean "not
    // given".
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
        // Channels are 1-based in the score and 0-based from here on. The list cannot be empty,
        // since the token starts with a digit.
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
      // The common options are tried first, so "v" in a drum line is the volume and cannot stand
      // for a drum.
      if (TrackOption(key, value, opt)) continue;
      if (drums && key.size() == 1 && std::islower(static_cast<unsigned char>(key[0]))) {
        std::string name = value;
        // Pitches are semitones from C0, so C4 is 4 * 12 = 48.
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
    // Several channels start together at the cursor of the first one listed, 0 when it has none
    // yet, and afterwards share one cursor. If channel 1 stands at row 8 and channel 2 at row 16,
    // "1,2" starts at 8 and ends with both at the same row.
    int start = pat.cursor[channels[0]];
    int end = drums ? DrumGrid(pat, channels, t, colon + 1, kit, opt, start)
                    : Events(pat, channels, *ins, t, colon + 1, opt, start);
    for (int ch : channels) pat.cursor[ch] = end;
  }

  // Cells are written only here. A second write to a filled cell is a fault, so two lines cannot
  // silently replace each other's notes; the row needs no lower bound, as shift= is never
  // negative.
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
    // XM's volume column sets volumes 0 to 64 as 0x10 to 0x50, so v=48 is stored as 0x40. A
    // negative volume leaves the column 0, which is empty.
    if (volume >= 0) c.volume = static_cast<uint8_t>(0x10 + volume);
    if (opt.pan) {
      // Effect 8 is XM's set panning, with the position as its parameter.
      c.effect = 0x08;
      c.param = PanByte(*opt.pan);
    }
    return c;
  }

  // Flattens phrases into plain events, each with its total transposition. Shifts add up on the
  // way down: tr=2 over "@a^7", with "@b^-5" inside a, moves the notes of b by 2 + 7 - 5 = 4.
  void Expand(const std::string& token, int transpose, int depth, std::vector<RawEvent>& out) {
    if (token == "|") return;
    if (token[0] != '@') {
      out.push_back({token, transpose});
      return;
    }
    // Stops a phrase that contains itself, directly or through others, which would otherwise
    // recurse without end.
    if (depth > 16) throw ScoreError(lineNo_, "phrases nest too deeply");
    std::string name = token.substr(1);
    int times = 1, shift = 0;
    // The repeat is cut off before the transposition, as it is written last: "@riff^7*4" gives 4
    // times, then "riff^7" gives the shift 7.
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
    // Lies outside the loop so that a length carries over to later events, even out of a phrase
    // into what follows it. The volume is set anew for each event.
    int length = 4;
    for (auto& ev : events) {
      std::string head = ev.token;
      int volume = opt.volume;
      // "!" is cut before ":" because it is written after it: "E5:2!48" gives volume 48, then
      // length 2, then the note E5.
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
      // Tested without shift=, so events must fit the pattern as written, while an echo pushed
      // past the end is dropped by Put.
      if (row + length > pat.rows)
        throw ScoreError(
            lineNo_, "events run past the end of pattern '" + pat.name + "' (" + std::to_string(pat.rows) + " rows)");
      int at = row + opt.shift;
      if (head == "r") {
        // A rest puts a key off in its first row only; its length just moves the row on. A hold
        // writes no cell, so the earlier note rings on.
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
          // The transposition applies to each note of a chord.
          pitches.push_back(*p + ev.transpose);
        }
        if (pitches.size() > channels.size())
          throw ScoreError(lineNo_, "chord '" + head + "' has more notes than channels");
        for (size_t k = 0; k < channels.size(); k++) {
          if (k < pitches.size()) {
            Put(pat, at, channels[k], NoteCell(pitches[k], ins, volume, opt));
          } else {
            // Channels without a note in this chord get a key off, so that a larger chord before
            // it does not ring on in them. With channels 1,2,3 the event "A3+C4" silences channel
            // 3.
            Cell off;
            off.note = kKeyOff;
            Put(pat, at, channels[k], off);
          }
        }
      }
      row += length;
    }
    // The row answered leaves out shift=, so a following line continues from the unshifted
    // position.
    return row;
  }

  int DrumGrid(Pattern& pat, const std::vector<int>& channels, const std::vector<std::string>& t, size_t first,
               const std::map<char, std::pair<const Instrument*, int>>& kit, const TrackOptions& opt, int row) {
    if (channels.size() != 1) throw ScoreError(lineNo_, "a drum grid takes one channel");
    std::string grid;
    for (size_t i = first; i < t.size(); i++) {
      // Looked for before the token is read letter by letter, or its "r", ":" and digits would be
      // taken as grid characters.
      if (t[i].rfind("r:", 0) == 0) {
        int rest = ParseInt(t[i].substr(2), lineNo_, "rest length");
        if (rest < 1 || rest > 256) throw ScoreError(lineNo_, "rest length must be 1..256");
        grid.append(static_cast<size_t>(rest), '.');
        continue;
      }
      for (char c : t[i])
        if (c != '|') grid += c;
    }
    // The loop below divides by the grid's length, so an empty grid has to stop here.
    if (grid.empty()) throw ScoreError(lineNo_, "empty drum grid");
    int loud = opt.volume >= 0 ? opt.volume : 64;
    // The grid starts over from its first character wherever the cursor stands: 8 characters from
    // row 16 are used up at row 23, and row 24 takes the first again. The row ends at the
    // pattern's end, leaving no room there for later events on this channel.
    for (size_t k = 0; row < pat.rows; row++, k++) {
      char c = grid[k % grid.size()];
      if (c == '.' || c == '-') continue;
      auto it = kit.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      if (it == kit.end()) throw ScoreError(lineNo_, std::string("drum letter '") + c + "' is not mapped");
      // A lower case hit gets five eighths of the loud volume, rounded: 64 gives (320 + 4) / 8 =
      // 40, and 48 gives 30.
      int volume = std::isupper(static_cast<unsigned char>(c)) ? loud : (loud * 5 + 4) / 8;
      Put(pat, row + opt.shift, channels[0], NoteCell(it->second.second, *it->second.first, volume, opt));
    }
    return row;
  }

  std::vector<std::string> lines_;
  // The line being read, from 1; 0 until Run has read one.
  int lineNo_ = 0;
  Score score_;
};

}  // namespace

Score ParseScore(const std::string& text) { return Parser(text).Run(); }

}  // namespace songgen
