// The function table without a library: stubs, binding through a lookup,
// extension detection from a given extension string, the debug draw modes,
// and the card-profile scores.
#include "platform/cardProfile.h"
#include "platform/platformGL.h"
#include "videoTestUtil.h"

namespace {

// Read again at each glGetString call, so a case can change it between two runs of initExtensions.
const char *gExtensions = "";
const GLubyte *GLAPIENTRY fakeGetString(GLenum name)
{
  return reinterpret_cast<const GLubyte *>(name == GL_EXTENSIONS ? gExtensions : "Fake Renderer");
}
// Answers 4 to whatever is asked, which the extension case sees as the number of texture units.
// The float query answers 16, chosen apart from the 3 that the case sets beforehand.
void GLAPIENTRY fakeGetIntegerv(GLenum, GLint *value) { *value = 4; }
void GLAPIENTRY fakeGetFloatv(GLenum, GLfloat *value) { *value = 16.0f; }
void GLAPIENTRY fakeLockArrays(GLint, GLsizei) {}
// The lookup knows the compiled-vertex-array entries only.
void *fakeProcAddress(const char *name)
{
  // Both names share one address, as it is compared or stored but not called through. Other names
  // get null, which is how an extension can be announced and still lack its entries.
  return dStrcmp(name, "glLockArraysEXT") == 0 || dStrcmp(name, "glUnlockArraysEXT") == 0
             ? reinterpret_cast<void *>(&fakeLockArrays)
             : nullptr;
}

// Log of the recording functions below, in call order, with modes as their numeric values.
std::vector<std::string> gDraws;
void GLAPIENTRY recBegin(GLenum mode) { gDraws.push_back("begin " + std::to_string(mode)); }
void GLAPIENTRY recEnd() { gDraws.push_back("end"); }
void GLAPIENTRY recElement(GLint i) { gDraws.push_back(std::to_string(i)); }
void GLAPIENTRY recDrawArrays(GLenum mode, GLint first, GLsizei count)
{
  gDraws.push_back("draw " + std::to_string(mode) + " " + std::to_string(first) + " " + std::to_string(count));
}

// The function tables, the capabilities and the draw modes are global, so they are reset on both
// sides of a case. The modes are switched off at the end because a case may leave one on, as the
// outline case does with metrics.
struct GLTable : ::testing::Test {
  void SetUp() override
  {
    OpenGL::resetFunctionTable();
    OpenGL::resetWGLTable();
    gGLCaps = GLCaps();
    gDraws.clear();
  }
  void TearDown() override
  {
    OpenGL::enableOutlineMode(false);
    OpenGL::enableMetricsMode(false);
    OpenGL::resetFunctionTable();
    OpenGL::resetWGLTable();
    gGLCaps = GLCaps();
  }
};

} // namespace

