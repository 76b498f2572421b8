// The texture manager over the recording OpenGL table: sharing and counts,
// what each kind uploads, holds, formats and the handle operations.
#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "platform/platformAssert.h"
#include "texTestUtil.h"

namespace {

using TexManager = TextureTest;

// Name, kind and clamp together form the key of a record: changing any one of them gives a
// separate record. The lookup with different capitals shows that case does not count in the name.
TEST_F(TexManager, SameNameKindAndClampShareOneRecord)
{
  TextureRecord *a = TextureManager::registerTexture("art/tree", filled(8, 8), TexPlain, false);
  ASSERT_NE(a, nullptr);
  // Registering an existing key keeps the record but uploads the new bitmap under a new OpenGL
  // name and deletes the old one. Code that stored the bare name instead of the record would be
  // left with a dead texture.
  EXPECT_EQ(TextureManager::registerTexture("art/tree", filled(8, 8), TexPlain, false), a);
  EXPECT_EQ(TextureManager::findTexture(StringTable->insert("ART/Tree"), TexPlain, false), a);
  TextureRecord *otherKind = TextureManager::registerTexture("art/tree", filled(8, 8), TexDetail, false);
  TextureRecord *otherClamp = TextureManager::registerTexture("art/tree", filled(8, 8), TexPlain, true);
  EXPECT_NE(otherKind, a);
  EXPECT_NE(otherClamp, a);
  EXPECT_NE(otherKind, otherClamp);
  // The second registration replaced the first one's OpenGL name.
  EXPECT_EQ(gl.deleted.size(), 1u);
  EXPECT_TRUE(gl.isLive(a->glName));
}

// Runs the same steps for a plain kind, which is freed when its count reaches zero, and for a
// model kind, which the manager holds on to with a count of zero.
TEST_F(TexManager, HandlesCountTheirRecordAndFreeItAtZeroUnlessHeld)
{
  for (U32 kind : {U32(TexPlain), U32(TexModel)}) {
    SCOPED_TRACE(kind);
    TextureRecord *record = TextureManager::registerTexture("shared", filled(16, 16), kind, false);
    // This is the first upload's name. The handle named second registers the same key again below,
    // which replaces it, so it is dead at the end for both kinds, even though the model record
    // itself survives.
    const U32 name = record->glName;
    {
      TextureHandle first(record);
      TextureHandle second("shared", filled(16, 16), kind, false);
      EXPECT_EQ(first.getRecord(), second.getRecord());
      // Registration alone adds no reference; only handles count. Two handles give 2, although the
      // texture was registered twice as well.
      EXPECT_EQ(record->refCount, 2);
      TextureHandle copy = first;
      EXPECT_EQ(record->refCount, 3);
    }
    // In the plain case the record has been freed by now and its pointer must not be followed, so
    // the count is read only in the other branch.
    if (kind == TexPlain) {
      EXPECT_EQ(TextureManager::findTexture(StringTable->insert("shared"), kind, false), nullptr);
    } else {
      EXPECT_EQ(TextureManager::findTexture(StringTable->insert("shared"), kind, false), record);
      EXPECT_EQ(record->refCount, 0);
    }
    EXPECT_EQ(gl.isLive(name), false) << "the second registration made a new name";
  }
}

TEST_F(TexManager, AssigningAHandleToItselfKeepsItsTexture)
{
  TextureHandle handle("self", filled(8, 8), TexPlain, false);
  TextureRecord *record = handle.getRecord();
  const U32 name = handle.getGLTexture();
  TextureHandle &alias = handle;
  // The count is 1 here. An assignment that let go of the old record before taking the new one
  // would bring it to 0 and free the very record being assigned.
  handle = alias;
  EXPECT_EQ(handle.getRecord(), record);
  EXPECT_EQ(record->refCount, 1);
  EXPECT_TRUE(gl.isLive(name));
  // Taking the same record by name does not drop it either.
  TextureHandle other("self", filled(8, 8), TexPlain, false);
  // Both handles already point at one record with a count of 2. The assignment takes one reference
  // and gives one back, so the count has to end where it began.
  other = handle;
  EXPECT_EQ(record->refCount, 2);
}

TEST_F(TexManager, AHandleOutlivingTheManagerHoldsAnEmptyRecordUntilItLetsGo)
{
  TextureHandle handle("x", filled(4, 4), TexPlain, false);
  TextureHandle copy = handle;
  // The two shutdown calls run while two handles still refer to the record, so the manager has to
  // give up its texture and bitmap without freeing the record under them.
  TextureManager::preDestroy();
  TextureManager::destroy();
  // The record outlives the manager empty; the sanitizer build sees any touch of freed memory.
  EXPECT_EQ(handle.getGLTexture(), 0u);
  EXPECT_EQ(handle.getBitmap(), nullptr);
  // Releasing one of the two handles clears only that handle; the other still points at the
  // record.
  handle.unlock();
  EXPECT_EQ(handle.getRecord(), nullptr);
  EXPECT_NE(copy.getRecord(), nullptr) << "the last handle frees it";
  // The remaining handle lets go at the end of the scope, after this call, so the orphaned record
  // is released while a newer manager is in place. The call also leaves a manager behind, as the
  // test found one.
  TextureManager::create();
}

// Levels are described by their widths alone, from the largest to the smallest. An empty small
// list means that the record must have no small texture.
struct UploadCase {
  const char *what;
  U32 width, height, kind, reduction;
  // Sizes of the main texture's levels, then of the small texture's.
  std::vector<U32> levels, smallLevels;
};

TEST_F(TexManager, EachKindUploadsItsLevelRange)
{
  // The reduction skips the largest levels: 256 with a reduction of 2 starts at 256 / 4 = 64, and
  // with 5 at 8. For a 4 x 4 bitmap it stops at the last level, 1. Where a small texture is
  // expected, it starts four levels below the main one: 64 / 16 = 4 and 32 / 16 = 2. Plain kinds
  // upload one level and ignore the reduction.
  const UploadCase cases[] = {
      {"plain, padded", 300, 200, TexPlain, 0, {512}, {}},
      {"plain power of two", 64, 32, TexPlain, 3, {64}, {}},
      {"keep bitmap", 32, 32, TexKeepBitmap, 2, {32}, {}},
      {"model, reduction 2", 256, 256, TexModel, 2, {64, 32, 16, 8, 4, 2, 1}, {4, 2, 1}},
      {"model, reduction 5", 256, 256, TexModel, 5, {8, 4, 2, 1}, {}},
      {"model, reduction capped", 4, 4, TexModel, 5, {1}, {}},
      {"interior", 32, 32, TexInterior, 0, {32, 16, 8, 4, 2, 1}, {2, 1}},
      {"detail ignores the reduction", 16, 16, TexDetail, 2, {16, 8, 4, 2, 1}, {}},
      {"sky has its own reduction", 16, 16, TexSky, 4, {16, 8, 4, 2, 1}, {}},
      {"zero border", 8, 8, TexZeroBorder, 1, {4, 2, 1}, {}},
  };
  for (const UploadCase &c : cases) {
    SCOPED_TRACE(c.what);
    TextureManager::setMipReduction(S32(c.reduction));
    gl.clearRecords();
    TextureRecord *record = TextureManager::registerTexture(nullptr, filled(c.width, c.height), c.kind, false);
    ASSERT_NE(record, nullptr);
    const std::vector<FakeGL::Image> main = gl.imagesOf(record->glName);
    ASSERT_EQ(main.size(), c.levels.size());
    for (size_t i = 0; i < main.size(); i++) {
      // Uploaded levels are numbered from 0 whatever was skipped: with a reduction of 2, the
      // bitmap's 64-wide mip becomes level 0. A gap at the start would leave the texture
      // incomplete for OpenGL.
      EXPECT_EQ(main[i].level, S32(i));
      EXPECT_EQ(U32(main[i].width), c.levels[i]) << "level " << i;
    }
    EXPECT_EQ(record->smallGLName != 0, !c.smallLevels.empty());
    const std::vector<FakeGL::Image> small = record->smallGLName ? gl.imagesOf(record->smallGLName) : main;
    if (record->smallGLName) {
      ASSERT_EQ(small.size(), c.smallLevels.size());
      for (size_t i = 0; i < small.size(); i++)
        EXPECT_EQ(U32(small[i].width), c.smallLevels[i]) << "small level " << i;
    }
    // The downloaded width counts picture pixels and leaves out padding. The 300-wide bitmap goes
    // up in a 512-wide level and reports 300, while the reduced 256-wide model reports the 64 it
    // really uploaded.
    EXPECT_EQ(record->downloadedWidth, c.levels[0] > c.width ? c.width : c.levels[0]);
    // No handle refers to the record, so it is freed by hand before the next row.
    TextureManager::freeRecord(record);
  }
}

TEST_F(TexManager, APaddedUploadRepeatsTheLastColumnAndRow)
{
  GBitmap *bitmap = new GBitmap(3, 2, false, GBitmap::FormatAlpha8);
  const U8 pixels[] = {1, 2, 3, 4, 5, 6};
  // Copying six bytes in one go relies on the rows of this one-byte format being packed without
  // gaps.
  dMemcpy(bitmap->getWritableBits(), pixels, sizeof(pixels));
  TextureRecord *record = TextureManager::registerTexture(nullptr, bitmap, TexPlain, false);
  // The texture size is rounded up to a power of two and the bitmap size stays as given. The
  // height of 2 already fits, so only a column is added.
  EXPECT_EQ(record->texWidth, 4u);
  EXPECT_EQ(record->texHeight, 2u);
  EXPECT_EQ(record->bitmapWidth, 3u);
  const std::vector<FakeGL::Image> images = gl.imagesOf(record->glName);
  ASSERT_EQ(images.size(), 1u);
  // Each row repeats its last pixel: 1 2 3 becomes 1 2 3 3. Linear filtering at the picture's edge
  // then blends with the same colour instead of with unset memory.
  EXPECT_EQ(images[0].pixels, (std::vector<U8>{1, 2, 3, 3, 4, 5, 6, 6}));

  GBitmap *tall = new GBitmap(2, 3, false, GBitmap::FormatAlpha8);
  dMemcpy(tall->getWritableBits(), pixels, sizeof(pixels));
  TextureRecord *tallRecord = TextureManager::registerTexture(nullptr, tall, TexPlain, false);
  // The same bytes as three rows of two grow to four rows, the last being a second copy of 5 6.
  EXPECT_EQ(gl.imagesOf(tallRecord->glName)[0].pixels, (std::vector<U8>{1, 2, 3, 4, 5, 6, 5, 6}));
}

// The odd value also shows the rounding: 201 halves to 100, not 101. The inverted kind gives 127 -
// 100 = 27, and the detail kind, which passes its bytes on unchanged, serves as the control.
TEST_F(TexManager, BumpKindsHalveAndInvertTheirBytes)
{
  struct {
    U32 kind;
    U8 expected;
  } cases[] = {{TexBump, 100}, {TexInvertedBump, 27}, {TexDetail, 201}};
  for (const auto &c : cases) {
    gl.clearRecords();
    TextureRecord *record = TextureManager::registerTexture(nullptr, filled(2, 2, GBitmap::FormatAlpha8, 201), c.kind, false);
    const std::vector<FakeGL::Image> images = gl.imagesOf(record->glName);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images[0].pixels[0], c.expected) << "kind " << c.kind;
  }
}

