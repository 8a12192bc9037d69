// songgen: a small composer. It reads a text score (its format in
// tools/songgen/score.h) and writes a FastTracker XM module (16-bit samples,
// linear frequencies) whose instruments are all computed here from simple
// waveforms.
#include "tools/songgen/songgen.h"

#include <algorithm>
#include <cmath>

#include "tools/songgen/score.h"

namespace songgen {
namespace {

// Appends values low byte first, the order XM uses. U8 keeps just the low 8 bits, so a caller must
// bring its value into range first.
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
  // Fills a fixed-width field: longer text is cut and shorter text is padded with zeros. Text that
  // fills the width gets no terminator.
  void Text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; i++) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> bytes;
};

// Packs the cells row by row into a buffer of their own, because the pattern header in front of
// them has to state their packed size.
void WritePattern(Writer& w, const Pattern& p, int channels) {
  Writer data;
  for (int r = 0; r < p.rows; r++) {
    for (int ch = 0; ch < channels; ch++) {
      const Cell& c = p.cells[r][ch];
      // Bit 7 marks a packed cell, and the low bits say which fields follow, in this same order.
      // Note 49 with instrument 2 becomes 0x83, 49, 2; an empty cell is the single byte 0x80. A
      // parameter without an effect still gets written, since effect 0 with a parameter is an
      // arpeggio.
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
  // The header's own length: 4 bytes for this field, 1 for the packing type, 2 for the rows and 2
  // for the data size.
  w.U32(9);
  w.U8(0);
  w.U16(p.rows);
  w.U16(static_cast<int>(data.bytes.size()));
  w.bytes.insert(w.bytes.end(), data.bytes.begin(), data.bytes.end());
}

// Writes the instrument header, its one sample header and then the sample data, in the fixed order
// XM expects. Adding or dropping a byte here shifts everything after it.
void WriteInstrument(Writer& w, const Instrument& in, int bpm) {
  Sample s = Synthesise(in);
  std::vector<int16_t> pcm = Quantise(s.data);
  // Envelope positions count player ticks, of which there are bpm * 0.4 a second. At 125 bpm that
  // is 50, so 60 ms becomes 3 ticks.
  auto ticks = [bpm](double ms) { return static_cast<int>(std::lround(ms / 1000.0 * bpm * 0.4)); };

  // Size of the instrument header from this field through the 22 reserved bytes below. The 40
  // further down is the size of one sample header.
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
    // With no attack the envelope starts at full level on tick 0. The max(..., 1) calls below keep
    // each point later than the one before, even for a zero decay or release. A pitched instrument
    // with the defaults at 125 bpm gets (0, 64) and (3, 0).
    env.push_back({x, 64});
    if (sus != 64 || d > 0) {
      x += std::max(d, 1);
      env.push_back({x, sus});
    }
    // The last point before the release. Pitched types hold here until key off; drums leave the
    // sustain bit clear and run on to zero.
    sustainPoint = static_cast<int>(env.size()) - 1;
    x += std::max(r, 1);
    env.push_back({x, 0});
  }
  // The table has 12 slots whatever the envelope uses, which is at most 4.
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
  // The header wants sweep, depth, rate, so the vib values are taken in the order 2, 0, 1.
  w.U8(std::clamp(static_cast<int>(in.vib[2]), 0, 255));
  w.U8(std::clamp(static_cast<int>(in.vib[0]), 0, 15));
  w.U8(std::clamp(static_cast<int>(in.vib[1]), 0, 63));
  w.U16(std::clamp(static_cast<int>(in.Get("fade", 0)), 0, 0xFFF));
  for (int i = 0; i < 22; i++) w.U8(0);

  // Sample header.
  w.U32(static_cast<uint32_t>(pcm.size() * 2));
  // Lengths and loop points are in bytes, two for each 16-bit sample.
  w.U32(static_cast<uint32_t>(s.loopStart * 2));
  w.U32(static_cast<uint32_t>(s.loopLength * 2));
  w.U8(std::clamp(static_cast<int>(in.Get("vol", 64)), 0, 64));
  w.U8(kFineTune);
  // 0x10 marks 16-bit data and 1 a forward loop.
  w.U8(0x10 | (s.loopLength ? 1 : 0));
  w.U8(PanByte(static_cast<int>(in.Get("pan", 0))));
  w.U8(kRelativeNote);
  w.U8(0);
  w.Text(in.name, 22);

  // XM stores differences between samples. A step too large for 16 bits wraps, and the player's
  // sum wraps back: -30000 to 30000 is stored as -5536.
  int16_t previous = 0;
  for (int16_t v : pcm) {
    w.U16(static_cast<uint16_t>(static_cast<int16_t>(v - previous)));
    previous = v;
  }
}

}  // namespace

// Resolves and checks the order list, adjusts the parsed score, then writes it out. The
// adjustments have to come first: topHz must be set before WriteInstrument synthesises, and the
// global volume must be in its cell before WritePattern packs it.
CompiledSong CompileScore(const std::string& scoreText) {
  Score score = ParseScore(scoreText);
  std::vector<int> order;
  for (auto& [name, line] : score.order) {
    // Before C++20 a lambda can't capture a structured binding, hence the plain reference.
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
  // Indexed by instrument number, which starts at 1, so slot 0 stays unused. Key-offs are left out
  // because they have no pitch.
  for (const Pattern& p : score.patterns)
    for (const auto& row : p.cells)
      for (const Cell& c : row)
        if (c.instrument && c.instrument < top.size() && c.note && c.note < kKeyOff)
          top[c.instrument] = std::max<int>(top[c.instrument], c.note);
  // Note 49 is C4, so note 61 gives twice kC4Hz. An instrument with no counted note keeps the
  // topHz it had.
  for (Instrument& in : score.instruments)
    if (!in.IsDrum() && top[size_t(in.number)]) in.topHz = kC4Hz * std::pow(2.0, (top[size_t(in.number)] - 49) / 12.0);

  // The global volume is set on the first row played, in the first channel
  // with no effect of its own there.
  if (score.volume != 64 && !order.empty()) {
    std::vector<Cell>& first = score.patterns[size_t(order[0])].cells[0];
    // A cell with just a parameter is taken too, being an arpeggio.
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
  // Header size counted from this field: 4 bytes, eight 16-bit values and the 256-byte order
  // table.
  w.U32(276);
  w.U16(static_cast<int>(order.size()));
  // The score counts restart positions from 1, the module from 0.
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
  // A row lasts speed ticks of 2.5 / bpm seconds. 64 rows at speed 6 and 125 bpm take 7.68 s.
  for (int index : order) song.seconds += score.patterns[index].rows * score.speed * 2.5 / score.bpm;
  return song;
}

}  // namespace songgen
