// The texture manager in a real rendering context (Mesa's software renderer
// under SDL's offscreen driver): what each bitmap format uploads reads back,
// textures survive a screen mode change, and a dynamic texture copies the
// back buffer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "dgl/gDynamicTexture.h"
#include "dgl/gTexManager.h"
#include "platform/gameInterface.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace {

// Passes the game's texture callbacks on to the manager. The screen mode test needs both: one lets
// go of the textures of the old context, the other uploads them again in the new one.
struct TextureGame : GameInterface {
  void textureKill() override { TextureManager::makeZombie(); }
  void textureResurrect() override { TextureManager::resurrect(); }
};

class TexRealGL : public ::testing::Test {
protected:
  TextureGame game;

  void SetUp() override
  {
    // Held for the whole run, Mesa's blocks stay traceable for the leak checker.
    static void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    (void)egl;
    // SDL reads this variable when its video part starts, so it has to be set before the platform
    // is initialised.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The hooks are reset first and the video code installs its own two lines later. In the
    // opposite order the reset would wipe them out.
    Platform::windowHooks() = Platform::WindowHooks();
    Platform::init();
    Video::installWindowHooks();
    // These console variables live as long as the process, so values left by an earlier test are
    // emptied before the window is made.
    for (const char *name : {"$pref::Video::profiledVendor", "$pref::Video::profiledRenderer",
                             "$pref::Video::defaultsVendor", "$pref::Video::defaultsRenderer",
                             "$pref::Video::clipHigh", "$pref::Video::only16", "$pref::Video::allowOpenGL",
                             "$pref::Video::allowD3D", "$pref::Video::appliedPref"})
      Con::setVariable(name, "");
    Con::setVariable("$pref::Video::displayDevice", "OpenGL");
    Con::setVariable("$pref::Video::resolution", "800 600 32");
    Con::setVariable("$pref::Video::fullScreen", "0");
    Con::setBoolVariable("$DisableSystemProfiling", true);
    TextureManager::hooks() = TextureManager::Hooks();
    TextureManager::create();
    // The tests compare exact bytes. With 16-bit textures, for example, channel values such as 10
    // and 20 would lose their low bits and read back differently.
    for (const char *name : {"$pref::OpenGL::force16BitTexture", "$pref::OpenGL::forcePalettedTexture",
                             "$pref::OpenGL::allowCompression", "$pref::OpenGL::disableSubImage"})
      Con::setBoolVariable(name, false);
    mWindow = Platform::initWindow(800, 600, "textures");
    // A fatal failure here makes GoogleTest skip the test body, so no test calls OpenGL without a
    // context. TearDown still runs.
    ASSERT_TRUE(mWindow);
    // Several error flags can be pending, and each call returns one. Draining them means that a
    // later error check reports only what the test itself caused.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override
  {
    // The manager goes before the platform, while the context that its texture names belong to
    // still exists.
    TextureManager::preDestroy();
    TextureManager::destroy();
    Platform::shutdown();
    Platform::windowHooks() = Platform::WindowHooks();
    Video::init();
  }

  // Level 0 of a texture as RGBA bytes.
  static std::vector<U8> readBack(U32 texture, S32 level = 0)
  {
    // The texture stays bound on return, and the format test relies on that for its component size
    // query.
    glBindTexture(GL_TEXTURE_2D, texture);
    // A level that was never specified reports a size of 0 and gives an empty vector, so callers
    // check the size before they index into the pixels.
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<U8> pixels(size_t(w) * h * 4);
    if (!pixels.empty())
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  bool mWindow = false;
};

struct FormatCase {
  GBitmap::BitmapFormat format;
  std::vector<U8> pixel; // the source bytes of every pixel
  std::vector<U8> rgba;  // what reads back (luminance and intensity as red)
  // Luminance and intensity read back the same, 77 0 0 255, so only this query tells whether the
  // driver was given the right internal format.
  GLenum sizeQuery;      // a component the internal format must have
};

TEST_F(TexRealGL, EveryBitmapFormatUploadsAndReadsBack)
{
  const FormatCase cases[] = {
      {GBitmap::FormatRGB24, {10, 20, 30}, {10, 20, 30, 255}, GL_TEXTURE_RED_SIZE},
      {GBitmap::FormatRGBA32, {10, 20, 30, 40}, {10, 20, 30, 40}, GL_TEXTURE_ALPHA_SIZE},
      {GBitmap::FormatAlpha8, {77}, {0, 0, 0, 77}, GL_TEXTURE_ALPHA_SIZE},
      {GBitmap::FormatLuminance8, {77}, {77, 0, 0, 255}, GL_TEXTURE_LUMINANCE_SIZE},
      {GBitmap::FormatIntensity8, {77}, {77, 0, 0, 255}, GL_TEXTURE_INTENSITY_SIZE},
      // 5551 as the 16-bit word 0xF801 (red 31, alpha 1), low byte first.
      {GBitmap::FormatRGB5551, {0x01, 0xF8}, {255, 0, 0, 255}, GL_TEXTURE_ALPHA_SIZE},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    // 3 x 2: the upload is padded to 4 x 2.
    GBitmap *bitmap = new GBitmap(3, 2, false, c.format);
    // Six is 3 x 2 pixels. Stepping by the pixel's byte count fills them all alike and relies on
    // packed rows.
    for (U32 i = 0; i < 6; i++)
      dMemcpy(bitmap->getWritableBits() + i * c.pixel.size(), c.pixel.data(), c.pixel.size());
    TextureHandle handle(nullptr, bitmap, TexPlain, false);
    ASSERT_NE(handle.getGLTexture(), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<U8> pixels = readBack(handle.getGLTexture());
    GLint bits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, c.sizeQuery, &bits);
    EXPECT_GT(bits, 0);
    ASSERT_EQ(pixels.size(), 4u * 2 * 4);
    // Eight pixels are checked, not six: the padded fourth column repeats the last one, so it has
    // to hold the same colour as the rest.
    for (U32 p = 0; p < 8; p++)
      EXPECT_EQ(std::vector<U8>(pixels.begin() + p * 4, pixels.begin() + p * 4 + 4), c.rgba) << "pixel " << p;
  }
}

TEST_F(TexRealGL, PalettedBitmapsGoUpAsTheirColours)
{
  // A driver with colour-index textures would take the other upload path, so the test stops
  // instead of checking the wrong thing.
  ASSERT_FALSE(gGLCaps.hasPalettedTexture) << "the software renderer has no colour-index textures";
  GBitmap *bitmap = new GBitmap(4, 4, false, GBitmap::FormatPaletted8);
  // Every byte is index 3, which makes the palette entry set below the only one that is used.
  dMemset(bitmap->getWritableBits(), 3, bitmap->getByteSize());
  bitmap->palette = new GPalette;
  bitmap->palette->colors[3] = ColorI(200, 100, 50, 255);
  TextureHandle handle(nullptr, bitmap, TexPlain, false);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<U8> pixels = readBack(handle.getGLTexture());
  ASSERT_EQ(pixels.size(), 64u);
  EXPECT_EQ(std::vector<U8>(pixels.begin(), pixels.begin() + 4), (std::vector<U8>{200, 100, 50, 255}));
}

TEST_F(TexRealGL, ModelTexturesUploadTheirMipsAndSmallTexture)
{
  // 64 with a reduction of 1 starts at 32, so level 5 is 32 / 32 = 1, the end of the mip chain.
  // The small texture starts four levels further down, at 32 / 16 = 2.
  TextureManager::setMipReduction(1);
  GBitmap *bitmap = new GBitmap(64, 64, false, GBitmap::FormatRGBA32);
  dMemset(bitmap->getWritableBits(), 0x80, bitmap->getByteSize());
  TextureHandle handle("model", bitmap, TexModel, false);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glBindTexture(GL_TEXTURE_2D, handle.getGLTexture());
  GLint w = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 32);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 1);
  ASSERT_NE(handle.getRecord()->smallGLName, 0u);
  glBindTexture(GL_TEXTURE_2D, handle.getRecord()->smallGLName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 2);
  // The reduction is a setting of the manager and not of the texture, so it goes back to 0.
  TextureManager::setMipReduction(0);
}