TEST_F(TexManager, KindsKeepOrFreeTheirBitmaps)
{
  // This bitmap stays the property of the test. The record ends up with no bitmap pointer just as
  // a plain one does, but here the manager must not have deleted it, or the delete at the end
  // would free it twice.
  GBitmap *caller = filled(4, 4);
  struct {
    U32 kind;
    bool kept;
  } cases[] = {{TexPlain, false}, {TexKeepBitmap, true}, {TexBitmapOnly, true}, {TexModel, false}, {TexCallerBitmap, false}};
  for (const auto &c : cases) {
    GBitmap *bitmap = c.kind == TexCallerBitmap ? caller : filled(4, 4);
    TextureRecord *record = TextureManager::registerTexture(nullptr, bitmap, c.kind, false);
    EXPECT_EQ(record->bitmap != nullptr, c.kept) << "kind " << c.kind;
    // The bitmap-only kind is the one case that registers without an upload, so it has no OpenGL
    // name yet.
    EXPECT_EQ(record->glName != 0, c.kind != TexBitmapOnly) << "kind " << c.kind;
    EXPECT_EQ(record->holding, c.kind == TexModel);
  }
  delete caller; // still the caller's
}

TEST_F(TexManager, ClearHoldsFreesUnusedHeldTexturesAndUnholdsUsedOnes)
{
  // No handle takes this record; it exists with a count of zero only because its kind is held.
  TextureManager::registerTexture("unused", filled(8, 8), TexModel, false);
  TextureHandle used("used", filled(8, 8), TexModel, false);
  TextureHandle plain("plain", filled(8, 8), TexPlain, false);
  // The result counts the records freed, which is just the unused one. The used model texture
  // merely loses its hold, and the plain texture had none to lose.
  EXPECT_EQ(TextureManager::clearHolds(), 1u);
  EXPECT_EQ(TextureManager::findTexture(StringTable->insert("unused"), TexModel, false), nullptr);
  TextureRecord *record = used.getRecord();
  EXPECT_FALSE(record->holding);
  // Taken before the unlock, because that frees the record and its name could not be read from it
  // afterwards.
  const U32 name = record->glName;
  used.unlock();
  EXPECT_FALSE(gl.isLive(name)) << "an unheld record goes with its last handle";
  EXPECT_EQ(TextureManager::findTexture(StringTable->insert("used"), TexModel, false), nullptr);
}

