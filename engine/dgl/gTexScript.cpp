// The texture manager's preferences and script functions.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/gTexManager.h"
#include "dgl/gTexManagerInternal.h"
#include "math/mMathFn.h"
#include "platform/platformGL.h"

using namespace TexManagerInternal;

namespace TexManagerInternal {

// One function-local instance, built on the first call. Its address stays valid until the program
// ends, which bindPrefs relies on when it hands out pointers to the fields.
Prefs &prefs()
{
  static Prefs p;
  return p;
}

// Ties each script variable to the address of its field, so uploads read the current value
// straight from prefs(). Textures already in OpenGL keep the format they went up with until they
// are made again, for example by flushTextureCache.
void bindPrefs()
{
  Prefs &p = prefs();
  Con::addVariable("$pref::OpenGL::force16BitTexture", TypeBool, &p.force16BitTexture);
  Con::addVariable("$pref::OpenGL::forcePalettedTexture", TypeBool, &p.forcePalettedTexture);
  Con::addVariable("$pref::OpenGL::allowCompression", TypeBool, &p.allowCompression);
  Con::addVariable("$pref::OpenGL::disableSubImage", TypeBool, &p.disableSubImage);
  Con::addVariable("$pref::OpenGL::textureTrilinear", TypeBool, &p.textureTrilinear);
  Con::addVariable("$pref::OpenGL::textureAnisotropy", TypeF32, &p.textureAnisotropy);
}

// The switch is looked up by name on each call and defaults to false, so an unset variable leaves
// the feature on.
bool palettedUsable()
{
  return gGLCaps.hasPalettedTexture && !Con::getBoolVariable("$pref::OpenGL::disableEXTPalettedTexture", false);
}

bool compressionUsable()
{
  return gGLCaps.hasTextureCompression && !Con::getBoolVariable("$pref::OpenGL::disableARBTextureCompression", false);
}

} // namespace TexManagerInternal

ConsoleFunction(setOpenGLMipReduction, void, 2, 2, "")
{
  TextureManager::setMipReduction(dAtoi(argv[1]));
}

ConsoleFunction(setOpenGLSkyMipReduction, void, 2, 2, "")
{
  TextureManager::setSkyMipReduction(dAtoi(argv[1]));
}

ConsoleFunction(setOpenGLInteriorMipReduction, void, 2, 2, "")
{
  TextureManager::setInteriorMipReduction(dAtoi(argv[1]));
}

ConsoleFunction(setOpenGLTextureCompressionHint, void, 2, 2, "")
{
  // Names are compared without regard to case; any other text falls back to GL_DONT_CARE.
  GLenum hint = GL_DONT_CARE;
  if (dStricmp(argv[1], "GL_FASTEST") == 0)
    hint = GL_FASTEST;
  else if (dStricmp(argv[1], "GL_NICEST") == 0)
    hint = GL_NICEST;
  if (compressionUsable())
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
}

// The factor stays within what the card allows, and so does the anisotropy
// it gives the bound texture.
ConsoleFunction(setOpenGLAnisotropy, void, 2, 2, "")
{
  // A card that reports no anisotropy gives 0 here, which forces the factor to 0.
  const F32 maximum = gGLCaps.maxAnisotropy > 0.0f ? gGLCaps.maxAnisotropy : 0.0f;
  const F32 factor = mClampF(F32(dAtof(argv[1])), 0.0f, maximum);
  // Kept for later uploads, where setFiltering adds a bias of 1. With a maximum of 16, a factor of
  // 0.5 gives the bound texture 8 here, and a later mipped upload 9.
  prefs().textureAnisotropy = factor;
  if (gGLCaps.hasAnisotropicFilter)
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, TextureUpload::anisotropyFor(factor, 0.0f));
}

ConsoleFunction(clearTextureHolds, S32, 1, 1, "")
{
  return S32(TextureManager::clearHolds());
}

ConsoleFunction(setTextureModelMode, void, 2, 2, "")
{
  TextureManager::setModelMode(dAtoi(argv[1]));
}

ConsoleFunction(setTextureTerrainMode, void, 2, 2, "")
{
  TextureManager::setTerrainMode(dAtoi(argv[1]));
}

ConsoleFunction(getTextureModelMode, S32, 1, 1, "")
{
  return TextureManager::getModelMode();
}

ConsoleFunction(getTextureTerrainMode, S32, 1, 1, "")
{
  return TextureManager::getTerrainMode();
}

ConsoleFunction(flushTextureCache, void, 1, 1, "")
{
  TextureManager::flush();
}
