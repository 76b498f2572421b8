// Reading every member of a 50 MB zip volume through the resource manager,
// against `unzip -p` of the same volume. The volume is made at start-up with
// Debian's zip in a temporary folder (deflated text and stored noise) and
// removed at the end; the ratio of the two times is printed last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"

namespace fs = std::filesystem;

namespace {

// makeVolume sets the folder and the volume's path, scanVolume fills the member names from them,
// and the benchmarks only read all three, so main runs both steps before any benchmark.
fs::path gFolder;
std::string gVolume;
std::vector<std::string> gMembers;

// Text of random words and numbers (deflates about 3:1) and plain noise
// (stored), so that the volume holds both kinds of member.
void makeVolume()
{
  gFolder = fs::temp_directory_path() / ("kvres-bench-" + std::to_string(getpid()));
  fs::path src = gFolder / "src";
  fs::create_directories(src / "text");
  fs::create_directories(src / "noise");
  // A fixed seed, so each run packs the same words and the same noise.
  std::mt19937 rng(11);
  const char *words[] = {"terrain", "building", "settler", "river", "quarry", "granary", "forest", "road",
                         "market", "harbour", "mill",     "tower",  "bridge", "field",   "well",   "gate"};
  for (int f = 0; f < 30; ++f) {
    std::ofstream out(src / "text" / ("part" + std::to_string(f) + ".txt"), std::ios::binary);
    std::string chunk;
    // Stops at the first length of 3 MiB or more, so a part overruns by less than one word and
    // number. Thirty parts make about 90 MiB, some 30 MiB once deflated; with 20 MiB of noise that
    // gives the 50 MB volume.
    while (chunk.size() < (3u << 20)) {
      chunk += words[rng() % 16];
      chunk += ' ';
      chunk += std::to_string(rng() % 100000);
      chunk += (rng() % 8) ? ' ' : '\n';
    }
    out << chunk;
  }
  for (int f = 0; f < 10; ++f) {
    std::ofstream out(src / "noise" / ("blob" + std::to_string(f) + ".bin"), std::ios::binary);
    std::string blob(2u << 20, '\0');
    for (char &c : blob)
      c = static_cast<char>(rng());
    out << blob;
  }
  // mod lies beside src, not above it, so the mod path set in scanVolume covers the zip and not
  // the loose sources.
  fs::create_directories(gFolder / "mod");
  gVolume = (gFolder / "mod" / "data.zip").string();
  // Run from inside src so that the members are named text/... and noise/..., without the
  // temporary path; a failed cd fails the whole command.
  std::string cmd = "cd '" + src.string() + "' && zip -q -r '" + gVolume + "' text noise";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "bench_resources: zip failed\n");
    std::exit(1);
  }
  fs::remove_all(src);
}

void scanVolume()
{
  _StringTable::create();
  ResManager::create();
  std::string mod = (gFolder / "mod").string();
  const char *paths[] = {mod.c_str()};
  ResourceManager->setModPaths(1, paths);
  const char *name = nullptr;
  std::string pattern = mod + "/data/*";
  // Each call takes the object found before and goes on from there, until null ends the walk. The
  // pattern is the volume's path without .zip, and only entries flagged as lying in a volume are
  // kept.
  for (ResourceObject *obj = ResourceManager->findMatch(pattern.c_str(), &name); obj;
       obj = ResourceManager->findMatch(pattern.c_str(), &name, obj))
    if (obj->flags & ResourceObject::VolumeBlock)
      gMembers.push_back(name);
}

void BM_ResourceManagerReadAll(benchmark::State &state)
{
  std::vector<char> buffer(64 * 1024);
  U64 bytes = 0;
  for (auto _ : state) {
    for (const std::string &member : gMembers) {
      Stream *s = ResourceManager->openStream(member.c_str());
      if (!s) {
        state.SkipWithError("a member did not open");
        return;
      }
      // Counts down what is left, so an empty member is never read and the last read asks for the
      // remainder alone: a 2 MiB blob takes 32 full buffers.
      for (U32 left = s->getStreamSize(); left;) {
        U32 n = left < buffer.size() ? left : static_cast<U32>(buffer.size());
        if (!s->read(n, buffer.data())) {
          state.SkipWithError("a member did not read");
          // This return skips the close below, so the stream is closed here too.
          ResourceManager->closeStream(s);
          return;
        }
        left -= n;
        bytes += n;
      }
      ResourceManager->closeStream(s);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_UnzipPipe(benchmark::State &state)
{
  std::string cmd = "unzip -p '" + gVolume + "' > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0)
      state.SkipWithError("unzip failed");
}

// Real time, because unzip works in a child process whose processor time would not be counted
// here. UseRealTime and MinTime also become part of the benchmark's name, which main looks up.
BENCHMARK(BM_ResourceManagerReadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UnzipPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run> &runs) override
  {
    // The accumulated time is in seconds whatever unit is displayed: 2.4 s over 8 iterations is
    // kept as 0.3. A later run of the same name replaces the earlier one.
    for (const Run &run : runs)
      if (run.iterations)
        seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

} // namespace

int main(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  makeVolume();
  scanVolume();
  std::printf("volume: %s, %.1f MB, %zu members\n", gVolume.c_str(), fs::file_size(gVolume) / 1048576.0,
              gMembers.size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The keys must match the registered names to the letter. A name that did not run, as under a
  // filter, reads as 0, and the ratio is then left out instead of dividing by zero.
  double ours = reporter.seconds["BM_ResourceManagerReadAll/min_time:2.000/real_time"];
  double unzip = reporter.seconds["BM_UnzipPipe/min_time:2.000/real_time"];
  if (ours > 0 && unzip > 0)
    std::printf("ratio resource manager / unzip -p: %.2f (below 1 is faster than unzip)\n", ours / unzip);
  ResManager::destroy();
  fs::remove_all(gFolder);
  return 0;
}
