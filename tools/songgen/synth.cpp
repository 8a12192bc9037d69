// The instruments' samples, computed from simple waveforms: nothing is
// sampled from elsewhere.
#include <algorithm>
#include <cmath>

#include "tools/songgen/score.h"

namespace songgen {
namespace {

// A xorshift generator: the same seed gives the same run of values, which keeps the module's bytes
// repeatable. The + 1 keeps seed 0 from starting at state 0, which the shifts could not leave.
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
  // The corner is a harmonic number, not a frequency in Hz. At h equal to cut, x is 1 and the gain
  // about 0.71 before any resonance.
  double x = h / std::max(cut, 0.01);
  double g = 1.0 / std::sqrt(1.0 + x * x * x * x);
  if (res > 0) g += res * std::exp(-(x - 1) * (x - 1) * 8.0);
  return g;
}

// Rounds up to whole cycles, so a body of this length ends where the waveform starts again and the
// loop joins it without a step.
size_t CyclesFor(double seconds, size_t cycle) {
  return static_cast<size_t>(std::ceil(seconds * kRate / static_cast<double>(cycle)));
}

// Adds up sine harmonics at 1/h, each weighted by LowPass. An optional body carries the filter
// sweep from cut0 to cut; the loop after it holds the filter still, so it can repeat.
Sample MakeSaw(const Instrument& in) {
  int harm = static_cast<int>(in.Get("harm", 48));
  double cut = in.Get("cut", 8), cut0 = in.Get("cut0", cut), sweep = in.Get("sweep", 0) / 1000.0;
  double res = in.Get("res", 0), sub = in.Get("sub", 0);
  const size_t loop = 2 * kCycle;  // two cycles so the sub octave fits
  // The body lasts at least four sweep constants, when under 2% of the distance from cut0 to cut
  // is left, so the filter barely jumps at the loop. A sweep of 0 gives no body, and the division
  // by sweep below is then not reached.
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
    // Harmonics stop below half the samples in a cycle, where they would alias, and at the limit
    // set by the instrument's highest note.
    for (int h = 1; h <= harm && h < kCycle / 2 && h <= in.HarmonicLimit(); h++)
      v += LowPass(h, c, res) / h * std::sin(h * x);
    s.data[n] = v;
  }
  return s;
}

// Sums the Fourier series of a pulse whose width is the fraction d of a cycle, leaving out the
// constant term. At d = 0.5 the even harmonics vanish, which gives a square wave.
Sample MakePulse(const Instrument& in) {
  double duty = in.Get("duty", 0.5), pwm = in.Get("pwm", 0);
  int cycles = static_cast<int>(in.Get("cycles", pwm > 0 ? 64 : 1));
  int harm = static_cast<int>(in.Get("harm", 32));
  double cut = in.Get("cut", harm);
  Sample s;
  s.data.resize(static_cast<size_t>(std::max(cycles, 1)) * kCycle);
  // The whole sample loops. The width swings through exactly one sine over it, so it has the same
  // value at both ends; more cycles make a slower swing.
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
    // Rounding to whole cycles is what lets each voice close the loop. Three voices with spread 1
    // complete 127, 128 and 129 cycles.
    double off = std::round((v - (voices - 1) / 2.0) * spread);
    vs.push_back({k + off, 1.0});
  }
  // An octave up would be 256 cycles; the extra one makes this voice beat against the others.
  if (oct > 0) vs.push_back({2.0 * k + 1, oct});
  Sample s;
  s.data.assign(length, 0.0);
  s.loopLength = length;
  for (auto& v : vs) {
    for (int h = 1; h <= harm; h++) {
      double step = 2 * kPi * h * v.cycles / static_cast<double>(length);
      // Cycles per sample, stopped a little short of the Nyquist limit of 0.5. The value grows
      // with h, so later harmonics can be dropped too.
      if (h * v.cycles / static_cast<double>(length) > 0.45) break;
      // Measured in harmonics of C4, as the filter corner is, so the first harmonic of the octave
      // voice counts as about 2.
      if (h * v.cycles / k > in.HarmonicLimit()) break;
      double amp = v.level * LowPass(h * v.cycles / k, cut, 0) / h;
      // A random start from 0 to 2 pi keeps the harmonics from lining up into one sharp peak. The
      // draws follow voice and harmonic order, so reordering these loops changes the sound.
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
    // Time stops at the end of the body, so the levels stay constant through the looped cycle and
    // it repeats evenly.
    double t = static_cast<double>(std::min(n, body)) / kRate;
    double x = 2 * kPi * static_cast<double>(n % kCycle) / kCycle;
    double v = 0;
    for (auto& p : partials) {
      if (p.harmonic >= kCycle / 2 || p.harmonic > limit) continue;
      // Falls from level towards level * rest. With level 1 and rest 0.6, one decay constant
      // leaves 0.6 + 0.4 * 0.37, about 0.75.
      double a = p.level * (p.rest + (1 - p.rest) * std::exp(-t / p.decay));
      v += a * std::sin(p.harmonic * x);
    }
    s.data[n] = v;
  }
  return s;
}