TEST_F(GLTable, EveryEntryHasItsCallMacroAndAStub)
{
  ConsoleRecorder lines;
  // One row per entry: the address its call macro names, the entry's active
  // slot, and the active and real pointers after the reset.
  struct Entry {
    const char *name;
    const void *called, *slot, *active, *real;
  };
// #name and name##_ take the bare entry name, while the plain (name) is expanded first and so goes
// through the call macro. The first two addresses therefore come by different routes, and
// comparing them catches a macro that leads to the wrong slot.
#define KV_ENTRY_ROW(ret, name, params)                                                                        \
  {#name, reinterpret_cast<const void *>(&(name)), reinterpret_cast<const void *>(&gGL.name##_.active),        \
   reinterpret_cast<const void *>(gGL.name##_.active), reinterpret_cast<const void *>(gGL.name##_.real)},
  const Entry entries[] = {KV_GL_CORE_FUNCTIONS(KV_ENTRY_ROW) KV_GL_TRANSLATION_FUNCTIONS(KV_ENTRY_ROW)
                               KV_GL_EXT_MULTITEXTURE(KV_ENTRY_ROW) KV_GL_EXT_TEXTURE_COMPRESSION(KV_ENTRY_ROW)
                                   KV_GLU_FUNCTIONS(KV_ENTRY_ROW)};
#undef KV_ENTRY_ROW
  // After the reset the active and real pointers agree, since no draw mode has put itself in
  // between. The entry name in the message tells which row is off.
  for (const Entry &e : entries) {
    EXPECT_EQ(e.called, e.slot) << e.name;
    EXPECT_EQ(e.active, e.real) << e.name;
  }
  // Unbound calls answer zero quietly, except the window-system ones.
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
  EXPECT_EQ(glGetError(), 0u);
  EXPECT_EQ(gluProject(0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(dxLostSurface());
  // Unlike the other stubs called here, this one answers true.
  EXPECT_TRUE(glAvailableVertexBufferEXT());
  EXPECT_TRUE(lines.lines().empty());
  EXPECT_EQ(wglCreateContext(nullptr), nullptr);
  EXPECT_FALSE(wglSwapIntervalEXT(1));
  // The two window-system calls leave exactly one line each, and their wording differs by group.
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"Could not load this WGLD3D function: wglCreateContext",
                                                     "Could not load this WGLEXT function: wglSwapIntervalEXT"}));
}

TEST_F(GLTable, BindingReportsMissingEntriesButTheOptionalOnes)
{
  const OpenGL::EntryInfo *entries;
  U32 count;
  OpenGL::getGroupEntries(OpenGL::CoreGroup, entries, count);
  // The size of the core group is fixed here, so adding or removing an entry means changing this
  // number too.
  ASSERT_EQ(count, 345u);
  ConsoleRecorder lines;
  // A library with nothing but glLockArraysEXT's stand-in for every name.
  EXPECT_FALSE(OpenGL::bindEntries(entries, count, [](const char *name) -> void * {
    return dStrncmp(name, "gl", 2) == 0 ? reinterpret_cast<void *>(&fakeLockArrays) : nullptr;
  }, " Missing OpenGL function '%s'"));
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{" Missing OpenGL function 'dxLostSurface'"}));
  // Entries that were found are bound even though the call as a whole returned false.
  EXPECT_EQ(reinterpret_cast<void *>(gGL.glClear_.active), reinterpret_cast<void *>(&fakeLockArrays));
}

TEST_F(GLTable, ExtensionsFoundKeepTheirFlagEvenWithoutEntries)
{
  // initExtensions asks its questions through the table, so filling these active slots is enough
  // to steer it without a library.
  gGL.glGetString_.active = fakeGetString;
  gGL.glGetIntegerv_.active = fakeGetIntegerv;
  gGL.glGetFloatv_.active = fakeGetFloatv;
  gGL.wglGetProcAddress_.active = fakeProcAddress;
  gExtensions = "GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_EXT_texture_env_add";
  // Differs from the 16 that the fake float query would give, so an unwanted read would show.
  gGLCaps.maxAnisotropy = 3.0f;
  ConsoleRecorder lines;
  // The result is true although multitexture's entries are missing. The flags follow the extension
  // string, and the missing entry is only reported on the console.
  EXPECT_TRUE(OpenGL::initExtensions());
  EXPECT_TRUE(gGLCaps.hasMultitexture);
  EXPECT_TRUE(gGLCaps.hasCompiledVertexArray);
  EXPECT_TRUE(gGLCaps.hasTexEnvAdd);
  EXPECT_FALSE(gGLCaps.hasFogCoord);
  EXPECT_EQ(gGLCaps.maxTextureUnits, 4);
  EXPECT_EQ(gGLCaps.maxAnisotropy, 3.0f) << "read only when the extension is there";
  EXPECT_TRUE(lines.has(" Missing OpenGL extension 'glActiveTextureARB'"));
  EXPECT_TRUE(lines.has("You are missing some OpenGL Extensions.  This is bad."));
  EXPECT_FALSE(lines.has(" Missing OpenGL extension 'glLockArraysEXT'"));
  const std::vector<std::string> enabled =
      linesBetween(lines, "OpenGL Init: Enabled Extensions", "OpenGL Init: Disabled Extensions");
  EXPECT_EQ(enabled, (std::vector<std::string>{"  ARB_multitexture (Max Texture Units: 4)",
                                               "  EXT_compiled_vertex_array", "  (ARB|EXT)_texture_env_add"}));
  // An absent extension is written to its console variable as 0, not left unset.
  EXPECT_STREQ(Con::getVariable("$FogCoordSupported"), "0");

  // The fakes are still in place and would still answer 4, so the 1 below shows that the query is
  // not used without multitexture.
  gExtensions = "";
  gGLCaps = GLCaps();
  OpenGL::initExtensions();
  EXPECT_EQ(gGLCaps.maxTextureUnits, 1) << "no multitexture: one unit";
}