TEST_F(TexManager, SmallTexturesAnswerWhenSwitchedOnAndPresent)
{
  // The 256-wide model is large enough to get a small texture and the 8-wide one is not, so it has
  // to go on answering with its main texture when small ones are switched on.
  TextureHandle big("big", filled(256, 256), TexModel, false);
  TextureHandle tiny("tiny", filled(8, 8), TexModel, false);
  ASSERT_NE(big.getRecord()->smallGLName, 0u);
  EXPECT_EQ(tiny.getRecord()->smallGLName, 0u);
  EXPECT_EQ(big.getGLTexture(), big.getRecord()->glName);
  TextureManager::useSmallTextures = true;
  EXPECT_EQ(big.getGLTexture(), big.getRecord()->smallGLName);
  EXPECT_EQ(tiny.getGLTexture(), tiny.getRecord()->glName);
  // The switch is static and applies to all handles, so it is put back here instead of being left
  // on for the code that follows.
  TextureManager::useSmallTextures = false;
  EXPECT_EQ(TextureHandle().getGLTexture(), 0u);
}

// The mips flag picks the registered kind, detail with mips or plain without, and the next two
// flags set preferences. The last three fields are the format arguments expected in the recorded
// upload.
struct FormatCase {
  GBitmap::BitmapFormat format;
  bool mips, force16, compress;
  GLenum source;
  GLint internal;
  GLenum type;
};

