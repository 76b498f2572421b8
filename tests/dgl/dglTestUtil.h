// Helpers of the dgl tests: fixture bytes, memory streams, the fixture pixel
// patterns, console capture and per-test file names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "math/mColor.h"
#include "platform/platform.h"
#include "support/consoleRecorder.h"

// The patterns of make_fixtures.sh.
inline ColorI patternColor(U32 x, U32 y) { return ColorI(U8(20 + 30 * x), U8(40 + 50 * y), U8(200 - 20 * x - 10 * y)); }
inline U8 patternAlpha(U32 x, U32 y) { return U8(32 * x + 8 * y); }
inline U8 patternGrey(U32 x, U32 y) { return U8(30 * x + 5 * y); }
inline U8 patternBinaryAlpha(U32 x, U32 y) { return (x + y) % 3 == 0 ? 0 : 255; }

std::vector<U8> readFixture(const char *name);
std::vector<U8> readWholeFile(const std::string &path);
void writeWholeFile(const std::string &path, const std::vector<U8> &bytes);

// A file name unique to the running test, in the working folder ("./...").
std::string testFilePath(const char *suffix);

// A read-only stream over a byte vector that must outlive it.
class ByteStream : public MemStream {
public:
  explicit ByteStream(std::vector<U8> &bytes) : MemStream(U32(bytes.size()), bytes.data(), true, false) {}
};

// Runs the reader of a file name's extension over bytes; null when it fails.
GBitmap *readBitmapBytes(const char *extension, std::vector<U8> bytes);

// Collects the console lines printed while it lives.
class ConsoleCapture : public ConsoleRecorder {
public:
  // A line holding the text.
  bool contains(const std::string &text) const { return mentions(text); }
};

// Font tests: a texture manager of their own for the sheets (over whatever
// OpenGL table is in place). Fonts are to be gone before TearDown.
class FontTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

// Fonts as resources: also a resource manager of their own with the ".uft"
// loader (the known fonts are its "*.uft" resources).
class FontResourceTest : public FontTest {
protected:
  void SetUp() override;
  void TearDown() override;
};
