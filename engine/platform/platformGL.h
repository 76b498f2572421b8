// The OpenGL function table and the capabilities found in the current
// rendering context.
//
// The engine does not link against OpenGL. A display device loads an OpenGL
// and a GLU library at run time and every entry point the engine uses is
// bound by name into the one table `gGL`; every call goes through an entry's
// active pointer (glCalls.h). Before binding and after unloading each entry
// holds a stub of its own type that does nothing and answers zero, so a stray
// call does no harm. The window-system stubs print a line on every call.
//
// Each entry has two pointers: real (what the library gave, or the stub) and
// active (what callers call). Binding sets real and copies it into active;
// the outline and metrics draw modes re-point active only.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/glFunctions.h"
#include "platform/pixelFormat.h"
#include "platform/types.h"

struct SDL_Window;
typedef void *GLContextHandle;

template <class F> struct GLFunctionEntry {
  F *active;
  F *real;
};

struct GLFunctionTable {
#define KV_GL_ENTRY(ret, name, params) GLFunctionEntry<ret params> name##_;
#define KV_GL_ENTRY4(ret, name, params, line) GLFunctionEntry<ret params> name##_;
#define KV_GL_POINTER(ret, name, params) ret(*name##_) params;
  KV_GL_CORE_FUNCTIONS(KV_GL_ENTRY)
  KV_GL_TRANSLATION_FUNCTIONS(KV_GL_ENTRY)
  KV_GL_EXT_MULTITEXTURE(KV_GL_ENTRY)
  KV_GL_EXT_TEXTURE_COMPRESSION(KV_GL_ENTRY)
  KV_GL_EXT_COMPILED_VERTEX_ARRAY(KV_GL_ENTRY)
  KV_GL_EXT_FOG_COORD(KV_GL_ENTRY)
  KV_GL_EXT_PALETTED_TEXTURE(KV_GL_ENTRY)
  KV_GL_EXT_VERTEX_ARRAY_RANGE(KV_GL_ENTRY)
  KV_GL_EXT_BLEND_COLOR(KV_GL_ENTRY)
  KV_GL_EXT_BLEND_EQUATION(KV_GL_ENTRY)
  KV_GLU_FUNCTIONS(KV_GL_ENTRY)
  KV_WGL_FUNCTIONS(KV_GL_ENTRY4)
  KV_WGLEXT_EXTENSION_STRING(KV_GL_POINTER)
  KV_WGLEXT_SWAP_CONTROL(KV_GL_POINTER)
  KV_WGLEXT_3DFX_GAMMA(KV_GL_POINTER)
#undef KV_GL_ENTRY
#undef KV_GL_ENTRY4
#undef KV_GL_POINTER
};

extern GLFunctionTable gGL;

// What the extension detection found in the current context. The renderers
// test a flag together with its "$pref::OpenGL::disable..." preference; the
// detection itself reads no preference.
struct GLCaps {
  bool hasMultitexture = false;
  bool hasBlendColor = false;
  bool hasBlendMinMax = false;
  bool hasPackedPixels = false;
  bool hasTexEnvAdd = false;
  bool hasCompiledVertexArray = false;
  bool hasTexEnvCombine = false;
  bool hasVertexArrayRange = false;
  bool hasFogCoord = false;
  bool hasEdgeClamp = false;
  bool hasTextureCompression = false;
  bool hasS3TC = false;
  bool hasFXT1 = false;
  bool hasAnisotropicFilter = false;
  bool hasPalettedTexture = false;
  // Vertex buffers of a translation library; nothing sets it, so the
  // renderers never take their vertex-buffer paths.
  bool hasVertexBuffer = false;
  bool hasSwapControl = false; // cleared when the libraries are unloaded
  // Metrics mode: triangles and draw calls per bucket (0 other, 1 terrain,
  // 2 interiors, 3 shapes); the renderers set metricsBucket while they draw.
  U32 triCount[4] = {};
  U32 primCount[4] = {};
  U32 metricsBucket = 0;
  F32 maxAnisotropy = 0.0f;
  S32 maxTextureUnits = 0;
  bool isDirect3D = false; // the renderer string names Direct3D
};

extern GLCaps gGLCaps;

namespace OpenGL {

// Bits of bindExtensionFunctions.
enum ExtensionGroup : U32 {
  ExtMultitexture = 0x01,
  ExtTextureCompression = 0x02,
  ExtCompiledVertexArray = 0x04,
  ExtFogCoord = 0x08,
  ExtPalettedTexture = 0x10,
  ExtVertexArrayRange = 0x20,
  ExtBlendColor = 0x40,
  ExtBlendEquation = 0x80,
};
// Bits of bindWGLExtensionFunctions.
enum WGLExtensionGroup : U32 { WGLExtExtensionString = 0x1, WGLExtSwapControl = 0x2, WGLExt3DfxGamma = 0x4 };

// Loads both libraries when they are not both loaded yet and binds the core,
// GLU and window-system entries; missing entry points are reported but never
// fail the load. Names are UTF-8, at most 2048 characters.
bool loadLibraries(const char *openGLName, const char *gluName);
// Frees both libraries, puts every entry back to its stub and clears
// hasSwapControl.
void unloadLibraries();
bool librariesLoaded();
// Whether the window system lets the current context set its swap interval
// (the counterpart of "WGL_EXT_swap_control").
bool windowSystemHasSwapControl();

// Needs a current rendering context. Fills gGLCaps, binds the extension
// entries, prints the report and sets the support variables; always true.
bool initExtensions();

bool bindCoreFunctions();
bool bindGLUFunctions();
bool bindWGLFunctions(const char *prefix);
bool bindExtensionFunctions(U32 mask);
bool bindWGLExtensionFunctions(U32 mask);
// Core, translation, extension and GLU entries back to their silent stubs.
void resetFunctionTable();
// Window-system and window-system-extension entries back to their
// reporting stubs.
void resetWGLTable();

// ---- binding, apart from where the names are looked up --------------------------
struct EntryInfo {
  const char *name;
  void **active;
  void **real; // null for the single-pointer window-system extensions
  void *stub;
  bool optional; // a miss is not reported
};
typedef void *(*LookupFunction)(const char *name);
// Looks every entry up (each one, even after a miss); a found name becomes
// real, a missed one keeps its stub and, unless optional, prints the missing
// line (format with %s) at error level. Then real goes into active. True
// when every non-optional entry was found.
bool bindEntries(const EntryInfo *entries, U32 count, LookupFunction lookup, const char *missingLine);

// The entries of one group of the table (extension groups by their bit).
enum Group { CoreGroup, GLUGroup, WGLGroup };
void getGroupEntries(Group group, const EntryInfo *&entries, U32 &count);
void getExtensionEntries(U32 bit, const EntryInfo *&entries, U32 &count);
void getWGLExtensionEntries(U32 bit, const EntryInfo *&entries, U32 &count);

// ---- debug draw modes -------------------------------------------------------------------
bool isOutlineMode();
bool isMetricsMode();
void enableOutlineMode(bool on);
void enableMetricsMode(bool on);

} // namespace OpenGL

#ifndef KV_GL_NO_CALL_MACROS
#include "platform/glCalls.h"
#endif