TEST_F(TexManager, UploadFormatsFollowTheBitmapAndThePreferences)
{
  gGLCaps.hasTextureCompression = true;
  // Compression wins over the 16-bit preference when both are on and the bitmap has mips.
  // One-channel and packed 16-bit formats keep their own internal format whatever the preferences
  // say. Intensity goes up as luminance data, since OpenGL has no intensity layout for client
  // pixels, and only the internal format differs.
  const FormatCase cases[] = {
      {GBitmap::FormatRGB24, false, false, false, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE},
      {GBitmap::FormatRGBA32, false, false, false, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE},
      {GBitmap::FormatRGB24, false, true, false, GL_RGB, GL_RGB5, GL_UNSIGNED_BYTE},
      {GBitmap::FormatRGBA32, false, true, false, GL_RGBA, GL_RGBA4, GL_UNSIGNED_BYTE},
      {GBitmap::FormatRGB24, true, false, true, GL_RGB, GL_COMPRESSED_RGB_ARB, GL_UNSIGNED_BYTE},
      {GBitmap::FormatRGBA32, true, true, true, GL_RGBA, GL_COMPRESSED_RGBA_ARB, GL_UNSIGNED_BYTE},
      // Compression needs mips.
      {GBitmap::FormatRGB24, false, false, true, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE},
      {GBitmap::FormatAlpha8, false, true, false, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
      {GBitmap::FormatLuminance8, false, false, false, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
      {GBitmap::FormatIntensity8, false, false, false, GL_LUMINANCE, GL_INTENSITY, GL_UNSIGNED_BYTE},
      {GBitmap::FormatRGB5551, false, true, true, GL_RGBA, GL_RGB5_A1, GL_UNSIGNED_SHORT_5_5_5_1},
      {GBitmap::FormatRGB565, true, false, true, GL_RGBA, GL_RGB5_A1, GL_UNSIGNED_SHORT_5_5_5_1},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " mips " << c.mips << " 16 " << c.force16);
    // Both preferences have to be set before the registration, because that is when the upload
    // chooses its format.
    Con::setBoolVariable("$pref::OpenGL::force16BitTexture", c.force16);
    Con::setBoolVariable("$pref::OpenGL::allowCompression", c.compress);
    gl.clearRecords();
    TextureRecord *record =
        TextureManager::registerTexture(nullptr, filled(4, 4, c.format), c.mips ? TexDetail : TexPlain, false);
    const std::vector<FakeGL::Image> images = gl.imagesOf(record->glName);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images[0].format, c.source);
    EXPECT_EQ(images[0].internalFormat, c.internal);
    EXPECT_EQ(images[0].type, c.type);
  }
}

