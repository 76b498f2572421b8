/*
 * Checks how templates with bracketed references are split into pieces and expanded into random
 * text. Templates are gathered in named lists inside one shared generator; CreateText picks an
 * entry from a list and follows each reference into the list it names. The tests cover filling
 * from settings, missing and empty lists, the even choice among alternatives, and the limit that
 * ends self-references.
 */
#include <map>
#include <memory>

#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/randomTextGenerator.h"
#include "profileTestSupport.h"
#include "src/kvg/Random.h"

using KVG::KVString;
using KVG::RandomTextEntry;
using KVG::RandomTextGenerator;

namespace {

RandomTextGenerator *Generator() { return RandomTextGenerator::GetSingleton(); }

std::string Text(const KVString &text) { return text.CStr(); }

// A report handler that turns any error or alert into a test failure.
class NoReports : public KVG::ErrorHandler {
public:
  void Error(const KVG::KVString &) override { ADD_FAILURE(); }
  void Alert(const KVG::KVString &) override { ADD_FAILURE(); }
};

class RandomTexts : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The generator is a singleton, so templates left by another test would mix with those added
    // here.
    Generator()->Clear();
    // A fixed seed makes the draws, and so the counts below, the same on each run.
    KVG::SeedStdRandom(7);
  }
  void TearDown() override { Generator()->Clear(); }
};

KVString Echo(const KVString &name) { return KVString("<") + name + ">"; }

} // namespace