TEST_F(GLTable, OutlineDrawsEdgesAndMetricsCount)
{
  gGL.glBegin_.active = recBegin;
  gGL.glEnd_.active = recEnd;
  // The modes replace the active pointer and pass calls on through the real one, so both need the
  // recorder.
  gGL.glArrayElement_.real = gGL.glArrayElement_.active = recElement;
  gGL.glDrawArrays_.real = gGL.glDrawArrays_.active = recDrawArrays;
  OpenGL::enableOutlineMode(true);
  // Mode 1 is GL_LINES. The triangle 10, 11, 12 becomes the edges 10-11, 11-12 and 10-12, two
  // vertices each.
  glDrawArrays(GL_TRIANGLES, 10, 3);
  // Three vertices do not complete a quad, so the begin and end pair stays empty.
  glDrawArrays(GL_QUAD_STRIP, 0, 3);
  // A polygon is not split into edges: the same vertex range is drawn once with mode 2,
  // GL_LINE_LOOP.
  glDrawArrays(GL_POLYGON, 0, 5);
  EXPECT_EQ(gDraws, (std::vector<std::string>{"begin 1", "10", "11", "11", "12", "10", "12", "end", "begin 1", "end",
                                              "draw 2 0 5"}));
  OpenGL::enableMetricsMode(true);
  EXPECT_FALSE(OpenGL::isMetricsMode()) << "outline and metrics exclude each other";
  // Outline must go off before metrics can come on; the request made above was refused, not
  // queued.
  OpenGL::enableOutlineMode(false);
  OpenGL::enableMetricsMode(true);
  // The bucket is the index of the counters that the following draws add to, and it is part of the
  // console variable's name.
  gGLCaps.metricsBucket = 2;
  glDrawArrays(GL_QUADS, 0, 8);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
  EXPECT_EQ(gGLCaps.primCount[2], 2u);
  EXPECT_EQ(gGLCaps.triCount[2], 4u);
  EXPECT_STREQ(Con::getVariable("$OpenGL::primCount2"), "2");
}