TEST_F(TexManager, PalettedBitmapsUseTheColourTableOnlyWhereItIsUsable)
{
  GBitmap *bitmap = filled(4, 4, GBitmap::FormatPaletted8, 2);
  bitmap->palette = new GPalette;
  bitmap->palette->colors[2] = ColorI(10, 20, 30, 40);
  // The copy has to be made now: a plain registration frees its bitmap, so the original cannot be
  // used for the second upload.
  GBitmap *copy = new GBitmap(*bitmap);

  gGLCaps.hasPalettedTexture = true;
  TextureRecord *indexed = TextureManager::registerTexture(nullptr, bitmap, TexPlain, false);
  std::vector<FakeGL::Image> images = gl.imagesOf(indexed->glName);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].format, GLenum(GL_COLOR_INDEX));
  EXPECT_EQ(images[0].internalFormat, GL_COLOR_INDEX8_EXT);
  // Exactly one colour table must have been loaded, and it must belong to this texture.
  EXPECT_EQ(gl.colorTables, std::vector<U32>{indexed->glName});

  // Switched off, the palette's colours go up instead.
  Con::setBoolVariable("$pref::OpenGL::disableEXTPalettedTexture", true);
  gl.clearRecords();
  TextureRecord *expanded = TextureManager::registerTexture(nullptr, copy, TexPlain, false);
  images = gl.imagesOf(expanded->glName);
  ASSERT_EQ(images.size(), 1u);
  // Every pixel holds index 2, so each one expands to red 10, green 20 and blue 30. The entry's
  // alpha of 40 is dropped, as the upload has three channels.
  EXPECT_EQ(images[0].format, GLenum(GL_RGB));
  EXPECT_EQ(images[0].internalFormat, GL_RGB8);
  EXPECT_EQ(images[0].pixels[0], 10);
  EXPECT_EQ(images[0].pixels[2], 30);
  EXPECT_TRUE(gl.colorTables.empty());
}

TEST_F(TexManager, FilteringWrappingAndAnisotropy)
{
  gGLCaps.hasAnisotropicFilter = true;
  gGLCaps.maxAnisotropy = 8.0f;
  // The preference is a fraction of the hardware maximum added to 1: 0.5 gives 1 + 0.5 * 8 = 5.
  // Results outside the range from 1 to 8 are pulled back into it, which covers 100 and -2.
  struct {
    F32 preference;
    F32 expected;
  } cases[] = {{0.5f, 5.0f}, {0.0f, 1.0f}, {100.0f, 8.0f}, {-2.0f, 1.0f}};
  for (const auto &c : cases) {
    Con::setFloatVariable("$pref::OpenGL::textureAnisotropy", c.preference);
    TextureRecord *record = TextureManager::registerTexture(nullptr, filled(8, 8), TexDetail, true);
    EXPECT_EQ(gl.param(record->glName, GL_TEXTURE_MAX_ANISOTROPY_EXT), c.expected) << c.preference;
    EXPECT_EQ(gl.param(record->glName, GL_TEXTURE_WRAP_S), F32(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(gl.param(record->glName, GL_TEXTURE_MIN_FILTER), F32(GL_LINEAR));
  }
  // One level, or a plain kind: no anisotropy.
  TextureRecord *plain = TextureManager::registerTexture(nullptr, filled(8, 8), TexPlain, false);
  // Valid anisotropy starts at 1, so -1 can only mean that the parameter was not set for this
  // texture.
  EXPECT_EQ(gl.param(plain->glName, GL_TEXTURE_MAX_ANISOTROPY_EXT), -1.0f);
  EXPECT_EQ(gl.param(plain->glName, GL_TEXTURE_WRAP_T), F32(GL_REPEAT));

  TextureHandle handle(plain);
  handle.setFilterNearest();
  EXPECT_EQ(gl.param(plain->glName, GL_TEXTURE_MAG_FILTER), F32(GL_NEAREST));
  // Without the edge-clamp capability the older GL_CLAMP mode is used. The record's flag changes
  // along with the OpenGL state, which matters because clamp is part of the key that records are
  // found by.
  gGLCaps.hasEdgeClamp = false;
  handle.setClamp(true);
  EXPECT_EQ(gl.param(plain->glName, GL_TEXTURE_WRAP_S), F32(GL_CLAMP));
  EXPECT_TRUE(plain->clamp);
}

TEST_F(TexManager, RefreshUploadsSubImagesIntoTheExistingTexture)
{
  TextureHandle handle;
  // The manager keeps this bitmap, so the pointer stays valid after the registration and the test
  // can write new pixels through it before the refresh.
  GBitmap *kept = filled(4, 4, GBitmap::FormatRGBA32, 1);
  ASSERT_TRUE(handle.set("kept", kept, false));
  const U32 name = handle.getGLTexture();
  dMemset(kept->getWritableBits(), 9, kept->getByteSize());
  // Clearing the records leaves only the refresh to look at. Finding its image under the old name
  // shows that the texture was updated in place.
  gl.clearRecords();
  handle.refresh();
  std::vector<FakeGL::Image> images = gl.imagesOf(name);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].sub);
  EXPECT_EQ(images[0].pixels[5], 9);

  Con::setBoolVariable("$pref::OpenGL::disableSubImage", true);
  // This bitmap lives on the stack, so the refresh may only borrow it. With sub-images switched
  // off, the whole level is specified again under the same name.
  GBitmap other(4, 4, false, GBitmap::FormatRGBA32);
  gl.clearRecords();
  handle.refreshFromBitmap(&other);
  images = gl.imagesOf(name);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FALSE(images[0].sub);
}

