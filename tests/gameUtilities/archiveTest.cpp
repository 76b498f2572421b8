// Data archives: the index reader and its refusals, entry and keyed streams,
// and mounting through the game data application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Utilities/DataKey.h"
#include "game/Utilities/StuffFile.h"
#include "gameDataSupport.h"

using namespace gamedata;
using KVG::DataStream;
using KVG::KVString;

namespace {

const KVString kKey = KVG::kDefaultDataKey;

// Reads an index straight from bytes in memory. The stream is closed here after the read, whether
// the index was accepted or refused; reason may stay null when a test does not check the message.
KVG::StuffFileResult ReadIndex(const std::string &bytes, std::vector<KVG::StuffIndexEntry> &entries,
                               KVString *reason = nullptr)
{
  DataStream *stream = KVG::OpenMemoryStream(bytes.data(), static_cast<S32>(bytes.size()));
  KVG::StuffFileResult result = KVG::ReadStuffIndex(stream, entries, reason);
  stream->Close();
  return result;
}

// An archive of entries (name, data) laid out after the index.
std::string Archive(const std::vector<std::pair<std::string, std::string>> &files)
{
  // Offsets count from the start of the file, so the whole index must be measured before the first
  // one can be given. The index takes 8 bytes, then for each entry the name, its zero and 8 bytes
  // for offset and size. A single "a.txt" gives 8 + 5 + 1 + 8 = 22, where its data begins.
  std::vector<RawEntry> entries;
  U32 indexSize = 8;
  for (const auto &f : files)
    indexSize += static_cast<U32>(f.first.size()) + 1 + 8;
  U32 offset = indexSize;
  std::string data;
  for (const auto &f : files) {
    entries.push_back({f.first, offset, static_cast<U32>(f.second.size())});
    offset += static_cast<U32>(f.second.size());
    data += f.second;
  }
  return ArchiveIndex(entries) + data;
}

// Works on its own copy of the text. The position says where in the key's cycle the first byte
// falls, so 0 starts with the key's first byte.
std::string Scrambled(std::string text, S64 position = 0)
{
  KVG::ScrambleBytes(reinterpret_cast<U8 *>(text.data()), static_cast<S32>(text.size()), kKey, position);
  return text;
}

} // namespace

// ---- the index ---------------------------------------------------------------------

TEST(StuffIndex, ReadsEveryEntryOfAGoodIndex)
{
  std::string bytes = Archive({{"game/xml/A.xml", "<a/>"}, {"readme.txt", "hello"}});
  std::vector<KVG::StuffIndexEntry> entries;
  ASSERT_EQ(ReadIndex(bytes, entries), KVG::kStuffMounted);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(entries[0].name.CStr(), "game/xml/A.xml");
  // The two names take 15 and 11 bytes with their zeros, so the first data starts at 50, right
  // behind the index.
  EXPECT_EQ(entries[0].offset, 8u + 15 + 8 + 11 + 8);
  EXPECT_EQ(entries[0].size, 4u);
  EXPECT_EQ(bytes.substr(entries[1].offset, entries[1].size), "hello");
}

TEST(StuffIndex, RefusesDamagedIndexesWhole)
{
  // Filler that makes the file long enough, so that a case fails for the reason it names and not
  // because the file ends early.
  std::string tail(64, 'x');
  // In the wrapping case 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, which would look as if it lay
  // inside the file. For data past the end, the file has 18 index bytes and 64 of filler, 82 in
  // all, while the entry reaches to 110.
  struct Case {
    const char *name;
    std::string bytes;
    KVG::StuffFileResult result;
    const char *reason;
  } cases[] = {
      {"empty file", "", KVG::kStuffBadMagic, "wrong magic"},
      {"other magic", std::string("PK\3\4\0\0\0\0", 8), KVG::kStuffBadMagic, "wrong magic"},
      {"no count", std::string("\xAC\xDC\0\0", 4), KVG::kStuffDamaged, "cut short at the entry count"},
      {"count beyond the file", ArchiveIndex({}, 0x7FFFFFFF) + tail, KVG::kStuffDamaged, "does not fit"},
      {"name without its zero", ArchiveIndex({}, 1) + "game/xml/a.xml", KVG::kStuffDamaged, "entry 0: index cut short"},
      {"name too long", ArchiveIndex({}, 1) + std::string(1100, 'n') + '\0' + tail, KVG::kStuffDamaged,
       "name too long"},
      {"integers cut short", ArchiveIndex({}, 1) + std::string("abcdefgh\0\x10\0", 11), KVG::kStuffDamaged,
       "entry 0 (abcdefgh): index cut short"},
      {"second entry cut short", ArchiveIndex({{"a", 0, 0}}, 2) + "bcdefghijk", KVG::kStuffDamaged,
       "entry 1: index cut short"},
      {"data past the end", ArchiveIndex({{"a", 10, 100}}) + tail, KVG::kStuffDamaged,
       "entry 0 (a): data lies outside the file"},
      {"offset and size wrap 32 bits", ArchiveIndex({{"a", 0xFFFFFFF0u, 0x20}}) + tail, KVG::kStuffDamaged,
       "outside the file"},
      {"parent folder", ArchiveIndex({{"game/xml/../../etc/passwd", 0, 0}}) + tail, KVG::kStuffDamaged,
       "leads outside"},
      {"parent folder with backslashes", ArchiveIndex({{"game/xml/..\\..\\x", 0, 0}}) + tail, KVG::kStuffDamaged,
       "leads outside"},
      {"absolute name", ArchiveIndex({{"/etc/passwd", 0, 0}}) + tail, KVG::kStuffDamaged, "leads outside"},
      {"empty name", ArchiveIndex({{"", 0, 0}}) + tail, KVG::kStuffDamaged, "leads outside"},
  };
  for (const Case &c : cases) {
    std::vector<KVG::StuffIndexEntry> entries;
    KVString reason;
    EXPECT_EQ(ReadIndex(c.bytes, entries, &reason), c.result) << c.name;
    // A refused index leaves no entries at all, even when the damage comes after a good entry, as
    // in "second entry cut short".
    EXPECT_TRUE(entries.empty()) << c.name;
    // Only a part of the message is looked for, so a case fixes the words that matter, such as the
    // entry's number and name, and not the whole text.
    EXPECT_NE(std::string(reason.CStr()).find(c.reason), std::string::npos) << c.name << ": " << reason.CStr();
  }
}

