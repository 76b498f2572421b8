// The function table: its stubs, its start state, the entry records of each
// group and the binding of a group through a lookup function.
#include <type_traits>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformGL.h"

namespace {

template <class R> R zeroResult()
{
  if constexpr (!std::is_void_v<R>)
    return R{};
}

// Every stub answers zero, except that a translation library's vertex
// buffers count as available until one is bound.
template <class R> R stubResult(const char *name)
{
  if constexpr (std::is_same_v<R, GLboolean>) {
    if (dStrcmp(name, "glAvailableVertexBufferEXT") == 0)
      return GL_TRUE;
  }
  return zeroResult<R>();
}

#define KV_GL_STUB(ret, name, params)                                                                        \
  ret stub_##name params { return stubResult<ret>(#name); }
#define KV_GL_REPORTING_STUB(ret, name, params, line)                                                         \
  ret stub_##name params                                                                                      \
  {                                                                                                           \
    Con::printf(line, #name);                                                                                 \
    return zeroResult<ret>();                                                                                 \
  }
#define KV_GL_WGLEXT_STUB(ret, name, params)                                                                  \
  ret stub_##name params                                                                                      \
  {                                                                                                           \
    Con::printf("Could not load this WGLEXT function: %s", #name);                                            \
    return zeroResult<ret>();                                                                                 \
  }

KV_GL_CORE_FUNCTIONS(KV_GL_STUB)
KV_GL_TRANSLATION_FUNCTIONS(KV_GL_STUB)
KV_GL_EXT_MULTITEXTURE(KV_GL_STUB)
KV_GL_EXT_TEXTURE_COMPRESSION(KV_GL_STUB)
KV_GL_EXT_COMPILED_VERTEX_ARRAY(KV_GL_STUB)
KV_GL_EXT_FOG_COORD(KV_GL_STUB)
KV_GL_EXT_PALETTED_TEXTURE(KV_GL_STUB)
KV_GL_EXT_VERTEX_ARRAY_RANGE(KV_GL_STUB)
KV_GL_EXT_BLEND_COLOR(KV_GL_STUB)
KV_GL_EXT_BLEND_EQUATION(KV_GL_STUB)
KV_GLU_FUNCTIONS(KV_GL_STUB)
KV_WGL_FUNCTIONS(KV_GL_REPORTING_STUB)
KV_WGLEXT_EXTENSION_STRING(KV_GL_WGLEXT_STUB)
KV_WGLEXT_SWAP_CONTROL(KV_GL_WGLEXT_STUB)
KV_WGLEXT_3DFX_GAMMA(KV_GL_WGLEXT_STUB)

bool isOptional(const char *name)
{
  // The vertex-buffer entries of a translation library (all but dxLostSurface).
  return dStrncmp(name, "gl", 2) == 0 && dStrstr(name, "VertexBufferEXT") != nullptr;
}

#define KV_GL_INFO(ret, name, params)                                                                         \
  {#name, reinterpret_cast<void **>(&gGL.name##_.active), reinterpret_cast<void **>(&gGL.name##_.real),       \
   reinterpret_cast<void *>(&stub_##name), isOptional(#name)},
// (name is pasted, never forwarded: forwarding would expand its call macro)
#define KV_GL_INFO4(ret, name, params, line)                                                                  \
  {#name, reinterpret_cast<void **>(&gGL.name##_.active), reinterpret_cast<void **>(&gGL.name##_.real),       \
   reinterpret_cast<void *>(&stub_##name), false},
#define KV_GL_POINTER_INFO(ret, name, params)                                                                 \
  {#name, reinterpret_cast<void **>(&gGL.name##_), nullptr, reinterpret_cast<void *>(&stub_##name), false},

const OpenGL::EntryInfo kCore[] = {KV_GL_CORE_FUNCTIONS(KV_GL_INFO) KV_GL_TRANSLATION_FUNCTIONS(KV_GL_INFO)};
const OpenGL::EntryInfo kGLU[] = {KV_GLU_FUNCTIONS(KV_GL_INFO)};
const OpenGL::EntryInfo kWGL[] = {KV_WGL_FUNCTIONS(KV_GL_INFO4)};

const OpenGL::EntryInfo kMultitexture[] = {KV_GL_EXT_MULTITEXTURE(KV_GL_INFO)};
const OpenGL::EntryInfo kTextureCompression[] = {KV_GL_EXT_TEXTURE_COMPRESSION(KV_GL_INFO)};
const OpenGL::EntryInfo kCompiledVertexArray[] = {KV_GL_EXT_COMPILED_VERTEX_ARRAY(KV_GL_INFO)};
const OpenGL::EntryInfo kFogCoord[] = {KV_GL_EXT_FOG_COORD(KV_GL_INFO)};
const OpenGL::EntryInfo kPalettedTexture[] = {KV_GL_EXT_PALETTED_TEXTURE(KV_GL_INFO)};
const OpenGL::EntryInfo kVertexArrayRange[] = {KV_GL_EXT_VERTEX_ARRAY_RANGE(KV_GL_INFO)};
const OpenGL::EntryInfo kBlendColor[] = {KV_GL_EXT_BLEND_COLOR(KV_GL_INFO)};
const OpenGL::EntryInfo kBlendEquation[] = {KV_GL_EXT_BLEND_EQUATION(KV_GL_INFO)};

const OpenGL::EntryInfo kExtensionString[] = {KV_WGLEXT_EXTENSION_STRING(KV_GL_POINTER_INFO)};
const OpenGL::EntryInfo kSwapControl[] = {KV_WGLEXT_SWAP_CONTROL(KV_GL_POINTER_INFO)};
const OpenGL::EntryInfo k3DfxGamma[] = {KV_WGLEXT_3DFX_GAMMA(KV_GL_POINTER_INFO)};

struct GroupRef {
  U32 bit;
  const OpenGL::EntryInfo *entries;
  U32 count;
};
#define KV_GROUP(bit, table) {bit, table, sizeof(table) / sizeof(table[0])}
// ORDER: the bits of OpenGL::ExtensionGroup.
const GroupRef kExtensionGroups[] = {
    KV_GROUP(OpenGL::ExtMultitexture, kMultitexture),
    KV_GROUP(OpenGL::ExtTextureCompression, kTextureCompression),
    KV_GROUP(OpenGL::ExtCompiledVertexArray, kCompiledVertexArray),
    KV_GROUP(OpenGL::ExtFogCoord, kFogCoord),
    KV_GROUP(OpenGL::ExtPalettedTexture, kPalettedTexture),
    KV_GROUP(OpenGL::ExtVertexArrayRange, kVertexArrayRange),
    KV_GROUP(OpenGL::ExtBlendColor, kBlendColor),
    KV_GROUP(OpenGL::ExtBlendEquation, kBlendEquation),
};
const GroupRef kWGLExtensionGroups[] = {
    KV_GROUP(OpenGL::WGLExtExtensionString, kExtensionString),
    KV_GROUP(OpenGL::WGLExtSwapControl, kSwapControl),
    KV_GROUP(OpenGL::WGLExt3DfxGamma, k3DfxGamma),
};

void findGroup(const GroupRef *groups, U32 groupCount, U32 bit, const OpenGL::EntryInfo *&entries, U32 &count)
{
  entries = nullptr;
  count = 0;
  for (U32 i = 0; i < groupCount; ++i)
    if (groups[i].bit == bit) {
      entries = groups[i].entries;
      count = groups[i].count;
    }
}

void resetEntries(const OpenGL::EntryInfo *entries, U32 count)
{
  for (U32 i = 0; i < count; ++i) {
    *entries[i].active = entries[i].stub;
    if (entries[i].real)
      *entries[i].real = entries[i].stub;
  }
}

} // namespace

#define KV_GL_STUB_INIT(ret, name, params) {&stub_##name, &stub_##name},
#define KV_GL_STUB_INIT4(ret, name, params, line) {&stub_##name, &stub_##name},
#define KV_GL_POINTER_INIT(ret, name, params) &stub_##name,

// Constant-initialised, so the stubs are in place before any code runs.
GLFunctionTable gGL = {
    KV_GL_CORE_FUNCTIONS(KV_GL_STUB_INIT) KV_GL_TRANSLATION_FUNCTIONS(KV_GL_STUB_INIT)
        KV_GL_EXT_MULTITEXTURE(KV_GL_STUB_INIT) KV_GL_EXT_TEXTURE_COMPRESSION(KV_GL_STUB_INIT)
            KV_GL_EXT_COMPILED_VERTEX_ARRAY(KV_GL_STUB_INIT) KV_GL_EXT_FOG_COORD(KV_GL_STUB_INIT)
                KV_GL_EXT_PALETTED_TEXTURE(KV_GL_STUB_INIT) KV_GL_EXT_VERTEX_ARRAY_RANGE(KV_GL_STUB_INIT)
                    KV_GL_EXT_BLEND_COLOR(KV_GL_STUB_INIT) KV_GL_EXT_BLEND_EQUATION(KV_GL_STUB_INIT)
                        KV_GLU_FUNCTIONS(KV_GL_STUB_INIT) KV_WGL_FUNCTIONS(KV_GL_STUB_INIT4)
                            KV_WGLEXT_EXTENSION_STRING(KV_GL_POINTER_INIT) KV_WGLEXT_SWAP_CONTROL(KV_GL_POINTER_INIT)
                                KV_WGLEXT_3DFX_GAMMA(KV_GL_POINTER_INIT)};

GLCaps gGLCaps;

namespace OpenGL {

bool bindEntries(const EntryInfo *entries, U32 count, LookupFunction lookup, const char *missingLine)
{
  bool allFound = true;
  for (U32 i = 0; i < count; ++i) {
    const EntryInfo &e = entries[i];
    void *found = lookup ? lookup(e.name) : nullptr;
    void **target = e.real ? e.real : e.active;
    if (found) {
      *target = found;
    } else if (!e.optional) {
      Con::errorf(missingLine, e.name);
      allFound = false;
    }
    *e.active = *target;
  }
  return allFound;
}

void getGroupEntries(Group group, const EntryInfo *&entries, U32 &count)
{
  switch (group) {
  case CoreGroup:
    entries = kCore;
    count = sizeof(kCore) / sizeof(kCore[0]);
    break;
  case GLUGroup:
    entries = kGLU;
    count = sizeof(kGLU) / sizeof(kGLU[0]);
    break;
  case WGLGroup:
    entries = kWGL;
    count = sizeof(kWGL) / sizeof(kWGL[0]);
    break;
  }
}

void getExtensionEntries(U32 bit, const EntryInfo *&entries, U32 &count)
{
  findGroup(kExtensionGroups, sizeof(kExtensionGroups) / sizeof(kExtensionGroups[0]), bit, entries, count);
}

void getWGLExtensionEntries(U32 bit, const EntryInfo *&entries, U32 &count)
{
  findGroup(kWGLExtensionGroups, sizeof(kWGLExtensionGroups) / sizeof(kWGLExtensionGroups[0]), bit, entries, count);
}

void resetFunctionTable()
{
  resetEntries(kCore, sizeof(kCore) / sizeof(kCore[0]));
  resetEntries(kGLU, sizeof(kGLU) / sizeof(kGLU[0]));
  for (const GroupRef &g : kExtensionGroups)
    resetEntries(g.entries, g.count);
}

void resetWGLTable()
{
  resetEntries(kWGL, sizeof(kWGL) / sizeof(kWGL[0]));
  for (const GroupRef &g : kWGLExtensionGroups)
    resetEntries(g.entries, g.count);
}

} // namespace OpenGL