TEST_F(TexManager, ABitmapOnlyTextureIsMadeByItsFirstRefresh)
{
  TextureHandle handle("sheet", filled(4, 4, GBitmap::FormatAlpha8), TexBitmapOnly, false);
  EXPECT_EQ(handle.getGLTexture(), 0u);
  handle.refresh();
  const U32 name = handle.getGLTexture();
  ASSERT_NE(name, 0u);
  const std::vector<FakeGL::Image> images = gl.imagesOf(name);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FALSE(images[0].sub) << "a new texture has no level to update";
  // OpenGL's default minifying filter expects mipmaps, and a texture with a single level would be
  // incomplete under it. The first refresh therefore has to set the filter as well as upload the
  // level.
  EXPECT_EQ(gl.param(name, GL_TEXTURE_MIN_FILTER), F32(GL_LINEAR));
}

TEST_F(TexManager, NoOpenGLWorkWhileRenderingIsOff)
{
  // Being static, the flag can be read by the hook's lambda without a capture.
  static bool rendering = false;
  rendering = false;
  TextureManager::hooks().renderingEnabled = [] { return rendering; };
  copyFixture("png_rgb.png", "art/later.png");
  TextureHandle handle(path("art/later").c_str());
  ASSERT_TRUE(handle.isValid());
  EXPECT_EQ(handle.getGLTexture(), 0u);
  // The size comes from the loaded bitmap and is known before any upload, so layout code can use
  // the handle while rendering is off.
  EXPECT_EQ(handle.getWidth(), 8u);
  EXPECT_EQ(gl.genCalls, 0u);
  // A resurrection uploads what was registered meanwhile, even with rendering off.
  TextureManager::flush();
  // The hook still answers false at this point, so the name can only come from the flush itself.
  EXPECT_NE(handle.getGLTexture(), 0u);
}

} // namespace

namespace {

using TexManagerDeathTest = TextureTest;

TEST_F(TexManagerDeathTest, AHeldTextureUnlockedTooOftenStops)
{
  // In this style the child process runs the test again from its start instead of continuing from
  // a fork in the middle, which is the sounder choice when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TextureHandle handle("held", filled(8, 8), TexModel, false);
  // A second handle on the record without a lock of its own.
  TextureHandle extra(handle.getRecord());
  TextureRecord *record = handle.getRecord();
  // Both handles were counted, giving 2. Setting 1 makes the books one short: the first unlock
  // reaches 0, where the held record stays alive, and the next one would reach -1.
  record->refCount = 1;
  handle.unlock();
  EXPECT_EQ(record->refCount, 0);
  // The statement runs in the child process only, so in the parent the extra handle still refers
  // to the record and the count is still 0. The backslashes escape the parentheses of the message,
  // which is matched as a regular expression.
  EXPECT_DEATH(
      {
        PlatformAssert::create();
        extra.unlock();
      },
      "Texture holding out of balance: -1 \\(0xffffffff\\)");
  record->refCount = 1; // what the second handle's destructor takes back
}

} // namespace