// The fundamental fades slowly over a short, bright strike from the tine harmonic. The bright key
// scales everything above the fundamental, and decay stretches the fades and the body together.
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

// Only the first two partials have a rest level, so the loop holds little more than those once the
// upper ones have rung out.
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

// A sine falling from f0 to f1, with a short burst of noise at the start, both pushed through a
// soft clipper. It runs for four decay constants, up to 1.2 s: the default 260 ms gives 1.04 s.
Sample MakeKick(const Instrument& in) {
  double f0 = in.Get("f0", 150), f1 = in.Get("f1", 45);
  double pd = in.Get("pdecay", 40) / 1000, dec = in.Get("decay", 260) / 1000;
  // The floor on drive keeps the division by tanh(drive) away from zero.
  double click = in.Get("click", 0.25), drive = std::max(in.Get("drive", 1.8), 0.1);
  Noise noise(static_cast<uint32_t>(in.Get("seed", in.number)));
  Sample s;
  s.data.resize(static_cast<size_t>(std::min(dec * 4, 1.2) * kRate));
  double phase = 0;
  for (size_t n = 0; n < s.data.size(); n++) {
    double t = static_cast<double>(n) / kRate;
    double f = f1 + (f0 - f1) * std::exp(-t / pd);
    // The phase is summed step by step because the frequency changes; computing it as f * t would
    // bend the pitch wrongly.
    phase += 2 * kPi * f / kRate;
    // A 0.8 ms ramp softens the onset of the tone. The noise click has its own envelope and starts
    // at full level.
    double env = std::exp(-t / dec) * std::min(1.0, t / 0.0008);
    double v = std::sin(phase) * env + click * noise.Next() * std::exp(-t / 0.004);
    s.data[n] = std::tanh(drive * v) / std::tanh(drive);
  }
  return s;
}

// One-pole filters used by the noise drums.
struct OnePole {
  // The filter's memory lives here, so one object serves one signal, fed in order. Low and High
  // share y and must not be mixed on the same object.
  double a, y = 0, x1 = 0;
  explicit OnePole(double hz) : a(std::exp(-2 * kPi * hz / kRate)) {}
  double Low(double x) { return y = (1 - a) * x + a * y; }
  double High(double x) {
    // Passes changes in the input; a constant input dies away to zero.
    y = a * (y + x - x1);
    x1 = x;
    return y;
  }
};

