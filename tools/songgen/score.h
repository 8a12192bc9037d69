// The composer's score as it is read (score_parser.cpp, score_text.cpp), the
// samples made for its instruments (synth.cpp), and what the files of the
// composer share. Only those files include it.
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
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/songgen/songgen.h"

namespace songgen {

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

// The score's text: comments, tokens, numbers, notes (score_text.cpp).
std::string StripComment(const std::string& line);
std::vector<std::string> Split(const std::string& text);
int ParseInt(const std::string& text, int line, const std::string& what);
double ParseNumber(const std::string& text, int line, const std::string& what);
// "C4" -> semitones from C0, or nothing when the text is not a note.
std::optional<int> ParsePitch(const std::string& text);
uint8_t XmNote(int pitch, int line);
uint8_t PanByte(int pan);

// Reads a score; ScoreError names the line of its first fault (score_parser.cpp).
Score ParseScore(const std::string& text);

// Each instrument becomes one 16-bit sample with an optional forward loop
// (synth.cpp).
struct Sample {
  std::vector<double> data;
  size_t loopStart = 0, loopLength = 0;
};
Sample Synthesise(const Instrument& in);
// The sample's values scaled to 16 bits, its peak at 95%.
std::vector<int16_t> Quantise(const std::vector<double>& data);

}  // namespace songgen
