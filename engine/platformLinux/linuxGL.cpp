// Loading the OpenGL and GLU libraries and binding the function table on
// Linux. The OpenGL library is the one SDL's video driver uses (GLX under
// X11, EGL offscreen): its entry points come by name through
// SDL_GL_GetProcAddress. GLU is libGLU, opened with dlopen. The
// window-system group is SDL's own GL context services.
//
// The device names of the OpenGL library pair stand for the system's
// libraries; any other name is taken as a path and, there being no such
// library on Linux, fails to load.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformGL.h"

namespace {

struct LibraryState {
  bool openGLLoaded = false; // SDL_GL_LoadLibrary succeeded
  void *openGLSymbols = nullptr; // the same library by dlopen, for the translation entries
  void *glu = nullptr;
  char openGLName[2049] = {};
};
LibraryState gLibraries;

const char *const kSystemOpenGL = "opengl32";
const char *const kSystemGLU = "glu32";
const char *const kGLUPath = "libGLU.so.1";
const char *const kOpenGLPath = "libGL.so.1";

// ---- the window-system entries over SDL ------------------------------------------------

GLContextHandle sdlCreateContext(SDL_Window *window) { return window ? SDL_GL_CreateContext(window) : nullptr; }
bool sdlDeleteContext(GLContextHandle context)
{
  if (!context)
    return false;
  SDL_GL_DeleteContext(context);
  return true;
}
GLContextHandle sdlGetCurrentContext() { return SDL_GL_GetCurrentContext(); }
SDL_Window *sdlGetCurrentWindow() { return SDL_GL_GetCurrentWindow(); }
void *sdlGetProcAddress(const char *name) { return SDL_GL_GetProcAddress(name); }
bool sdlMakeCurrent(SDL_Window *window, GLContextHandle context) { return SDL_GL_MakeCurrent(window, context) == 0; }

// The format of the current context.
bool sdlDescribePixelFormat(PixelFormatDescriptor *format)
{
  if (!format || !SDL_GL_GetCurrentContext())
    return false;
  int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, doubleBuffer = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
  *format = PixelFormatDescriptor();
  format->flags = PixelFormatDescriptor::DrawToWindow | PixelFormatDescriptor::SupportOpenGL |
                  (doubleBuffer ? PixelFormatDescriptor::DoubleBuffer : 0u);
  format->colorBits = static_cast<U8>(red + green + blue + (red + green + blue > 16 ? alpha : 0));
  format->depthBits = static_cast<U8>(depth);
  format->stencilBits = static_cast<U8>(stencil);
  return true;
}

// Asks for the format of the next window and context: RGBA, double
// buffered, a compatibility profile (the engine draws with OpenGL 1.1).
bool sdlSetPixelFormat(const PixelFormatDescriptor *format)
{
  if (!format)
    return false;
  const int channel = format->colorBits <= 16 ? 5 : 8;
  bool ok = SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format->colorBits <= 16 ? 6 : 8) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format->depthBits) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format->stencilBits) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (format->flags & PixelFormatDescriptor::DoubleBuffer) ? 1 : 0) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_STEREO, (format->flags & PixelFormatDescriptor::Stereo) ? 1 : 0) == 0;
  ok &= SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) == 0;
  return ok;
}

bool sdlSwapBuffers(SDL_Window *window)
{
  if (!window)
    return false;
  SDL_GL_SwapWindow(window);
  return true;
}

bool sdlSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }
int sdlGetSwapInterval() { return SDL_GL_GetSwapInterval(); }

struct WindowSystemEntry {
  const char *name;
  void *function;
};
// The window system has no counterpart of wglReloadDevice (the translation
// library's own): it stays a reporting stub.
const WindowSystemEntry kWindowSystem[] = {
    {"wglCreateContext", reinterpret_cast<void *>(&sdlCreateContext)},
    {"wglDeleteContext", reinterpret_cast<void *>(&sdlDeleteContext)},
    {"wglGetCurrentContext", reinterpret_cast<void *>(&sdlGetCurrentContext)},
    {"wglGetCurrentDC", reinterpret_cast<void *>(&sdlGetCurrentWindow)},
    {"wglGetProcAddress", reinterpret_cast<void *>(&sdlGetProcAddress)},
    {"wglMakeCurrent", reinterpret_cast<void *>(&sdlMakeCurrent)},
    {"wglDescribePixelFormat", reinterpret_cast<void *>(&sdlDescribePixelFormat)},
    {"wglSetPixelFormat", reinterpret_cast<void *>(&sdlSetPixelFormat)},
    {"wglSwapBuffers", reinterpret_cast<void *>(&sdlSwapBuffers)},
    {"wglSwapIntervalEXT", reinterpret_cast<void *>(&sdlSwapInterval)},
    {"wglGetSwapIntervalEXT", reinterpret_cast<void *>(&sdlGetSwapInterval)},
};

void *lookupWindowSystem(const char *name)
{
  for (const WindowSystemEntry &e : kWindowSystem)
    if (dStrcmp(e.name, name) == 0)
      return e.function;
  return nullptr;
}

// Core names through the driver's lookup. The translation library's own
// entries only from the library's symbols: GLX's lookup answers every name
// that starts with "gl" with a dispatch stub of unknown result.
void *lookupCore(const char *name)
{
  const bool translationOnly = dStrcmp(name, "dxLostSurface") == 0 || dStrstr(name, "VertexBufferEXT") != nullptr;
  if (translationOnly)
    return gLibraries.openGLSymbols ? dlsym(gLibraries.openGLSymbols, name) : nullptr;
  return SDL_GL_GetProcAddress(name);
}

