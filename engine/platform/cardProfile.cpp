// Card profiling: the profile lists the scripts fill, the score tables and
// one profiling pass.
#include "platform/cardProfile.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/fileStream.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "platform/platformMemory.h"
#include "platform/platformProcessor.h"

namespace {

// Chooses rendering preferences for a graphics card by matching its vendor and renderer strings
// against records supplied by scripts. profileSystem runs CardProfiles.cs so that addCardProfile
// and addOSCardProfile can fill the two file-level lists, then applies a matching record or the
// defaults. For a card not yet noted in the preferences it also runs a profile script and sets the
// display device choices. The lists last for one pass: their records own duplicated strings, which
// clearProfiles frees at the end.
struct CardProfileRecord {
  char *vendor;
  char *renderer; // "*" matches any renderer
  bool safeMode, lockArrays, subImage, fogTexture, noEnvColor, clipHigh, deleteContext, texCompress, interiorLock,
      skipFirstFog, only16, noArraysAlpha;
  char *profileScript; // null for none
};

struct OSCardProfileRecord {
  char *vendor;
  char *renderer;
  bool allowOpenGL, allowD3D, preferOpenGL;
};

Vector<CardProfileRecord> gCardProfiles;
Vector<OSCardProfileRecord> gOSCardProfiles;

bool matches(const char *vendorField, const char *rendererField, const char *vendor, const char *renderer)
{
  // The record's fields are searched for inside the card's strings, so a field may be just part of
  // a name. Only the renderer has a wildcard; a vendor field of "*" is taken literally.
  return dStrstr(vendor, vendorField) && (dStrcmp(rendererField, "*") == 0 || dStrstr(renderer, rendererField));
}

void clearProfiles()
{
  // The records have no destructor, so their strings must be freed before clear() drops the
  // pointers.
  for (CardProfileRecord &p : gCardProfiles) {
    dFree(p.vendor);
    dFree(p.renderer);
    dFree(p.profileScript);
  }
  gCardProfiles.clear();
  for (OSCardProfileRecord &p : gOSCardProfiles) {
    dFree(p.vendor);
    dFree(p.renderer);
  }
  gOSCardProfiles.clear();
}

void setPref(const char *name, bool value) { Con::setBoolVariable(name, value); }

void applyProfile(const CardProfileRecord &p)
{
  setPref("$pref::Video::safeModeOn", p.safeMode);
  // Records say what a card can use, while the "disable" preferences say what to turn off, hence
  // the negations.
  setPref("$pref::OpenGL::disableEXTCompiledVertexArray", !p.lockArrays);
  setPref("$pref::OpenGL::disableSubImage", !p.subImage);
  setPref("$pref::TS::fogTexture", p.fogTexture);
  setPref("$pref::OpenGL::noEnvColor", p.noEnvColor);
  setPref("$pref::Video::clipHigh", p.clipHigh);
  // Keeping the old rendering context is a choice only Windows 2000 and XP
  // were given; this system always deletes it.
  setPref("$pref::Video::deleteContext", true);
  setPref("$pref::OpenGL::disableARBTextureCompression", !p.texCompress);
  setPref("$pref::Interior::lockArrays", p.interiorLock);
  setPref("$pref::TS::skipFirstFog", p.skipFirstFog);
  setPref("$pref::Video::only16", p.only16);
  setPref("$pref::OpenGL::noDrawArraysAlpha", p.noArraysAlpha);
}

// Sets the same twelve preferences as applyProfile, so no value from an earlier card survives.
void applyDefaults()
{
  setPref("$pref::Video::safeModeOn", true);
  setPref("$pref::OpenGL::disableEXTCompiledVertexArray", false);
  setPref("$pref::OpenGL::disableSubImage", false);
  setPref("$pref::TS::fogTexture", false);
  setPref("$pref::OpenGL::noEnvColor", false);
  setPref("$pref::Video::clipHigh", false);
  setPref("$pref::Video::deleteContext", true);
  setPref("$pref::OpenGL::disableARBTextureCompression", false);
  setPref("$pref::Interior::lockArrays", true);
  setPref("$pref::TS::skipFirstFog", false);
  setPref("$pref::Video::only16", false);
  setPref("$pref::OpenGL::noDrawArraysAlpha", false);
}

} // namespace

