/*
 * Parses zip volumes held in memory and checks their members against known contents, then
 * exercises the deflate writer and the inflate reader on their own. ZipFixture lists a volume
 * through ZipAggregate, maps its entries by key and opens members from the same bytes with
 * openZipMember, so open() has to succeed before read() or dataOffset() is used. The damage tests
 * alter bytes of a good archive and expect a refusal or a failed read. InflateFixture packs a
 * sample text with ZipSubWStream and reads it back through ZipSubRStream; the last test sends both
 * through a real file. A filter stream borrows the stream under it, which must outlive the
 * attachment.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <unistd.h>

#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/zipDeflateStream.h"
#include "core/zipHeaders.h"
#include "core/zipInflateStream.h"
#include "core/zipVolume.h"
#include "resTestUtil.h"

using namespace restest;

namespace {

struct ZipFixture : ScratchFolder {
  // The members of a volume read from bytes, keyed "directory/name"; the
  // volume is named "vol.zip", so member directories start with "vol".
  std::map<std::string, const ZipAggregate::FileEntry *> members;
  // Owns the entries that members points at, so opening another volume makes pointers taken
  // earlier stale.
  ZipAggregate aggregate;
  // Kept after open() returns because read() and dataOffset() each build a fresh MemStream over
  // it.
  std::string bytes;

  bool open(const std::string &volumeBytes)
  {
    bytes = volumeBytes;
    // Cleared before parsing, so a refused volume leaves an empty map and not pointers to the
    // previous volume's entries.
    members.clear();
    MemStream stream(static_cast<U32>(bytes.size()), bytes.data(), true, false);
    if (!aggregate.openAggregate("vol.zip", &stream))
      return false;
    for (const ZipAggregate::FileEntry &e : aggregate)
      members[std::string(e.pPath) + "/" + e.pFileName] = &e;
    return true;
  }

  // Reads a whole member in reads of at most `piece` bytes; false on any
  // failed read.
  bool read(const std::string &key, std::string *out, U32 piece = 0xFFFFFFFFu)
  {
    // at() throws on an unknown key, so a missing member fails the test at this point.
    const ZipAggregate::FileEntry *e = members.at(key);
    MemStream volume(static_cast<U32>(bytes.size()), bytes.data(), true, false);
    ZipMemberOpen result;
    FilterStream *member = openZipMember(&volume, e->fileOffset, e->fileSize, e->crc32, e->pFileName, &result);
    if (!member)
      return false;
    // Sized from the directory's uncompressed size before reading, since the reads below write
    // straight into the string.
    out->assign(e->fileSize, '\0');
    bool ok = true;
    // With a size of 2500 and a piece of 1000 the reads are 1000, 1000 and 500 bytes. An empty
    // member skips the loop and counts as read, which is how dir/empty.txt passes.
    for (U32 at = 0; ok && at < e->fileSize;) {
      U32 n = e->fileSize - at < piece ? e->fileSize - at : piece;
      ok = member->read(n, out->data() + at);
      at += n;
    }
    // The member stream still refers to the local volume stream, so it is detached and deleted
    // before that goes out of scope.
    member->detachStream();
    delete member;
    return ok;
  }

  // Offset of a member's data in the volume bytes.
  U32 dataOffset(const std::string &key)
  {
    MemStream volume(static_cast<U32>(bytes.size()), bytes.data(), true, false);
    // The entry's fileOffset is where the local header starts, not the data. Reading the header
    // moves the stream past it, and the position left behind is the first byte of member data.
    volume.setPosition(members.at(key)->fileOffset);
    ZipLocalFileHeader header;
    EXPECT_TRUE(header.readFromStream(&volume));
    return volume.getPosition();
  }
};

std::string source(const char *rel) { return readFile(zipData(std::string("src/") + rel)); }

} // namespace

// Every member of the tool-made archives is listed under its directory and
// reads back byte for byte, whole and in small pieces.
TEST_F(ZipFixture, ToolMadeArchivesReadBackByteForByte)
{
  // The expected map lists the whole volume, so a member too many fails the comparison just as a
  // missing one does.
  struct Case {
    const char *volume;
    std::map<std::string, std::string> expected;
  };
  const std::string top = source("top.txt"), noise = source("dir/sub/noise.bin");
  const Case cases[] = {
      {"infozip.zip",
       {{"vol/top.txt", top},
        {"vol/dir/empty.txt", ""},
        {"vol/dir/sub/noise.bin", noise},
        {"vol/dir/Mixed Case.TXT", source("dir/Mixed Case.TXT")}}},
      {"stored.zip",
       {{"vol/top.txt", top},
        {"vol/dir/empty.txt", ""},
        {"vol/dir/sub/noise.bin", noise},
        {"vol/dir/Mixed Case.TXT", source("dir/Mixed Case.TXT")}}},
      // Python's zipfile: file comments, a "\" separator, a directory entry.
      {"python.zip", {{"vol/dir/top.txt", top}, {"vol/dir/noise.bin", noise}, {"vol/root.txt", "at the root\n"}}},
      // Sizes after the data (data descriptor): the directory's are used.
      {"streamed.zip", {{"vol/-", top}}},
      // The bzip2 member (method 12) is left out.
      {"method12.zip", {{"vol/plain.txt", "stored beside it\n"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.volume);
    ASSERT_TRUE(open(readFile(zipData(c.volume))));
    std::map<std::string, std::string> got;
    for (const auto &[key, entry] : members) {
      // Both reads open the member anew, so the one in pieces of 1000 bytes starts from the
      // beginning. Equal results show that no state is lost between reads.
      std::string whole, pieces;
      EXPECT_TRUE(read(key, &whole)) << key;
      EXPECT_TRUE(read(key, &pieces, 1000)) << key;
      EXPECT_EQ(whole, pieces) << key;
      got[key] = whole;
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ZipFixture, NamesAreInternedIgnoringCase)
{
  ASSERT_TRUE(open(readFile(zipData("infozip.zip"))));
  const ZipAggregate::FileEntry *e = members.at("vol/dir/Mixed Case.TXT");
  // EXPECT_EQ on two char pointers compares addresses, not text. The match therefore shows that a
  // differently cased insert returns the very string the entry holds.
  EXPECT_EQ(e->pPath, StringTable->insert("VOL/DIR"));
  EXPECT_EQ(e->pFileName, StringTable->insert("mixed case.txt"));
  // Tells the two storage methods apart: top.txt is deflated, while noise.bin is stored and
  // carries no flag at all.
  EXPECT_EQ(members.at("vol/top.txt")->flags, U32(ZipAggregate::Compressed));
  EXPECT_EQ(members.at("vol/dir/sub/noise.bin")->flags, 0u);
}

// Volumes that are not whole zip files open with no members and no crash.
TEST_F(ZipFixture, RefusesVolumesWithoutAnEndRecordAtTheEnd)
{
  const std::string infozip = readFile(zipData("infozip.zip"));
  // The end record takes the last 22 bytes of an archive without a comment. Its directory offset
  // is four little-endian bytes at 16, so index 19 is the highest one, and 0x7f there puts the
  // directory at 0x7f000000 or beyond.
  std::string badOffset = infozip;
  // directory offset (end record + 16) pointing past the end
  badOffset[badOffset.size() - 22 + 16 + 3] = '\x7f';
  std::string badCount = infozip;
  // Byte 10 of the end record is the low byte of the total record count.
  badCount[badCount.size() - 22 + 10] = '\x09'; // more records than the directory holds
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"archive comment", readFile(zipData("comment.zip"))},
      {"truncated", readFile(zipData("truncated.zip"))},
      {"empty", ""},
      {"shorter than an end record", infozip.substr(infozip.size() - 21)},
      {"directory offset past the end", badOffset},
      {"records missing", badCount},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(open(c.bytes));
    EXPECT_TRUE(aggregate.getEntries().empty());
  }
}

TEST_F(ZipFixture, OpensAVolumeFromItsPath)
{
  ZipAggregate fromFile;
  ASSERT_TRUE(fromFile.openAggregate(zipData("python.zip").c_str()));
  EXPECT_EQ(fromFile.getEntries().size(), 3);
  // Reusing an aggregate that already lists three entries shows that a failed open also drops the
  // old ones.
  EXPECT_FALSE(fromFile.openAggregate(path("missing.zip").c_str()));
  EXPECT_TRUE(fromFile.getEntries().empty());
}

// Damaged member data is a read error reported on the console, never a crash
// or a hang.
TEST_F(ZipFixture, DamagedMembersFailToRead)
{
  const std::string infozip = readFile(zipData("infozip.zip"));
  ASSERT_TRUE(open(infozip));
  // Offsets and size are copied out here, because open() in the loop below rebuilds the entries
  // they come from.
  const U32 deflated = dataOffset("vol/top.txt"), stored = dataOffset("vol/dir/sub/noise.bin");
  const U32 deflatedSize = members.at("vol/top.txt")->compressedFileSize;

  struct Case {
    const char *what;
    std::string key;
    U32 offset;
    // A mask, not the byte that gets written; see the XOR below.
    char value;
  };
  const Case cases[] = {
      {"deflate data garbled", "vol/top.txt", deflated, '\xff'},
      {"deflate data changed late", "vol/top.txt", deflated + deflatedSize / 2, '\x00'},
      {"stored byte changed", "vol/dir/sub/noise.bin", stored + 1500, '\x55'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = infozip;
    // XOR with a nonzero mask changes the byte whatever it was. The three masks come to 0xff ^
    // 0x5a = 0xa5, 0x00 ^ 0x5a = 0x5a and 0x55 ^ 0x5a = 0x0f.
    damaged[c.offset] = static_cast<char>(damaged[c.offset] ^ c.value ^ 0x5a);
    // The volume still opens since the damage lies in member data, which the directory listing
    // does not depend on. Only reading the member brings it out.
    ASSERT_TRUE(open(damaged));
    ConsoleCapture console;
    std::string out;
    EXPECT_FALSE(read(c.key, &out));
    EXPECT_TRUE(console.contains("error reading")) << (console.count() ? console.lines()[0] : "");
  }
}

TEST_F(ZipFixture, MemberWithoutLocalHeaderDoesNotOpen)
{
  // A local copy that hides the fixture's bytes. The entries come from the intact volume, and the
  // damage goes into this copy alone.
  std::string bytes = readFile(zipData("python.zip"));
  ASSERT_TRUE(open(bytes));
  const ZipAggregate::FileEntry *e = members.at("vol/root.txt");
  // Overwrites the first byte of the local header's signature, so the directory points at
  // something that is not a header.
  bytes[e->fileOffset] = 'X';
  MemStream volume(static_cast<U32>(bytes.size()), bytes.data(), true, false);
  // Starts as ZipMemberOk so that the check after the call proves the failure code was written.
  ZipMemberOpen result = ZipMemberOk;
  EXPECT_EQ(openZipMember(&volume, e->fileOffset, e->fileSize, e->crc32, e->pFileName, &result), nullptr);
  EXPECT_EQ(result, ZipMemberNoHeader);
  // Here the header would start ten bytes past the end of the volume, so there is nothing to read
  // at all.
  EXPECT_EQ(openZipMember(&volume, static_cast<U32>(bytes.size()) + 10, 1, 0, e->pFileName, &result), nullptr);
  EXPECT_EQ(result, ZipMemberNoHeader);
}

// ---- the deflate streams -------------------------------------------------------------

namespace {

// Raw deflate data of text, made by ZipSubWStream into memory.
std::string deflateText(const std::string &text)
{
  // The sink cannot grow, so it gets the text's size plus 1024 spare bytes for the deflate
  // overhead.
  std::string out(text.size() + 1024, '\0');
  MemStream sink(static_cast<U32>(out.size()), out.data(), false, true);
  ZipSubWStream deflater;
  EXPECT_TRUE(deflater.attachStream(&sink));
  EXPECT_TRUE(deflater.write(static_cast<U32>(text.size()), text.data()));
  // Must come before the position is taken: the deflater buffers its output, and detaching
  // finishes the data and sends the rest to the sink.
  deflater.detachStream();
  out.resize(sink.getPosition());
  return out;
}

// Builds the same compressible text on every run: "row 0;row 919;row 838;" and so on. 7919 and
// 1000 share no factor, so the numbers repeat only after 1000 rows, or 7890 bytes. The last row is
// cut to give exactly n characters.
std::string sampleText(size_t n)
{
  std::string s;
  for (size_t i = 0; s.size() < n; ++i)
    s += "row " + std::to_string(i * 7919 % 1000) + ";";
  s.resize(n);
  return s;
}

// The deflate data starts at offset 2 of the volume, so the inflater has to treat the position at
// attach time as its origin and return there, not to offset 0, when it restarts.
struct InflateFixture : ::testing::Test {
  std::string text = sampleText(50000);
  std::string packed;
  std::string volume; // two bytes of something else, then the deflate data
  MemStream *stream = nullptr;
  ZipSubRStream inflater;

  void SetUp() override
  {
    _StringTable::create();
    packed = deflateText(text);
    volume = "ab" + packed;
    stream = new MemStream(static_cast<U32>(volume.size()), volume.data(), true, false);
    stream->setPosition(2);
    ASSERT_TRUE(inflater.attachStream(stream));
    // Raw deflate data does not state its unpacked length, so the reader is told; this size is
    // what the end-of-stream checks in the tests below measure against.
    inflater.setUncompressedSize(static_cast<U32>(text.size()));
  }
  void TearDown() override
  {
    // Detached first, because the inflater must not hold on to a stream that is about to be
    // deleted.
    inflater.detachStream();
    delete stream;
  }

  std::string readN(U32 n)
  {
    std::string out(n, '\0');
    EXPECT_TRUE(inflater.read(n, out.data()));
    return out;
  }
};

} // namespace

TEST_F(InflateFixture, ReadsInTwoHalves)
{
  // The packed data must stay under 12500 bytes for the 50000 of text.
  EXPECT_LT(packed.size(), text.size() / 4);
  std::string first = readN(20000);
  std::string second = readN(30000);
  EXPECT_EQ(first + second, text);
  EXPECT_EQ(inflater.getPosition(), text.size());
  EXPECT_EQ(inflater.getStreamSize(), text.size());
  char extra;
  // Position equals size here, so even a single byte more is refused and the status turns to EOS.
  EXPECT_FALSE(inflater.read(1, &extra));
  EXPECT_EQ(inflater.getStatus(), Stream::EOS);
}

TEST_F(InflateFixture, ReadPastTheEndDeliversTheRestAndFails)
{
  readN(49990);
  std::string tail(20, '\0');
  // Ten bytes are left and twenty are asked for. The call fails, yet the ten that exist are placed
  // at the front of the buffer.
  EXPECT_FALSE(inflater.read(20, tail.data()));
  EXPECT_EQ(inflater.getStatus(), Stream::EOS);
  EXPECT_EQ(tail.substr(0, 10), text.substr(49990));
}

TEST_F(InflateFixture, PositionsForwardBackwardAndToTheEnd)
{
  readN(1000);
  ASSERT_TRUE(inflater.setPosition(0)); // restart
  EXPECT_EQ(readN(10), text.substr(0, 10));
  // The position is 10 after the last read, so 29990 bytes are inflated and thrown away to get
  // here.
  ASSERT_TRUE(inflater.setPosition(30000)); // forward
  EXPECT_EQ(readN(10), text.substr(30000, 10));
  ASSERT_TRUE(inflater.setPosition(5)); // backward restarts and skips
  EXPECT_EQ(readN(10), text.substr(5, 10));
  // The end itself is a valid position; one past it is refused.
  EXPECT_TRUE(inflater.setPosition(static_cast<U32>(text.size())));
  EXPECT_FALSE(inflater.setPosition(static_cast<U32>(text.size()) + 1));
  EXPECT_TRUE(inflater.hasCapability(Stream::StreamRead));
  EXPECT_TRUE(inflater.hasCapability(Stream::StreamPosition));
  EXPECT_FALSE(inflater.hasCapability(Stream::StreamWrite));
  EXPECT_FALSE(inflater.write(1, "x"));
}

TEST_F(InflateFixture, ChecksTheCrcAtTheEnd)
{
  inflater.setExpectedCrc(0x12345678);
  ConsoleCapture console;
  // A wrong CRC cannot show until the last byte is inflated, so this early read still succeeds.
  // The read that completes the 50000 bytes is the one that fails, with IOError and not EOS.
  readN(1000);
  std::string rest(49000, '\0');
  EXPECT_FALSE(inflater.read(49000, rest.data()));
  EXPECT_EQ(inflater.getStatus(), Stream::IOError);
  EXPECT_TRUE(console.contains("CRC-32"));
}

// Deflate data cut short, or a member claiming more than its data holds,
// stops with an error instead of looping.
TEST_F(InflateFixture, TruncatedDataFails)
{
  for (size_t keep : {size_t(0), size_t(1), packed.size() / 2}) {
    SCOPED_TRACE(keep);
    std::string cut = packed.substr(0, keep);
    MemStream shortStream(static_cast<U32>(cut.size()), cut.data(), true, false);
    ZipSubRStream r;
    // Attaching succeeds even with no data at all; the shortage shows up on the first read.
    ASSERT_TRUE(r.attachStream(&shortStream));
    r.setUncompressedSize(static_cast<U32>(text.size()));
    ConsoleCapture console;
    std::string out(text.size(), '\0');
    EXPECT_FALSE(r.read(static_cast<U32>(text.size()), out.data()));
    EXPECT_EQ(r.getStatus(), Stream::IOError);
    // Exactly one message, so the error is not repeated while the read gives up.
    EXPECT_EQ(console.count(), 1u);
    r.detachStream();
  }

  // the whole data, but a size larger than it unpacks to
  MemStream whole(static_cast<U32>(packed.size()), packed.data(), true, false);
  ZipSubRStream r;
  ASSERT_TRUE(r.attachStream(&whole));
  // Claims 50100 bytes where the data gives 50000. Reading beyond the claimed size is EOS, but
  // data that ends before the claimed size is IOError.
  r.setUncompressedSize(static_cast<U32>(text.size()) + 100);
  ConsoleCapture console;
  std::string out(text.size() + 100, '\0');
  EXPECT_FALSE(r.read(static_cast<U32>(out.size()), out.data()));
  EXPECT_EQ(r.getStatus(), Stream::IOError);
}

// More output than the 2 MB buffer holds goes out in pieces and inflates back.
TEST(ZipSubWStream, LargeIncompressibleDataRoundTrips)
{
  _StringTable::create();
  std::string data(ZipSubWStream::OutputBufferSize + 500000, '\0');
  // A fixed seed gives the same noise on each run. Random bytes do not shrink, which is what
  // pushes the output beyond the buffer.
  std::mt19937 rng(3);
  for (char &c : data)
    c = static_cast<char>(rng());
  // The process id keeps test runs going on at the same time from sharing a file.
  std::string file = (fs::temp_directory_path() / ("kvdeflate-" + std::to_string(getpid()))).string();

  FileStream out;
  ASSERT_TRUE(out.open(file.c_str(), File::Write));
  ZipSubWStream deflater;
  ASSERT_TRUE(deflater.attachStream(&out));
  EXPECT_TRUE(deflater.hasCapability(Stream::StreamWrite));
  EXPECT_FALSE(deflater.hasCapability(Stream::StreamRead));
  char c;
  EXPECT_FALSE(deflater.read(1, &c));
  EXPECT_EQ(deflater.getStatus(), Stream::IllegalCall);
  EXPECT_FALSE(deflater.setPosition(0));
  EXPECT_EQ(deflater.getStreamSize(), 0u);
  // Two writes of very different size must join into one deflate stream.
  ASSERT_TRUE(deflater.write(1000, data.data()));
  ASSERT_TRUE(deflater.write(static_cast<U32>(data.size() - 1000), data.data() + 1000));
  // Detaching writes out what is still buffered, so it has to come before the file is closed.
  deflater.detachStream();
  out.close();
  // A file larger than the buffer cannot have been written in one piece.
  EXPECT_GT(fs::file_size(file), ZipSubWStream::OutputBufferSize);

  FileStream in;
  ASSERT_TRUE(in.open(file.c_str(), File::Read));
  ZipSubRStream inflater;
  ASSERT_TRUE(inflater.attachStream(&in));
  inflater.setUncompressedSize(static_cast<U32>(data.size()));
  std::string back(data.size(), '\0');
  EXPECT_TRUE(inflater.read(static_cast<U32>(back.size()), back.data()));
  // Compared as a bool so that a mismatch does not print megabytes of noise.
  EXPECT_TRUE(back == data);
  inflater.detachStream();
  in.close();
  fs::remove(file);
}