TEST(CardProfile, ScoresChooseTheProfileScript)
{
  GLCaps caps;
  // No capabilities at all still score 25. The first two flags add 40, and the remaining six bring
  // the total to 100.
  EXPECT_EQ(CardProfile::openGLScore(caps), 25u);
  caps.hasMultitexture = caps.hasCompiledVertexArray = true;
  EXPECT_EQ(CardProfile::openGLScore(caps), 65u);
  caps.hasVertexArrayRange = caps.hasFXT1 = caps.hasS3TC = caps.hasTextureCompression = caps.hasPackedPixels =
      caps.hasTexEnvCombine = true;
  EXPECT_EQ(CardProfile::openGLScore(caps), 100u);
  struct Case {
    U32 mhz, points;
  } clocks[] = {{399, 0}, {400, 5}, {599, 5}, {700, 10}, {999, 15}, {1200, 15}};
  for (const Case &c : clocks)
    EXPECT_EQ(CardProfile::processorPoints(c.mhz), c.points) << c.mhz;
  // The argument is the OpenGL score plus the processor points. 25 and 33 are low, 40 and 66
  // medium and 75 high, so the limits lie between 33 and 40 and between 66 and 75.
  EXPECT_STREQ(CardProfile::scriptForScore(65 + 10), "HighProfile.cs");
  EXPECT_STREQ(CardProfile::scriptForScore(25 + 0), "LowProfile.cs");
  EXPECT_STREQ(CardProfile::scriptForScore(25 + 15), "MediumProfile.cs");
  EXPECT_STREQ(CardProfile::scriptForScore(33), "LowProfile.cs");
  EXPECT_STREQ(CardProfile::scriptForScore(66), "MediumProfile.cs");
}

TEST(CardProfile, AMatchingProfileSetsItsPreferencesAndTheDevices)
{
  // No fixture resets these variables, and a remembered vendor or renderer from an earlier run
  // could change what the pass does.
  clearVariables({"$pref::Video::defaultsVendor", "$pref::Video::defaultsRenderer", "$DisableSystemProfiling"});
  // The vendor pattern does not occur in the vendor string below, so this entry's flags must not
  // reach the preferences.
  call({"addCardProfile", "NoMatch", "*", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "x"});
  // Patterns match as parts of the longer vendor and renderer strings, and "*" in the next call
  // accepts any renderer.
  call({"addCardProfile", "Mesa", "llvm", "0", "0", "1", "1", "0", "1", "0", "1", "0", "1", "0", "1", "Soft"});
  call({"addOSCardProfile", "Mesa", "*", "1", "0", "1"});
  // The operating system entry is kept apart and not counted here.
  EXPECT_EQ(CardProfile::getCardProfileCount(), 2u);
  CardProfile::profileSystem("Mesa/X.org", "llvmpipe (LLVM 15)");
  EXPECT_STREQ(Con::getVariable("$pref::Video::safeModeOn"), "0");
  EXPECT_STREQ(Con::getVariable("$pref::OpenGL::disableEXTCompiledVertexArray"), "1");
  EXPECT_STREQ(Con::getVariable("$pref::Video::clipHigh"), "1");
  EXPECT_STREQ(Con::getVariable("$pref::Video::deleteContext"), "1");
  EXPECT_STREQ(Con::getVariable("$pref::Video::allowD3D"), "0");
  EXPECT_STREQ(Con::getVariable("$pref::Video::preferOpenGL"), "1");
  // The full strings given to profileSystem are remembered, not the patterns that matched them.
  EXPECT_STREQ(Con::getVariable("$pref::Video::profiledVendor"), "Mesa/X.org");
  EXPECT_STREQ(Con::getVariable("$pref::Video::defaultsRenderer"), "llvmpipe (LLVM 15)");
  EXPECT_EQ(CardProfile::getCardProfileCount(), 0u) << "the pass empties the lists";

  // With profiling off the defaults are written, the device preferences kept.
  Con::setBoolVariable("$DisableSystemProfiling", true);
  // Set before the pass so that a rewritten device preference would show.
  Con::setBoolVariable("$pref::Video::allowD3D", false);
  // The lists are empty by now, so the value 1 for safe mode comes from the defaults and replaces
  // the 0 of the first pass.
  CardProfile::profileSystem("Other", "Card");
  EXPECT_STREQ(Con::getVariable("$pref::Video::safeModeOn"), "1");
  EXPECT_STREQ(Con::getVariable("$pref::Video::allowD3D"), "0");
  EXPECT_STREQ(Con::getVariable("$pref::Video::profiledRenderer"), "Card");
  // Cleared again, as the variable would otherwise turn profiling off for whatever runs next.
  Con::setVariable("$DisableSystemProfiling", "");
}
