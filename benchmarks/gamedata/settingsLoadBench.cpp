// Loading a 20 MB XML tree: the game data application's settings load (every
// file of "game/xml" into the settings tree, one kvgLoadXML step at a time,
// then the "_extends" resolution) against tinyxml2 parsing the same files
// into documents. The files are generated at start in a scratch folder.
// Compare the two rows (bytes per second), not absolute times.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/Utilities/DataKey.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 20;
constexpr size_t kFileBytes = 1u << 20;

// One file: a top element of unit records with attributes, nested elements
// and texts, in the subset of XML both readers take.
std::string MakeFile(int index)
{
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<units" + std::to_string(index) + ">\n";
  for (int i = 0; text.size() < kFileBytes; i++) {
    std::string n = std::to_string(i);
    text += "\t<unit id=\"" + n + "\" kind=\"settler\" team=\"" + std::to_string(i % 4) + "\">\n";
    text += "\t\t<name>Settler number " + n + "</name>\n";
    text += "\t\t<hp>" + std::to_string(10 + i % 90) + "</hp>\n";
    text += "\t\t<speed>" + std::to_string(1 + i % 7) + ".5</speed>\n";
    text += "\t\t<inventory><slot item=\"wood\" count=\"3\"/><slot item=\"stone\" count=\"1\"/></inventory>\n";
    text += "\t\t<description>A settler of the town, who carries goods and builds houses.</description>\n";
    text += "\t</unit>\n";
  }
  text += "</units" + std::to_string(index) + ">\n";
  return text;
}

struct Corpus {
  fs::path folder;
  std::vector<std::string> files;
  size_t bytes = 0;

  Corpus()
  {
    char name[] = "/tmp/kvbench_gamedata_XXXXXX";
    const char *made = mkdtemp(name);
    folder = made ? made : "/tmp";
    fs::create_directories(folder / "game/xml");
    for (int i = 0; i < kFiles; i++) {
      std::string path = (folder / "game/xml" / ("units" + std::to_string(i) + ".xml")).string();
      std::string text = MakeFile(i);
      std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
      files.push_back(path);
      bytes += text.size();
    }
  }
  ~Corpus()
  {
    std::error_code error;
    fs::remove_all(folder, error);
  }
};

const Corpus &TheCorpus()
{
  static Corpus corpus;
  return corpus;
}

void SettingsLoad(benchmark::State &state)
{
  const Corpus &corpus = TheCorpus();
  fs::path previous = fs::current_path();
  fs::current_path(corpus.folder);
  for (auto _ : state) {
    KVG::GameApp app("game/xml", KVG::kDefaultDataKey);
    while (app.IsLoading())
      app.LoadNextXML();
    if (app.GetSettings()->GetRoot()->GetChildCount() != kFiles)
      state.SkipWithError("files missing from the settings tree");
    benchmark::DoNotOptimize(app.GetSettings()->GetRoot());
  }
  fs::current_path(previous);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
}

void TinyXml2Load(benchmark::State &state)
{
  const Corpus &corpus = TheCorpus();
  for (auto _ : state) {
    std::vector<tinyxml2::XMLDocument *> documents;
    for (const std::string &path : corpus.files) {
      documents.push_back(new tinyxml2::XMLDocument);
      if (documents.back()->LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        state.SkipWithError("tinyxml2 refused a file");
    }
    benchmark::DoNotOptimize(documents.data());
    for (tinyxml2::XMLDocument *d : documents)
      delete d;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
}

} // namespace

BENCHMARK(SettingsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(TinyXml2Load)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
