// qmpack building the sample issue from its sources: the manifest, 66
// articles, the picture's colour reduction and the three songs' checks, to
// the data files in memory (nothing written).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "tools/qmpack/qmpack.h"

namespace {

void BM_QmpackBuildSampleIssue(benchmark::State& state) {
  const std::filesystem::path src = std::filesystem::path(QM_SOURCE_DIR) / "issue";
  size_t bytes = 0;
  for (auto _ : state) {
    try {
      qmpack::IssueFiles issue = qmpack::BuildIssue(src);
      bytes = 0;
      for (const auto& file : issue.files) bytes += file.second.size();
      benchmark::DoNotOptimize(bytes);
    } catch (const qmpack::InputError& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QmpackBuildSampleIssue)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