TEST(StuffIndex, EdgesThatAreFine)
{
  // The empty entry's offset is 8 + 2 + 8 = 18, exactly the file's length, which is allowed
  // because its size is 0. A negative count is read as no entries, and the bytes after it are
  // ignored. Two dots are refused only as a whole path part, so "a..b" passes.
  struct Case {
    const char *name;
    std::string bytes;
    size_t entries;
  } cases[] = {
      {"count zero", ArchiveIndex({}, 0), 0},
      {"negative count", ArchiveIndex({}, -5) + "junk", 0},
      // An empty entry may sit right at the end of the file.
      {"empty entry at the end", ArchiveIndex({{"a", 8 + 2 + 8, 0}}), 1},
      {"dots inside names", ArchiveIndex({{"game/xml/a..b/.c", 0, 4}}), 1},
  };
  for (const Case &c : cases) {
    std::vector<KVG::StuffIndexEntry> entries;
    EXPECT_EQ(ReadIndex(c.bytes, entries), KVG::kStuffMounted) << c.name;
    EXPECT_EQ(entries.size(), c.entries) << c.name;
  }
}

// ---- streams -----------------------------------------------------------------------

TEST(EntryStream, ReadsAndSeeksWithinTheEntry)
{
  std::string archive = "0123456789abcdefghij";
  DataStream *s = KVG::OpenRangeStream(KVG::OpenMemoryStream(archive.data(), 20), 4, 10); // "456789abcd"
  char buffer[64] = {};
  // 10 units of 4 bytes with 6 bytes left give 1 unit; the bytes after it are consumed.
  EXPECT_EQ(s->Seek(4, DataStream::Start), 4);
  EXPECT_EQ(s->Read(buffer, 4, 10), 1);
  // All 6 remaining bytes are in the buffer, although the result counts only the one complete unit
  // of 4.
  EXPECT_EQ(std::string(buffer, 6), "89abcd");
  // At the end an entry stream answers -1, whereas the loose file stream tested below answers 0.
  EXPECT_EQ(s->Read(buffer, 4, 10), -1);
  EXPECT_EQ(s->Read(buffer, 1, 1), -1);

  // The seeks run in order on one stream, each starting where the last one ended: 3, then 3 + 2 =
  // 5, then 10 - 1 = 9, then 10 + 5 = 15. Going past the end is allowed. The unknown origin 3
  // fails, and so does 15 - 20, which would fall before the start.
  struct SeekCase {
    S32 offset, origin, result;
  } seeks[] = {
      {3, DataStream::Start, 3}, {2, DataStream::Current, 5}, {-1, DataStream::End, 9}, {5, DataStream::End, 15},
      {0, 3, -1},                {-20, DataStream::Current, -1},
  };
  for (const SeekCase &c : seeks)
    EXPECT_EQ(s->Seek(c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
  // Past the size: nothing to read. A failed seek changed nothing.
  EXPECT_EQ(s->Read(buffer, 1, 1), -1);
  EXPECT_EQ(s->Seek(-2, DataStream::End), 8);
  EXPECT_EQ(s->Read(buffer, 1, 64), 2);
  EXPECT_EQ(std::string(buffer, 2), "cd");
  s->Close();
}

TEST(EntryStream, KeyedReadsSubtractTheKeyByPosition)
{
  // The values start at 200 and rise by 7, so they pass 255 at index 8 and the test covers bytes
  // that wrap around.
  std::string plain(40, '\0');
  for (size_t i = 0; i < plain.size(); i++)
    plain[i] = static_cast<char>(i * 7 + 200);
  // The four plain bytes in front make file and entry positions differ. The key has to follow the
  // position in the entry, which starts at 0 where the file is at 4.
  std::string stored = "head" + Scrambled(plain);
  DataStream *s = KVG::OpenKeyedStream(
      KVG::OpenRangeStream(KVG::OpenMemoryStream(stored.data(), static_cast<S32>(stored.size())), 4, 40), kKey);
  // Positions 20 to 22 take key bytes 0, 1 and 2 of the 20-byte key.
  U8 got[3];
  ASSERT_EQ(s->Seek(20, DataStream::Start), 20);
  ASSERT_EQ(s->Read(got, 1, 3), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(got[i], static_cast<U8>(plain[20 + i])) << i;
    // Checks the rule on the stored bytes themselves: stored minus key, cut to one byte, is the
    // plain value. The 4 skips "head" and the 20 is the position sought.
    EXPECT_EQ(static_cast<U8>(stored[4 + 20 + i] - kKey.CStr()[i]), got[i]) << i;
  }
  // Seeking back moves the key index with the position.
  s->Seek(0, DataStream::Start);
  EXPECT_EQ(Drain(s), plain);
  // An empty key gives the plain stream.
  DataStream *memory = KVG::OpenMemoryStream(stored.data(), 4);
  // With an empty key the very same stream comes back, not a wrapper around it.
  EXPECT_EQ(KVG::OpenKeyedStream(memory, KVString()), memory);
  EXPECT_EQ(Drain(memory), "head");
}

TEST(LooseStream, ReadsLargeAndSmallPiecesAlike)
{
  ScratchFolder scratch;
  std::string bytes;
  // i * 31 alone would repeat every 256 bytes. Adding i / 256 shifts each block, so data taken
  // from a neighbouring block does not pass unnoticed.
  for (int i = 0; i < 200000; i++)
    bytes += static_cast<char>(i * 31 + i / 256);
  WriteFile("Big.bin", bytes);
  // Opened under another case, as on a file system that ignores it.
  DataStream *s = KVG::OpenLooseFileStream("big.BIN");
  ASSERT_NE(s, nullptr);
  std::string got;
  char buffer[100000];
  EXPECT_EQ(s->Read(buffer, 1, 3), 3);
  got.append(buffer, 3);
  EXPECT_EQ(s->Read(buffer, 1, 100000), 100000);
  got.append(buffer, 100000);
  // Seeking by 0 from the current place reports the position without moving: 3 + 100000 bytes have
  // been read.
  EXPECT_EQ(s->Seek(0, DataStream::Current), 100003);
  // Single bytes straight after the large read show that mixed sizes neither skip nor repeat data.
  // Drain then takes the remaining 98997 bytes.
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(s->Read(buffer, 1, 1), 1);
    got += buffer[0];
  }
  got += Drain(s);
  EXPECT_EQ(got, bytes);

  s = KVG::OpenLooseFileStream("big.bin");
  EXPECT_EQ(s->Seek(-4, DataStream::End), 199996);
  EXPECT_EQ(s->Read(buffer, 3, 2), 1); // 4 bytes left: one unit of 3, the fourth byte read too
  EXPECT_EQ(s->Read(buffer, 1, 1), 0);
  EXPECT_EQ(s->Seek(-1, DataStream::Start), -1);
  // The refused seek left the position alone. It is 200000 and not 199999, because the incomplete
  // unit's byte was consumed too.
  EXPECT_EQ(s->Seek(0, DataStream::Current), 200000);
  s->Close();
  EXPECT_EQ(KVG::OpenLooseFileStream("missing.bin"), nullptr);
  // A folder exists under the name but cannot be read as a file, so it has to give null just like
  // a missing file.
  fs::create_directory("folder");
  EXPECT_EQ(KVG::OpenLooseFileStream("folder"), nullptr);
}

// ---- mounting ----------------------------------------------------------------------

TEST(Archives, LaterArchivesWinInByteOrderOfTheirNames)
{
  ScratchFolder scratch;
  // "B.data" sorts before "a.data", so a.data is mounted last and wins.
  WriteFile("B.data", Archive({{"shared.txt", "from B"}, {"only-b.txt", "b"}}));
  // The name differs from B.data's entry only in case, yet it replaces that entry, since names are
  // matched without regard to case.
  WriteFile("a.data", Archive({{"Shared.TXT", "from a"}}));
  fs::create_directory("folder.data");
  // Archives are mounted while the application is being built, so the console has to be captured
  // before that.
  ConsoleCapture console;
  RecordingApp app;
  EXPECT_TRUE(app.errors.empty());
  // The check of app.errors is not enough here: errors raised while the base class is being built
  // go to the console. The folder called folder.data must cause none.
  EXPECT_FALSE(console.Contains("cannot open stuff file"));
  EXPECT_EQ(app.GetArchives().GetCount(), 2);
  EXPECT_EQ(Drain(app.OpenFile("shared.txt")), "from a");
  EXPECT_STREQ(app.GetArchives().Find("shared.txt")->archive.CStr(), "a.data");
  // An earlier archive stays in use for the names that no later one replaces.
  EXPECT_EQ(Drain(app.OpenFile("only-b.txt")), "b");
}

TEST(Archives, DamagedOrForeignArchivesAreReportedAndSkipped)
{
  ScratchFolder scratch;
  std::string tail(16, 'x');
  // The file is only 47 bytes long, 31 of index and 16 of filler, while the entry claims data up
  // to 1008.
  WriteFile("1.data", ArchiveIndex({{"game/xml/a.xml", 8, 1000}}) + tail);
  WriteFile("2.data", "not an archive");
  WriteFile("3.data", Archive({{"good.txt", "fine"}}));
  // The extension is matched in either case, but it has to end the name: 4.DATA is mounted and
  // 5.data.txt is not.
  WriteFile("4.DATA", Archive({{"upper.txt", "also"}}));
  WriteFile("5.data.txt", Archive({{"other.txt", "no"}}));
  ConsoleCapture console;
  RecordingApp app;
  // Reported by the base class while it was being built: printed and boxed.
  EXPECT_TRUE(console.Contains("Error: cannot open stuff file 1.data"));
  EXPECT_TRUE(console.Contains("Error: cannot open stuff file 2.data"));
  EXPECT_FALSE(console.Contains("cannot open stuff file 3.data"));
  // The two are 3.data and 4.DATA. A damaged archive adds neither itself nor an entry, and it does
  // not stop those after it from being mounted.
  EXPECT_EQ(app.GetArchives().GetCount(), 2);
  EXPECT_EQ(app.GetArchives().Find("game/xml/a.xml"), nullptr);
  EXPECT_EQ(Drain(app.OpenFile("good.txt")), "fine");
  EXPECT_EQ(Drain(app.OpenFile("upper.txt")), "also");
  EXPECT_EQ(app.OpenFile("other.txt"), nullptr);
}

TEST(Archives, AnArchiveCutAfterMountingGivesNoStream)
{
  ScratchFolder scratch;
  // The index takes 8 + 14 + 14 = 36 bytes, so a.txt lies at 36 to 136 and b.txt at 136 to 138.
  // Cut by 60, the file ends at 78, before b.txt begins.
  std::string bytes = Archive({{"a.txt", std::string(100, 'a')}, {"b.txt", "bb"}});
  WriteFile("x.data", bytes);
  RecordingApp app;
  WriteFile("x.data", bytes.substr(0, bytes.size() - 60));
  // The entry is still known from mounting, so opening has to notice that the file no longer
  // reaches the data and give null.
  EXPECT_EQ(app.OpenFile("b.txt"), nullptr);
  fs::remove("x.data");
  EXPECT_EQ(app.OpenFile("a.txt"), nullptr);
}

TEST(Archives, RescanMountsOnlyNewArchives)
{
  ScratchFolder scratch;
  WriteFile("a.data", Archive({{"a.txt", "first"}}));
  // Only a.data exists at this point. The files written below are left for the rescan to find.
  RecordingApp app;
  WriteFile("b.data", Archive({{"b.txt", "new"}, {"a.txt", "from b"}}));
  // a.data has changed, but it is mounted: it is not read again.
  WriteFile("a.data", Archive({{"a.txt", "second"}, {"c.txt", "c"}}));
  WriteFile("c.data", "broken");
  Call({"KVGUpdateXMLResources"});
  EXPECT_EQ(Drain(app.OpenFile("b.txt")), "new");
  // b.data is mounted after a.data, so its a.txt wins over "first". "second" would mean that the
  // changed a.data had been read again.
  EXPECT_EQ(Drain(app.OpenFile("a.txt")), "from b");
  // Only the rewritten a.data holds c.txt, so null shows that its new index was not taken in.
  EXPECT_EQ(app.OpenFile("c.txt"), nullptr);
  // The application is complete by now, so the error reaches its own list. There is exactly one,
  // for c.data.
  EXPECT_EQ(app.errors, (std::vector<std::string>{"cannot open stuff file c.data"}));
}
