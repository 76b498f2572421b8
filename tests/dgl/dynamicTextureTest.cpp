// Dynamic textures: the capture rectangle, growing and reusing the texture,
// the copy from the back buffer, the chained texture and a context change.
#include "dgl/gDynamicTexture.h"
#include "platform/platformWindow.h"
#include "texTestUtil.h"

namespace {

// Forces an 800 x 600 window, because the expected capture rectangles are worked out from a height
// of 600, and puts the earlier size back afterwards.
class DynamicTexture : public TextureTest {
protected:
  void SetUp() override
  {
    TextureTest::SetUp();
    Platform::getWindowSize(mWidth, mHeight);
    Platform::setWindowSize(800, 600);
  }
  void TearDown() override
  {
    // Undone in the reverse order of SetUp, so the window has its old size before the base fixture
    // ends.
    Platform::setWindowSize(mWidth, mHeight);
    TextureTest::TearDown();
  }
  S32 mWidth = 0, mHeight = 0;
};

// The texture's sides are rounded up to powers of two, 300 x 200 giving 512 x 256. The later 100 x
// 100 fits in that, so the handle stays the same and only the used width and the U and V scales
// shrink.
TEST_F(DynamicTexture, ASmallerRectangleReusesTheTexture)
{
  GDynamicTexture texture;
  EXPECT_FALSE(texture.getTextureHandle().isValid());
  texture.update(RectI(0, 0, 300, 200));
  TextureHandle first = texture.getTextureHandle();
  ASSERT_TRUE(first.isValid());
  EXPECT_EQ(first.getTexWidth(), 512u);
  EXPECT_EQ(first.getTexHeight(), 256u);
  EXPECT_EQ(first.getRecord()->kind, U32(TexKeepBitmap));
  EXPECT_TRUE(first.getRecord()->clamp);
  EXPECT_EQ(first.getBitmap()->getFormat(), GBitmap::FormatRGBA32);

  texture.update(RectI(0, 0, 100, 100));
  EXPECT_EQ(texture.getTextureHandle(), first);
  EXPECT_EQ(first.getWidth(), 100u);
  EXPECT_FLOAT_EQ(texture.getUScale(), 100.0f / 512.0f);
  EXPECT_FLOAT_EQ(texture.getVScale(), 100.0f / 256.0f);
}

// A width of 600 does not fit in the 512 pixels already there, so update has to replace the
// texture.
TEST_F(DynamicTexture, ALargerRectangleMakesANewTexture)
{
  GDynamicTexture texture;
  texture.update(RectI(0, 0, 300, 200));
  // Kept as a plain number, so the test holds no handle of its own to the old texture when it
  // checks that it went.
  const U32 firstName = texture.getTextureHandle().getGLTexture();
  texture.update(RectI(0, 0, 600, 200));
  TextureHandle second = texture.getTextureHandle();
  EXPECT_EQ(second.getWidth(), 600u);
  EXPECT_EQ(second.getHeight(), 200u);
  EXPECT_EQ(texture.getTextureWidth(), 600u);
  EXPECT_FALSE(gl.isLive(firstName)) << "the old texture went";
}

// OpenGL counts window rows from the bottom, so y becomes 600 - (20 + 50) = 530, and 600 - (40 +
// 50) = 510 after the move. The screen position keeps the top-left values it was given.
TEST_F(DynamicTexture, TheCaptureRectangleCountsRowsFromTheBottom)
{
  GDynamicTexture texture;
  texture.update(RectI(10, 20, 100, 50));
  EXPECT_EQ(texture.getCaptureRect(), RectI(10, 530, 100, 50));
  EXPECT_EQ(texture.getScreenX(), 10.0f);
  EXPECT_EQ(texture.getScreenY(), 20.0f);
  // Moving keeps the size and the texture.
  const TextureHandle before = texture.getTextureHandle();
  texture.update(RectI(30, 40, 100, 50));
  EXPECT_EQ(texture.getCaptureRect(), RectI(30, 510, 100, 50));
  EXPECT_EQ(texture.getTextureHandle(), before);

  // Leaves only what copyFromBackBuffer itself does in the records.
  gl.clearRecords();
  texture.copyFromBackBuffer();
  ASSERT_EQ(gl.copies.size(), 1u);
  const FakeGL::Copy &c = gl.copies[0];
  EXPECT_EQ(c.texture, before.getGLTexture());
  EXPECT_EQ(c.level, 0);
  EXPECT_EQ(c.xOffset, 0);
  EXPECT_EQ(c.yOffset, 0);
  EXPECT_EQ(c.x, 30);
  EXPECT_EQ(c.y, 510);
  EXPECT_EQ(c.width, 100);
  EXPECT_EQ(c.height, 50);
  EXPECT_EQ(gl.readBuffers, std::vector<GLenum>{GL_BACK});
}

TEST_F(DynamicTexture, NothingIsCopiedBeforeTheFirstUpdate)
{
  GDynamicTexture texture;
  texture.copyFromBackBuffer();
  EXPECT_TRUE(gl.copies.empty());
}

// The chained texture takes over the same rectangle but captures into a texture of its own.
TEST_F(DynamicTexture, TheChainedTextureFollowsTheUpdates)
{
  GDynamicTexture texture;
  GDynamicTexture *chained = new GDynamicTexture;
  texture.setChained(chained);
  texture.update(RectI(5, 5, 64, 32));
  EXPECT_EQ(chained->getCaptureRect(), texture.getCaptureRect());
  EXPECT_TRUE(chained->getTextureHandle().isValid());
  EXPECT_NE(chained->getTextureHandle(), texture.getTextureHandle());
}

// The 100 x 100 update leaves the texture made for 300 x 200 in place. Getting a width of 300 back
// after resurrect shows that the size of the texture is restored, not that of the last rectangle.
// Between the two calls the handle is invalid and a copy must do nothing.
TEST_F(DynamicTexture, AContextChangeMakesTheTextureAgainAtItsSize)
{
  GDynamicTexture texture;
  texture.update(RectI(0, 0, 300, 200));
  texture.update(RectI(0, 0, 100, 100));
  const U32 before = texture.getTextureHandle().getGLTexture();
  TextureManager::makeZombie();
  EXPECT_FALSE(texture.getTextureHandle().isValid());
  texture.copyFromBackBuffer();
  EXPECT_TRUE(gl.copies.empty());
  TextureManager::resurrect();
  TextureHandle after = texture.getTextureHandle();
  ASSERT_TRUE(after.isValid());
  EXPECT_NE(after.getGLTexture(), 0u);
  EXPECT_NE(after.getGLTexture(), before);
  EXPECT_EQ(after.getTexWidth(), 512u);
  EXPECT_EQ(texture.getTextureWidth(), 300u);
  texture.copyFromBackBuffer();
  EXPECT_EQ(gl.copies.size(), 1u);
}

// A zero size must not leave the handle invalid.
TEST_F(DynamicTexture, AnEmptyRectangleStillGetsATexture)
{
  GDynamicTexture texture;
  texture.update(RectI(0, 0, 0, 0));
  EXPECT_TRUE(texture.getTextureHandle().isValid());
}

} // namespace
