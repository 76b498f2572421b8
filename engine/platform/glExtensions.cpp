// Extension detection of the current rendering context: the capability
// record, the extension entries of the features found, the report and the
// support variables.
#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformGL.h"

namespace {

bool found(const char *extensions, const char *name) { return extensions && dStrstr(extensions, name) != nullptr; }

struct ReportLine {
  bool GLCaps::*flag;
  const char *enabled; // printed with its value where the line has one
  const char *disabled;
};

// ORDER: the report's order.
const ReportLine kReport[] = {
    {&GLCaps::hasMultitexture, "  ARB_multitexture (Max Texture Units: %d)", "  ARB_multitexture"},
    {&GLCaps::hasBlendColor, "  EXT_blend_color", "  EXT_blend_color"},
    {&GLCaps::hasBlendMinMax, "  EXT_blend_minmax", "  EXT_blend_minmax"},
    {&GLCaps::hasPalettedTexture, "  EXT_paletted_texture", "  EXT_paletted_texture"},
    {&GLCaps::hasCompiledVertexArray, "  EXT_compiled_vertex_array", "  EXT_compiled_vertex_array"},
    {&GLCaps::hasVertexArrayRange, "  NV_vertex_array_range", "  NV_vertex_array_range"},
    {&GLCaps::hasTexEnvCombine, "  EXT_texture_env_combine", "  EXT_texture_env_combine"},
    {&GLCaps::hasPackedPixels, "  EXT_packed_pixels", "  EXT_packed_pixels"},
    {&GLCaps::hasFogCoord, "  EXT_fog_coord", "  EXT_fog_coord"},
    {&GLCaps::hasTextureCompression, "  ARB_texture_compression", "  ARB_texture_compression"},
    {&GLCaps::hasS3TC, "  EXT_texture_compression_s3tc", "  EXT_texture_compression_s3tc"},
    {&GLCaps::hasFXT1, "  3DFX_texture_compression_FXT1", "  3DFX_texture_compression_FXT1"},
    {&GLCaps::hasTexEnvAdd, "  (ARB|EXT)_texture_env_add", "  (ARB|EXT)_texture_env_add"},
    {&GLCaps::hasAnisotropicFilter, "  EXT_texture_filter_anisotropic (Max anisotropy: %g)",
     "  EXT_texture_filter_anisotropic"},
    {&GLCaps::hasSwapControl, "  WGL_EXT_swap_control", "  WGL_EXT_swap_control"},
};

void printReport(const GLCaps &caps)
{
  Con::printf("OpenGL Init: Enabled Extensions");
  for (const ReportLine &line : kReport) {
    if (!(caps.*line.flag))
      continue;
    if (line.flag == &GLCaps::hasMultitexture)
      Con::printf(line.enabled, caps.maxTextureUnits);
    else if (line.flag == &GLCaps::hasAnisotropicFilter)
      Con::printf(line.enabled, caps.maxAnisotropy);
    else
      Con::printf("%s", line.enabled);
  }
  Con::printf("OpenGL Init: Disabled Extensions");
  for (const ReportLine &line : kReport)
    if (!(caps.*line.flag))
      Con::printf("%s", line.disabled);
  Con::printf("%s", "");
}

} // namespace

bool OpenGL::initExtensions()
{
  GLCaps &caps = gGLCaps;
  const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  caps.isDirect3D = renderer && dStrstr(renderer, "Direct3D") != nullptr;

  const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  caps.metricsBucket = 0;

  struct Test {
    const char *name;
    bool GLCaps::*flag;
    U32 bit;
  };
  // ORDER: the tests whose entry points are bound.
  static const Test tests[] = {
      {"GL_EXT_paletted_texture", &GLCaps::hasPalettedTexture, ExtPalettedTexture},
      {"GL_EXT_compiled_vertex_array", &GLCaps::hasCompiledVertexArray, ExtCompiledVertexArray},
      {"GL_ARB_multitexture", &GLCaps::hasMultitexture, ExtMultitexture},
      {"GL_EXT_blend_color", &GLCaps::hasBlendColor, ExtBlendColor},
      {"GL_EXT_blend_minmax", &GLCaps::hasBlendMinMax, ExtBlendEquation},
      {"GL_EXT_fog_coord", &GLCaps::hasFogCoord, ExtFogCoord},
      {"GL_EXT_texture_compression_s3tc", &GLCaps::hasS3TC, 0},
      {"GL_ARB_texture_compression", &GLCaps::hasTextureCompression, ExtTextureCompression},
      {"NV_vertex_array_range", &GLCaps::hasVertexArrayRange, ExtVertexArrayRange},
      {"3DFX_texture_compression_FXT1", &GLCaps::hasFXT1, 0},
  };
  U32 mask = 0;
  for (const Test &t : tests) {
    if (found(extensions, t.name)) {
      caps.*t.flag = true;
      mask |= t.bit;
    }
  }
  // A feature stays on even when its entry points are missing; those calls
  // then reach their stubs.
  if (!bindExtensionFunctions(mask))
    Con::warnf("You are missing some OpenGL Extensions.  This is bad.");

  caps.hasPackedPixels = found(extensions, "GL_EXT_packed_pixels");
  caps.hasTexEnvCombine = found(extensions, "GL_EXT_texture_env_combine");
  caps.hasEdgeClamp = found(extensions, "GL_EXT_texture_edge_clamp") || found(extensions, "GL_SGIS_texture_edge_clamp");
  caps.hasTexEnvAdd = found(extensions, "GL_ARB_texture_env_add") || found(extensions, "GL_EXT_texture_env_add");
  caps.hasAnisotropicFilter = found(extensions, "GL_EXT_texture_filter_anisotropic");
  if (caps.hasAnisotropicFilter)
    glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &caps.maxAnisotropy);
  if (caps.hasMultitexture)
    glGetIntegerv(0x84E2 /* GL_MAX_TEXTURE_UNITS_ARB */, &caps.maxTextureUnits);
  else
    caps.maxTextureUnits = 1;

  // The window system's swap control: named in the extension string, or
  // (on Linux) offered by the window system for the current context.
  U32 wglMask = 0;
  if (found(extensions, "WGL_EXT_swap_control") || windowSystemHasSwapControl()) {
    caps.hasSwapControl = true;
    wglMask |= WGLExtSwapControl;
  }
  if (!bindWGLExtensionFunctions(wglMask))
    Con::warnf("You are missing some WGLEXT Functions.  That's possibly VERY bad.");

  printReport(caps);

  Con::setBoolVariable("$FogCoordSupported", caps.hasFogCoord);
  Con::setBoolVariable("$TextureCompressionSupported", caps.hasTextureCompression);
  Con::setBoolVariable("$AnisotropySupported", caps.hasAnisotropicFilter);
  Con::setBoolVariable("$PalettedTextureSupported", caps.hasPalettedTexture);
  Con::setBoolVariable("$SwapIntervalSupported", caps.hasSwapControl);

  if (!caps.hasPalettedTexture && Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture", false)) {
    Con::setBoolVariable("$pref::OpenGL::forcePalettedTexture", false);
    Con::setBoolVariable("$pref::OpenGL::force16BitTexture", true);
  }
  return true;
}