TEST_F(TexRealGL, TexturesComeBackAfterAScreenModeChange)
{
  GBitmap *kept = new GBitmap(8, 8, false, GBitmap::FormatRGB24);
  dMemset(kept->getWritableBits(), 0x55, kept->getByteSize());
  TextureHandle handle;
  // The manager keeps the bitmap, which gives it the pixels to upload again after the mode change.
  ASSERT_TRUE(handle.set("kept", kept, false));
  const U32 before = handle.getGLTexture();
  const char *argv[] = {"setScreenMode", "1024", "768", "32", "1"};
  // Runs the console command as a script would, going from the 800 x 600 window to 1024 x 768. The
  // result comes back as text, with 1 for success.
  EXPECT_STREQ(Con::executeFunction(5, argv), "1");
  EXPECT_FALSE(TextureManager::isZombie());
  // The new name is not compared with the old one, as a driver may hand out the same number again.
  // What counts is that it is a live texture with the right pixels.
  const U32 after = handle.getGLTexture();
  ASSERT_NE(after, 0u);
  EXPECT_TRUE(glIsTexture(after));
  (void)before;
  const std::vector<U8> pixels = readBack(after);
  ASSERT_EQ(pixels.size(), 8u * 8 * 4);
  EXPECT_EQ(pixels[0], 0x55);
  // 8 x 8 x 4 bytes end at index 255, the alpha of the last pixel. It reads as full because the
  // source format has no alpha.
  EXPECT_EQ(pixels[255], 255);
}

TEST_F(TexRealGL, ADynamicTextureCopiesTheBackBuffer)
{
  glDrawBuffer(GL_BACK);
  glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GDynamicTexture texture;
  // The rectangle has to be set before the copy. Its 60 x 40 pixels need a 64 x 64 texture, as
  // each side is rounded up to a power of two, and that is the size read back below.
  texture.update(RectI(100, 100, 60, 40));
  texture.copyFromBackBuffer();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<U8> pixels = readBack(texture.getTextureHandle().getGLTexture());
  ASSERT_EQ(pixels.size(), 64u * 64 * 4);
  EXPECT_EQ(pixels[0], 0);
  // 0.5 * 255 is 127.5, which may be rounded either way, so the green value gets a tolerance of 1.
  EXPECT_NEAR(pixels[1], 128, 1);
  EXPECT_EQ(pixels[2], 255);
}

} // namespace