void *lookupGLU(const char *name) { return gLibraries.glu ? dlsym(gLibraries.glu, name) : nullptr; }

// Extension entries come through the bound procedure lookup; the
// window-system extensions that SDL provides come from SDL itself.
void *lookupExtension(const char *name) { return wglGetProcAddress(name); }
void *lookupWGLExtension(const char *name)
{
  if (void *own = lookupWindowSystem(name))
    return own;
  return wglGetProcAddress(name);
}

// A library other than the system's must open as a file first: SDL's EGL
// loader would otherwise fall back on the default library.
bool loadOpenGL(const char *name)
{
  const bool system = dStrcmp(name, kSystemOpenGL) == 0;
  void *symbols = dlopen(system ? kOpenGLPath : name, RTLD_NOW | RTLD_LOCAL);
  if (!system && !symbols)
    return false;
  if (SDL_GL_LoadLibrary(system ? nullptr : name) != 0) {
    Con::warnf("OpenGL: cannot load %s: %s", name, SDL_GetError());
    if (symbols)
      dlclose(symbols);
    return false;
  }
  gLibraries.openGLLoaded = true;
  gLibraries.openGLSymbols = symbols;
  dStrncpy(gLibraries.openGLName, name, sizeof(gLibraries.openGLName) - 1);
  return true;
}

bool loadGLU(const char *name)
{
  gLibraries.glu = dlopen(dStrcmp(name, kSystemGLU) == 0 ? kGLUPath : name, RTLD_NOW | RTLD_LOCAL);
  if (!gLibraries.glu)
    Con::warnf("OpenGL: cannot load %s: %s", name, dlerror());
  return gLibraries.glu != nullptr;
}

bool bindGroup(OpenGL::Group group, OpenGL::LookupFunction lookup, const char *missingLine)
{
  const OpenGL::EntryInfo *entries;
  U32 count;
  OpenGL::getGroupEntries(group, entries, count);
  return OpenGL::bindEntries(entries, count, lookup, missingLine);
}

} // namespace

namespace OpenGL {

bool windowSystemHasSwapControl()
{
  return SDL_GL_GetCurrentContext() && SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0;
}

bool librariesLoaded() { return gLibraries.openGLLoaded && gLibraries.glu; }

bool loadLibraries(const char *openGLName, const char *gluName)
{
  if (librariesLoaded())
    return true;
  // Names of at most 2048 characters, as the loader takes them.
  char openGL[2049] = {}, glu[2049] = {};
  dStrncpy(openGL, openGLName ? openGLName : "", 2048);
  dStrncpy(glu, gluName ? gluName : "", 2048);
  if (!gLibraries.openGLLoaded && !loadOpenGL(openGL))
    return false;
  if (!gLibraries.glu && !loadGLU(glu))
    return false;

  if (!bindCoreFunctions())
    Con::errorf("You are missing some OpenGL functions.  That's bad.");
  if (!bindGLUFunctions())
    Con::errorf("You are missing some GLU functions.  That's bad.");
  if (!bindWGLFunctions(dStrstr(gLibraries.openGLName, "d3d") ? "wd3d" : "wgl"))
    Con::errorf("You are missing some WGL Functions.  That's REALLY bad.");
  return true;
}

void unloadLibraries()
{
  if (gLibraries.openGLLoaded)
    SDL_GL_UnloadLibrary();
  if (gLibraries.openGLSymbols)
    dlclose(gLibraries.openGLSymbols);
  if (gLibraries.glu)
    dlclose(gLibraries.glu);
  gLibraries = LibraryState();
  resetFunctionTable();
  resetWGLTable();
  gGLCaps.hasSwapControl = false;
}

bool bindCoreFunctions() { return bindGroup(CoreGroup, lookupCore, " Missing OpenGL function '%s'"); }
bool bindGLUFunctions() { return bindGroup(GLUGroup, lookupGLU, " Missing GLU function '%s'"); }

// The window system is SDL's whatever the prefix; the prefix only names the
// entries the way the library would export them.
bool bindWGLFunctions(const char *prefix)
{
  (void)prefix;
  return bindGroup(WGLGroup, lookupWindowSystem, " Missing WGL function '%s'");
}

bool bindExtensionFunctions(U32 mask)
{
  bool allFound = true;
  for (U32 bit = 1; bit <= ExtBlendEquation; bit <<= 1) {
    if (!(mask & bit))
      continue;
    const EntryInfo *entries;
    U32 count;
    getExtensionEntries(bit, entries, count);
    allFound &= bindEntries(entries, count, lookupExtension, " Missing OpenGL extension '%s'");
  }
  return allFound;
}

bool bindWGLExtensionFunctions(U32 mask)
{
  bool allFound = true;
  for (U32 bit = 1; bit <= WGLExt3DfxGamma; bit <<= 1) {
    if (!(mask & bit))
      continue;
    const EntryInfo *entries;
    U32 count;
    getWGLExtensionEntries(bit, entries, count);
    allFound &= bindEntries(entries, count, lookupWGLExtension, " Missing WGLEXT function '%s'");
  }
  return allFound;
}

} // namespace OpenGL