// Two decaying sines make the drum's body and filtered noise its rattle, each with its own decay.
Sample MakeSnare(const Instrument& in) {
  double freq = in.Get("freq", 190), tone = in.Get("tone", 0.5), td = in.Get("tdecay", 70) / 1000;
  double level = in.Get("noise", 0.9), dec = in.Get("decay", 150) / 1000;
  // Two high-passes in series cut the lows more steeply than one. Each needs its own state.
  OnePole hp(in.Get("hp", 800)), hp2(in.Get("hp", 800)), lp(in.Get("lp", 9000));
  Noise noise(static_cast<uint32_t>(in.Get("seed", in.number)));
  Sample s;
  s.data.resize(static_cast<size_t>(std::min(dec * 5, 1.0) * kRate));
  double p1 = 0, p2 = 0;
  for (size_t n = 0; n < s.data.size(); n++) {
    double t = static_cast<double>(n) / kRate;
    // The pitch starts 30% sharp and settles with a 10 ms constant: 190 Hz begins at 247.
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

// Mixes noise with six square waves, then keeps the top of the spectrum with three high-passes in
// a row. At metal 0 it is all noise, at 1 all squares.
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
      // Phases count cycles, so the fractional part tells which half of the square wave is
      // playing. At tune 1 the first one runs at 2 * 205.3 = 410.6 Hz.
      phases[k] += kMetal[k] * 2.0 * tune / kRate;
      m += (phases[k] - std::floor(phases[k]) < 0.5) ? 1.0 : -1.0;
    }
    double x = (1 - metal) * noise.Next() + metal * m / 6.0;
    double env = std::exp(-t / dec) * std::min(1.0, t / 0.0004);
    // Fades the last 10 ms to almost nothing. With a long decay the 1.2 s cap cuts in while the
    // hat still sounds, and the sudden end would click.
    double tail = std::min(1.0, static_cast<double>(length - n) / (0.01 * kRate));
    s.data[n] = h3.High(h2.High(h1.High(x))) * env * tail;
  }
  return s;
}

// A windowed-sinc (Blackman) low-pass with its corner at `hz`, for the noise
// of the drums, which would otherwise fill the band up to the sample's
// Nyquist frequency with hiss.
void BandLimit(std::vector<double>& data, double hz) {
  // 63 taps on each side of the centre. The symmetry means the filter adds no delay, so the drum's
  // attack stays in place.
  constexpr int kHalf = 63;
  const double fc = hz / kRate;
  double taps[2 * kHalf + 1], sum = 0;
  for (int i = -kHalf; i <= kHalf; i++) {
    const double x = 2 * kPi * fc * i, w = 2 * kPi * (i + kHalf) / (2 * kHalf);
    // At i = 0 the quotient would be 0 / 0; 2 * fc is its limit.
    const double sinc = i == 0 ? 2 * fc : std::sin(x) / (kPi * i);
    taps[i + kHalf] = sinc * (0.42 - 0.5 * std::cos(w) + 0.08 * std::cos(2 * w));
    sum += taps[i + kHalf];
  }
  // The result needs its own buffer, since each output reads neighbours that must still be
  // unfiltered. Samples beyond either end count as silence.
  std::vector<double> out(data.size(), 0.0);
  for (size_t n = 0; n < data.size(); n++) {
    double v = 0;
    for (int i = -kHalf; i <= kHalf; i++) {
      const long m = static_cast<long>(n) - i;
      if (m >= 0 && m < static_cast<long>(data.size())) v += taps[i + kHalf] * data[static_cast<size_t>(m)];
    }
    // Dividing by the sum of the taps gives a gain of 1 at the lowest frequencies.
    out[n] = v / sum;
  }
  data = std::move(out);
}

}  // namespace

// Pitched types limit their harmonics while building them, so they return early. Drums contain
// noise and are filtered afterwards, with the corner 1000 Hz under kBandTopHz because the filter
// rolls off gradually. A type not named here is built as a hat.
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

// Scales the loudest sample to 95% of full range, so a peak of 2.0 becomes 31129. Levels inside a
// generator therefore set only the balance of its parts; loudness comes from the vol key in the
// sample header. Silence gets gain 0 instead of a division by zero.
std::vector<int16_t> Quantise(const std::vector<double>& data) {
  double peak = 0;
  for (double v : data) peak = std::max(peak, std::fabs(v));
  double gain = peak > 0 ? 0.95 * 32767 / peak : 0;
  std::vector<int16_t> out(data.size());
  for (size_t i = 0; i < data.size(); i++)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(data[i] * gain, -32767.0, 32767.0)));
  return out;
}

}  // namespace songgen