TEST(RandomTextEntry, TemplatesSplitIntoLiteralsAndReferences)
{
  // A reference keeps its opening bracket and loses the closing one, which tells it apart from
  // literal text. Adjacent references have an empty literal between them. An unclosed bracket runs
  // to the end, except at the very start, where the text yields no pieces. A lone "]" is plain
  // text.
  struct Case {
    const char *text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"plain text", {"plain text"}},
      {"", {""}},
      {"[first][last]", {"[first", "", "[last"}},
      {"Old [name] of [town]", {"Old ", "[name", " of ", "[town"}},
      {"[a|b] x", {"[a|b", " x"}},
      {"[open", {}},
      {"text [open", {"text ", "[open"}},
      {"a]b[c]", {"a]b", "[c"}},
  };
  for (const Case &c : cases) {
    RandomTextEntry entry(c.text);
    std::vector<std::string> pieces;
    for (S32 i = 0; i < entry.GetPieceCount(); i++)
      pieces.push_back(entry.GetPiece(i).CStr());
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST_F(RandomTexts, TheListsComeFromTheSettings)
{
  NoReports reports;
  KVG::XMLSettings settings(&reports);
  std::string xml = "<rtg><first>Brook</first><first>Ash</first><last>fen</last>"
                    "<town>[first][last]</town><sign>Welcome to [town]!</sign></rtg>";
  KVG::XMLDocument document;
  KVG::DataStream *stream = KVG::OpenMemoryStream(xml.data(), static_cast<S32>(xml.size()));
  document.Load("rtg.xml", stream, &reports);
  stream->Close();
  ASSERT_TRUE(settings.AddDocument(document));

  Generator()->LoadFromSettings();
  std::map<std::string, int> seen;
  for (int i = 0; i < 200; i++)
    seen[Text(Generator()->CreateText("sign"))]++;
  // The size is checked first because operator[] below would insert a missing text and hide its
  // absence.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_GT(seen["Welcome to Brookfen!"], 0);
  EXPECT_GT(seen["Welcome to Ashfen!"], 0);

  // A second fill adds every template again.
  Generator()->LoadFromSettings();
  // The settings hold two "first" entries and one "sign", so two fills give 4 and 2.
  EXPECT_EQ(Generator()->FindList("first")->GetCount(), 4);
  EXPECT_EQ(Generator()->FindList("sign")->GetCount(), 2);
}

TEST_F(RandomTexts, MissingListsGiveTheErrorTextOrTheFallback)
{
  Generator()->AddTemplate("town", "Brookfen");
  EXPECT_EQ(Text(Generator()->CreateText("")), "");
  EXPECT_EQ(Text(Generator()->CreateText("nowhere")), RandomTextGenerator::kErrorText);
  // The fallback receives the name of the missing list, and its answer replaces the error text.
  EXPECT_EQ(Text(Generator()->CreateText("nowhere", Echo)), "<nowhere>");

  KVG::List *empty = new KVG::List;
  ASSERT_TRUE(Generator()->AddList("empty", empty));
  EXPECT_FALSE(Generator()->AddList("empty", empty));
  // A list that exists but holds nothing gives the error text even though a fallback is passed.
  EXPECT_EQ(Text(Generator()->CreateText("empty", Echo)), RandomTextGenerator::kErrorText);

  Generator()->AddTemplate("hail", "Hail [lord] of [town], [empty]");
  // All three outcomes meet in one text: a fallback for the missing list, a real entry, and the
  // error text in place of the empty list.
  EXPECT_EQ(Text(Generator()->CreateText("hail", Echo)), "Hail <lord> of Brookfen, RTG ERROR: Cannot Create Text");
  RandomTextEntry open("[town] and [open");
  // The unclosed reference is still looked up, under the name "open".
  EXPECT_EQ(Text(open.Expand(Echo)), "Brookfen and <open>");
}

TEST_F(RandomTexts, AlternativesAreTakenAlike)
{
  for (const char *name : {"a", "b", "c"})
    Generator()->AddTemplate(name, name);
  std::map<std::string, int> seen;
  // Each name is expected 1000 times with a tolerance of 150, nearly six standard deviations of
  // about 26.
  const int draws = 3000;
  for (int i = 0; i < draws; i++)
    seen[Text(Generator()->CreateText("a|b|c"))]++;
  ASSERT_EQ(seen.size(), 3u);
  for (const auto &[text, count] : seen)
    EXPECT_NEAR(count, draws / 3, draws / 20) << text;
}

TEST_F(RandomTexts, SelfReferencesStopAtTheDepthLimit)
{
  // A chain exactly as deep as the limit still expands.
  const int depth = RandomTextGenerator::kMaxDepth;
  // This makes depth - 1 templates that each name the next, and "end" makes the chain exactly
  // depth lists long. "deeper" then adds the one level too many.
  for (int i = 0; i < depth - 1; i++)
    Generator()->AddTemplate(("l" + std::to_string(i)).c_str(), ("[l" + std::to_string(i + 1) + "]").c_str());
  Generator()->AddTemplate(("l" + std::to_string(depth - 1)).c_str(), "end");
  EXPECT_EQ(Text(Generator()->CreateText("l0")), "end");
  Generator()->AddTemplate("deeper", "[l0]");
  ConsoleLines lines;
  EXPECT_EQ(Text(Generator()->CreateText("deeper")), RandomTextGenerator::kErrorText);
  EXPECT_EQ(lines.containing("nest deeper than").size(), 1u);

  // A list that refers to itself, directly, twice per text, or by way of
  // another list: each gives up with one error.
  Generator()->AddTemplate("loop", "x[loop]");
  // Two references per text double the work at each level, so giving up has to end the whole
  // expansion and not just one branch.
  Generator()->AddTemplate("tree", "[tree][tree]");
  Generator()->AddTemplate("ping", "[pong]");
  Generator()->AddTemplate("pong", "[ping]");
  for (const char *name : {"loop", "tree", "ping"}) {
    ConsoleLines errors;
    EXPECT_EQ(Text(Generator()->CreateText(name)), RandomTextGenerator::kErrorText) << name;
    EXPECT_EQ(errors.containing("nest deeper than").size(), 1u) << name;
  }
  // Hitting the limit replaces the whole text, and the greeting in front is dropped as well.
  RandomTextEntry entry("Greetings from [loop]");
  EXPECT_EQ(Text(entry.Expand(nullptr)), RandomTextGenerator::kErrorText);
}
