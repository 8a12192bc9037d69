// songgen command line:
//   songgen SCORE OUT.xm          compile a score into a module
//   songgen --render MODULE WAV   play a module once through into a 44.1 kHz
//                                 16-bit stereo WAV (for listening, sox stat)
//   songgen --info MODULE...      print duration and channel count as
//                                 libopenmpt sees them
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tools/songgen/songgen.h"

namespace {

// Returns false when the file cannot be opened, leaving out untouched; an empty file succeeds with
// an empty string.
bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Returns null when libopenmpt rejects the bytes. Otherwise the caller owns the module and must
// pass it to openmpt_module_destroy.
openmpt_module* Load(const std::string& bytes) {
  return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
}

// Writes the low byte first, as WAV requires, whatever the host's byte order. Negative samples
// keep their two's complement bits: -2 becomes FE FF.
void Put16(std::ofstream& out, int v) {
  out.put(static_cast<char>(v & 0xFF));
  out.put(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::ofstream& out, uint32_t v) {
  Put16(out, static_cast<int>(v & 0xFFFF));
  Put16(out, static_cast<int>(v >> 16));
}

int Render(const char* modulePath, const char* wavPath) {
  std::string bytes;
  if (!ReadFile(modulePath, bytes)) {
    std::cerr << "cannot read " << modulePath << "\n";
    return 1;
  }
  openmpt_module* mod = Load(bytes);
  if (!mod) {
    std::cerr << modulePath << ": libopenmpt cannot load it\n";
    return 1;
  }
  const int rate = 44100;
  // A stereo frame is two floats, so 4096 frames need 8192 of them.
  std::vector<float> all, buffer(2 * 4096);
  for (;;) {
    size_t frames = openmpt_module_read_interleaved_float_stereo(mod, rate, 4096, buffer.data());
    // The module plays once by default, so a read of 0 frames marks its end and is what stops the
    // loop.
    if (frames == 0) break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * frames);
  }
  // Measured before the clamping below, so a peak above 1.0 shows that the WAV was clipped.
  float peak = 0;
  double sum = 0;
  for (float v : all) {
    peak = std::max(peak, std::fabs(v));
    sum += static_cast<double>(v) * v;
  }
  std::ofstream out(wavPath, std::ios::binary);
  uint32_t dataBytes = static_cast<uint32_t>(all.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the data
  // header, then the samples. One second is 88200 samples or 176400 bytes, giving 176436.
  Put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  // Format 1 is plain PCM. The later fields must agree with each other: 2 channels of 16 bits make
  // 4 bytes a frame, hence rate * 4 bytes a second.
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, rate);
  Put32(out, rate * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, dataBytes);
  // Clamped before scaling, as a value beyond 32767 would wrap to the opposite sign in Put16.
  for (float v : all) Put16(out, static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
  // The floors keep log10 away from zero, so silence or an empty render prints -180 dBFS. The rms
  // takes 10 and not 20 because it works on the mean square.
  std::printf("%s: %.1f s rendered, peak %.3f (%.1f dBFS), rms %.1f dBFS\n", wavPath, all.size() / 2.0 / rate, peak,
              20 * std::log10(std::max(peak, 1e-9f)),
              10 * std::log10(std::max(sum / std::max<size_t>(all.size(), 1), 1e-18)));
  openmpt_module_destroy(mod);
  return 0;
}

int Info(int argc, char** argv) {
  int status = 0;
  // Modules start after --info. One that fails sets the exit status to 1, but the rest are still
  // listed.
  for (int i = 2; i < argc; i++) {
    std::string bytes;
    openmpt_module* mod = ReadFile(argv[i], bytes) ? Load(bytes) : nullptr;
    if (!mod) {
      std::cerr << argv[i] << ": cannot load\n";
      status = 1;
      continue;
    }
    const char* type = openmpt_module_get_metadata(mod, "type");
    std::printf("%s: %s, %.1f s, %d channels, %d patterns, %d instruments, %zu bytes\n", argv[i], type,
                openmpt_module_get_duration_seconds(mod), openmpt_module_get_num_channels(mod),
                openmpt_module_get_num_patterns(mod), openmpt_module_get_num_instruments(mod), bytes.size());
    // The string belongs to the caller and must go back through libopenmpt's own free, after
    // printf has used it.
    openmpt_free_string(type);
    openmpt_module_destroy(mod);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--render") return Render(argv[2], argv[3]);
  // Must come before the argc check below: --info with one module also has argc 3 and would be
  // compiled as a score.
  if (argc >= 3 && std::string(argv[1]) == "--info") return Info(argc, argv);
  if (argc != 3) {
    std::cerr << "usage: songgen SCORE OUT.xm | --render MODULE OUT.wav | --info MODULE...\n";
    return 2;
  }
  std::string text;
  if (!ReadFile(argv[1], text)) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  try {
    // Compiles before the output is opened, so an error in the score leaves an existing OUT.xm as
    // it was.
    songgen::CompiledSong song = songgen::CompileScore(text);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(song.module.data()), static_cast<std::streamsize>(song.module.size()));
    // Also catches a failed open, since the stream then stays in its failed state through the
    // write.
    if (!out) {
      std::cerr << "cannot write " << argv[2] << "\n";
      return 1;
    }
    std::printf("%s: \"%s\", %d channels, %d patterns, %d orders, %d instruments, %.1f s, %zu bytes\n", argv[2],
                song.title.c_str(), song.channels, song.patterns, song.orderLength, song.instruments, song.seconds,
                song.module.size());
  } catch (const songgen::ScoreError& e) {
    std::cerr << argv[1] << ":" << e.what() << "\n";
    return 1;
  }
  return 0;
}
