// The reader on real XML it did not write: the XML files of the machine's
// /usr/share are each accepted or refused with an error, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFiles = 500;

class CountingSink : public KVG::ErrorHandler {
public:
  void Error(const KVG::KVString &) override { reports++; }
  void Alert(const KVG::KVString &) override { reports++; }
  long reports = 0;
};
constexpr std::uintmax_t kMaxSize = 1u << 20;

std::vector<fs::path> SystemXmlFiles()
{
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied, error);
  for (fs::recursive_directory_iterator end; !error && it != end && files.size() < kMaxFiles; it.increment(error)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    std::error_code fileError;
    if (ext != ".xml" || !it->is_regular_file(fileError))
      continue;
    std::uintmax_t size = it->file_size(fileError);
    if (!fileError && size <= kMaxSize)
      files.push_back(it->path());
  }
  return files;
}

} // namespace

TEST(SystemXml, EveryFileIsAcceptedOrRefusedWithAnError)
{
  std::vector<fs::path> files = SystemXmlFiles();
  if (files.empty())
    GTEST_SKIP() << "no XML files under /usr/share";
  int accepted = 0, refused = 0;
  for (const fs::path &path : files) {
    // The strict entry point: a document, or a record saying what was wrong.
    try {
      KVG::XMLDocument *document = KVG::XMLDocument::ParseFile(path.c_str());
      ASSERT_NE(document, nullptr) << path;
      EXPECT_NE(document->GetTopElement(), nullptr) << path;
      delete document;
      accepted++;
    } catch (KVG::Exception *e) {
      EXPECT_GT(e->GetMessage().Length(), 0) << path;
      delete e;
      refused++;
    }
    // The game's own load path: reports, and a tree of what it read.
    CountingSink sink;
    KVG::XMLSettings settings(&sink);
    KVG::DataStream *stream = KVG::OpenLooseFileStream(path.c_str());
    ASSERT_NE(stream, nullptr) << path;
    KVG::XMLDocument document;
    EXPECT_TRUE(document.Load(path.c_str(), stream, &sink)) << path;
    stream->Close();
    settings.AddDocument(document);
    settings.ResolveExtends(settings.GetRoot());
  }
  std::printf("%zu files: %d accepted, %d refused\n", files.size(), accepted, refused);
  EXPECT_EQ(accepted + refused, static_cast<int>(files.size()));
}
