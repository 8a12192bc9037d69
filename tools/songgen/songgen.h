// songgen: compiles a text score into a FastTracker XM module whose
// instruments are synthesised here. The score format is described at the top
// of tools/songgen/score.h and in issue/music/README.md.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace songgen {

// A fault in the score, with the line it was found on (1-based).
class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct CompiledSong {
  std::vector<uint8_t> module;  // the XM file's bytes
  std::string title;
  int channels = 0;
  int patterns = 0;
  int instruments = 0;
  int orderLength = 0;
  double seconds = 0;  // playing time of the order list once through
};

// Parses the score and builds the module. Same text, same bytes.
CompiledSong CompileScore(const std::string& scoreText);

}  // namespace songgen