namespace CardProfile {

U32 openGLScore(const GLCaps &caps)
{
  const U16 score = static_cast<U16>(
      ((caps.hasMultitexture + 1) * 5 + caps.hasVertexArrayRange * 2 + caps.hasCompiledVertexArray * 3 + caps.hasFXT1 +
       caps.hasS3TC + caps.hasTextureCompression + caps.hasPackedPixels + caps.hasTexEnvCombine) *
      5);
  return score;
}

U32 processorPoints(U32 mhz)
{
  if (mhz < 400)
    return 0;
  if (mhz < 600)
    return 5;
  if (mhz < 800)
    return 10;
  return 15;
}

const char *scriptForScore(U32 score)
{
  // The lowest openGLScore, 25, plus 5 points for 500 MHz makes 30 and stays low; with 10 points
  // for 700 MHz it makes 35 and becomes medium.
  if (score <= 33)
    return "LowProfile.cs";
  if (score <= 66)
    return "MediumProfile.cs";
  return "HighProfile.cs";
}

void execScriptFile(const char *fileName)
{
  FileStream stream;
  if (!stream.open(fileName, File::Read))
    return;
  const U32 size = stream.getStreamSize();
  char *text = static_cast<char *>(dMalloc(size + 1));
  const bool read = size == 0 || stream.read(size, text);
  // A failed read leaves an empty text, and eval is still called with it.
  text[read ? size : 0] = 0;
  stream.close();
  Con::executeFunctionV(2, "eval", text);
  dFree(text);
}

U32 getCardProfileCount() { return static_cast<U32>(gCardProfiles.size()); }
U32 getOSCardProfileCount() { return static_cast<U32>(gOSCardProfiles.size()); }

void profileSystem(const char *vendor, const char *renderer)
{
  vendor = vendor ? vendor : "";
  renderer = renderer ? renderer : "";
  execScriptFile("CardProfiles.cs");
  // The system-specific card-profile scripts are named by a Windows
  // version; this system has none of them to run.

  const CardProfileRecord *match = nullptr;
  // The first match wins, so a specific renderer must be added before a "*" entry of the same
  // vendor.
  for (const CardProfileRecord &p : gCardProfiles)
    if (matches(p.vendor, p.renderer, vendor, renderer)) {
      match = &p;
      break;
    }

  char profileScript[1024] = {};
  U32 score = 0;
  // A matching record without a script name is handled like an unknown card: its flags are ignored
  // and the score picks the script.
  if (match && match->profileScript) {
    applyProfile(*match);
    // The name is copied because the script run below could add profiles and move the records that
    // match points into.
    dSprintf(profileScript, sizeof(profileScript), "%s.cs", match->profileScript);
  } else {
    applyDefaults();
    score = openGLScore(gGLCaps);
  }

  Con::setVariable("$pref::Video::profiledVendor", vendor);
  Con::setVariable("$pref::Video::profiledRenderer", renderer);

  // Runs when the card differs from the one stored at the end of this block, so later passes with
  // the same card keep the user's device choices. With profiling disabled nothing is stored, and a
  // later pass can still do this work.
  if (!Con::getBoolVariable("$DisableSystemProfiling", false) &&
      (dStrcmp(vendor, Con::getVariable("$pref::Video::defaultsVendor")) != 0 ||
       dStrcmp(renderer, Con::getVariable("$pref::Video::defaultsRenderer")) != 0)) {
    if (profileScript[0])
      execScriptFile(profileScript);
    else
      execScriptFile(scriptForScore(score + processorPoints(PlatformSystemInfo.processor.mhz)));

    const OSCardProfileRecord *os = nullptr;
    for (const OSCardProfileRecord &p : gOSCardProfiles)
      if (matches(p.vendor, p.renderer, vendor, renderer)) {
        os = &p;
        break;
      }
    setPref("$pref::Video::allowOpenGL", os ? os->allowOpenGL : true);
    setPref("$pref::Video::allowD3D", os ? os->allowD3D : true);
    setPref("$pref::Video::preferOpenGL", os ? os->preferOpenGL : true);
    Con::setVariable("$pref::Video::defaultsVendor", vendor);
    Con::setVariable("$pref::Video::defaultsRenderer", renderer);
  }
  // The next pass runs CardProfiles.cs again; without this its records would pile up behind the
  // old ones.
  clearProfiles();
}

} // namespace CardProfile

ConsoleFunction(addCardProfile, void, 16, 16, "")
{
  CardProfileRecord p;
  p.vendor = dStrdup(argv[1]);
  p.renderer = dStrdup(argv[2]);
  bool *flags[] = {&p.safeMode,    &p.lockArrays,    &p.subImage,    &p.fogTexture,   &p.noEnvColor, &p.clipHigh,
                   &p.deleteContext, &p.texCompress, &p.interiorLock, &p.skipFirstFog, &p.only16,     &p.noArraysAlpha};
  // The order of flags must follow the script's arguments: argv[3] is safeMode and argv[14] is
  // noArraysAlpha.
  for (U32 i = 0; i < 12; ++i)
    *flags[i] = dAtob(argv[3 + i]);
  p.profileScript = argv[15][0] ? dStrdup(argv[15]) : nullptr;
  gCardProfiles.push_back(p);
}

ConsoleFunction(addOSCardProfile, void, 6, 6, "")
{
  OSCardProfileRecord p;
  p.vendor = dStrdup(argv[1]);
  p.renderer = dStrdup(argv[2]);
  p.allowOpenGL = dAtob(argv[3]);
  p.allowD3D = dAtob(argv[4]);
  p.preferOpenGL = dAtob(argv[5]);
  gOSCardProfiles.push_back(p);
}
