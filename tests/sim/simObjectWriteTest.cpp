/*
 * Checks the script text that sim objects produce, first in memory, then in saved files, then as a
 * console dump. Small local classes supply fields and placements, and the expected strings spell
 * out the layout down to indents and line ends. The in-memory tests pass flags straight to the
 * object's write call, while the save tests share one object and its known text and compare whole
 * files. The mission-area hooks are static state of SimObject, so the fixture clears them after
 * each test.
 */
#include <string>
#include <sys/stat.h>

#include "console/core/consoleTypes.h"
#include "console/sim/scriptObject.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "math/mBox.h"
#include "math/mRect.h"
#include "platform/platformFile.h"
#include "simTestUtil.h"

// Member fields of the forms that writing treats apart.
class WriteObject : public SimObject {
  typedef SimObject Parent;

public:
  // Both texts start as null, and a null text gets no line at all, neither in the written block
  // nor in the dump.
  const char *label = nullptr;
  const char *file = nullptr;
  // An array field gets one indexed line per element, zeros included.
  S32 values[2] = {0, 0};
  DECLARE_CONOBJECT(WriteObject);
  static void initPersistFields()
  {
    // The inherited fields are registered first, which is why canSaveDynamicFields stands above
    // label in the expected text.
    Parent::initPersistFields();
    addField("label", TypeString, Offset(label, WriteObject));
    // The filename type, unlike the plain string type of label, is what the path shortening test
    // depends on.
    addField("file", TypeFilename, Offset(file, WriteObject));
    addField("values", TypeS32, Offset(values, WriteObject), 2);
  }
};
IMPLEMENT_CONOBJECT(WriteObject);

// A placed object and the area object for the mission-area filter.
class PlacedObject : public SimObject {
  typedef SimObject Parent;

public:
  Point3F position{0, 0, 0};
  Point3F scale{1, 1, 1};
  // The box is relative to the position, so at scale 1 the object reaches one unit to each side.
  Box3F box{-1, -1, -1, 1, 1, 1};
  DECLARE_CONOBJECT(PlacedObject);
  // Registers no fields, not even the parent's; the placement values reach the writer only through
  // placementHook.
  static void initPersistFields() {}
};
IMPLEMENT_CONOBJECT(PlacedObject);

class AreaObject : public SimObject {
  typedef SimObject Parent;

public:
  RectI area{0, 0, 100, 100};
  DECLARE_CONOBJECT(AreaObject);
  static void initPersistFields() {}
};
IMPLEMENT_CONOBJECT(AreaObject);

namespace {
// Returns true only for an AreaObject and otherwise leaves *area untouched, so the caller must
// look at the result before using the rectangle.
bool areaHook(SimObject *obj, RectI *area)
{
  AreaObject *a = dynamic_cast<AreaObject *>(obj);
  if (a)
    *area = a->area;
  return a != nullptr;
}

// Same contract as areaHook: the three outputs are set only when the result is true. An object of
// another class counts as having no placement.
bool placementHook(SimObject *obj, Point3F *position, Point3F *scale, Box3F *box)
{
  PlacedObject *p = dynamic_cast<PlacedObject *>(obj);
  if (!p)
    return false;
  *position = p->position;
  *scale = p->scale;
  *box = p->box;
  return true;
}

// Writes at indent 0 and returns a copy. The static buffer is reused by each call, so the length
// comes from the stream position; bytes left by an earlier, longer text are not picked up. Output
// has to fit in 65536 bytes.
std::string written(SimObject *obj, U32 flags)
{
  static char buffer[65536];
  MemStream stream(sizeof(buffer), buffer);
  obj->write(stream, 0, flags);
  return std::string(buffer, stream.getPosition());
}

const std::string kBegin = "//--- OBJECT WRITE BEGIN ---\r\n";
const std::string kEnd = "//--- OBJECT WRITE END ---\r\n";

class WriteTest : public SimTest {
protected:
  void TearDown() override
  {
    SimObject::setMissionAreaHooks(nullptr, nullptr);
    SimTest::TearDown();
  }

  // The one object the save tests write, and its text.
  SimObject *saved()
  {
    ScriptObject *obj = make<ScriptObject>("Saved");
    // ScriptObject has no registered field of this name, so the value becomes a dynamic field.
    // Dynamic lines are indented three spaces more than registered ones, hence the six spaces in
    // savedText.
    obj->setDataField(StringTable->insert("note"), nullptr, "n");
    return obj;
  }
  const std::string savedText = "new ScriptObject(Saved) {\r\n      note = \"n\";\r\n};\r\n";
};
} // namespace

TEST_F(WriteTest, AnObjectIsWrittenAsABlockOfFieldLines)
{
  WriteObject *obj = make<WriteObject>("Thing");
  // The quotes and the newline must come out as escapes, keeping the value on one line of script.
  obj->setDataField(StringTable->insert("label"), nullptr, "say \"hi\"\n");
  obj->values[1] = 2;
  obj->setDataField(StringTable->insert("extra"), nullptr, "x");
  EXPECT_EQ(written(obj, SimObject::AllClasses), "new WriteObject(Thing) {\r\n"
                                                  "   canSaveDynamicFields = \"1\";\r\n"
                                                  "   label = \"say \\\"hi\\\"\\n\";\r\n"
                                                  "   values[0] = \"0\";\r\n"
                                                  "   values[1] = \"2\";\r\n"
                                                  "      extra = \"x\";\r\n"
                                                  "};\r\n");
  // The length 28 covers exactly the opening words: 9 for the keyword, 1 space, 11 for the class
  // and 7 for the name in parentheses.
  EXPECT_EQ(written(obj, SimObject::AllClasses | SimObject::DatablockForm).substr(0, 28),
            "datablock WriteObject(Thing)");

  // Without the can-save flag the dynamic fields stay out.
  obj->setCanSaveDynamicFields(false);
  EXPECT_EQ(written(obj, SimObject::AllClasses).find("extra"), std::string::npos);

  // Nothing set: only the opening and closing lines.
  ScriptObject *empty = make<ScriptObject>();
  EXPECT_EQ(written(empty, 0), "new ScriptObject() {\r\n};\r\n");
}

TEST_F(WriteTest, GroupsNestTheirMembersOneTabStopDeeper)
{
  SimGroup *group = make<SimGroup>("Outer");
  ScriptObject *member = new ScriptObject;
  member->assignName("NestedMember");
  member->registerObject();
  group->addObject(member);
  SimGroup *empty = new SimGroup;
  empty->registerObject();
  group->addObject(empty);
  // The datablock form carries down to the members. The blank line after the group's own fields
  // appears only when members follow, so the empty inner group has none.
  EXPECT_EQ(written(group, SimObject::AllClasses | SimObject::DatablockForm),
            "datablock SimGroup(Outer) {\r\n"
            "   canSaveDynamicFields = \"1\";\r\n"
            "\r\n"
            "   datablock ScriptObject(NestedMember) {\r\n"
            "   };\r\n"
            "   datablock SimGroup() {\r\n"
            "      canSaveDynamicFields = \"1\";\r\n"
            "   };\r\n"
            "};\r\n");

  // A set that holds itself, here through another set, is written once.
  SimSet *outer = make<SimSet>("Ring");
  SimSet *inner = make<SimSet>("Link");
  outer->addObject(inner);
  // Closes the ring. Writing goes from Ring to Link and meets Ring again, where it must stop; Link
  // keeps the blank line before its members, but nothing follows it.
  inner->addObject(outer);
  LineCapture capture;
  EXPECT_EQ(written(outer, SimObject::AllClasses), "new SimSet(Ring) {\r\n"
                                                   "   canSaveDynamicFields = \"1\";\r\n"
                                                   "\r\n"
                                                   "   new SimSet(Link) {\r\n"
                                                   "      canSaveDynamicFields = \"1\";\r\n"
                                                   "\r\n"
                                                   "   };\r\n"
                                                   "};\r\n");
  // Comparing the whole vector demands exactly one warning and no other console line. The id is
  // that of the set met twice, not of the one in between.
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"SimSet::write - " + std::to_string(outer->getId()) +
                                                      " is a member of itself; written once."});
}

TEST_F(WriteTest, SelectedOnlyWritesSelectedMembersInPlaceOfTheirSet)
{
  SimGroup *group = make<SimGroup>("Unselected");
  ScriptObject *picked = new ScriptObject;
  picked->assignName("Picked");
  picked->registerObject();
  picked->setSelected(true);
  ScriptObject *skipped = new ScriptObject;
  skipped->registerObject();
  group->addObject(picked);
  group->addObject(skipped);
  // The unselected group adds no block of its own, so the picked member is written without indent,
  // as if it were the top object.
  EXPECT_EQ(written(group, SimObject::SelectedOnly | SimObject::AllClasses), "new ScriptObject(Picked) {\r\n};\r\n");
}

TEST_F(WriteTest, WithoutAllClassesOnlyListedClassesAndObjectsInTheMissionAreaAreWritten)
{
  SimObject::setMissionAreaHooks(areaHook, placementHook);
  AreaObject *area = make<AreaObject>("MissionArea");
  // The rectangle is a corner and an extent, so x runs from 0 to 100 and y from 0 to 50.
  area->area = RectI(0, 0, 100, 50);
  struct Case {
    Point3F position;
    Point3F scale;
    bool writtenOut;
  };
  // The scaled box is added to the position and must lie wholly inside the area. At x 0.995 the
  // left edge is -0.005, within the slack; at 0.98 it is -0.02 and fails. At y 49.5 the top is
  // 50.5, past 50. With scale 60 the box spans -10 to 110 in x.
  const Case cases[] = {
      {{50, 25, 0}, {1, 1, 1}, true},
      {{1, 1, 0}, {1, 1, 1}, true},          // touching the corner
      {{0.995f, 1, 0}, {1, 1, 1}, true},     // within the 0.01 slack
      {{0.98f, 1, 0}, {1, 1, 1}, false},
      {{50, 49.5f, 0}, {1, 1, 1}, false},    // over the top edge
      {{50, 25, 0}, {60, 1, 1}, false},      // scaled out of the area
      {{150, 25, 0}, {1, 1, 1}, false},
  };
  for (const Case &c : cases) {
    PlacedObject *obj = make<PlacedObject>();
    obj->position = c.position;
    obj->scale = c.scale;
    // A filtered object yields no text whatsoever, not an empty block, so emptiness alone tells
    // the two outcomes apart.
    EXPECT_EQ(!written(obj, 0).empty(), c.writtenOut) << c.position.x << "," << c.position.y;
    obj->deleteObject();
  }
  // Listed classes pass the filter; others without a placement do not.
  EXPECT_FALSE(written(make<ScriptObject>(), 0).empty());
  EXPECT_TRUE(written(make<WriteObject>(), 0).empty());
  // Without an area object nothing placed is written.
  area->deleteObject();
  EXPECT_TRUE(written(make<PlacedObject>(), 0).empty());
}

// ---- saving into files -------------------------------------------------------------

TEST_F(WriteTest, SaveReplacesOnlyTheTextBetweenTheMarkers)
{
  SimObject *obj = saved();
  struct Case {
    const char *name;
    std::string before;
    std::string after;
  };
  // An empty "before" means that the file does not exist yet. Text outside the markers is kept,
  // but its line ends all become \r\n: the \n, the lone \r and the missing last one in "plain.cs"
  // alike. Without markers the block goes at the end.
  const Case cases[] = {
      {"missing.cs", "", kBegin + savedText + kEnd},
      {"markers.cs", "head\r\n" + kBegin + "old\r\n" + kEnd + "tail\n",
       "head\r\n" + kBegin + savedText + kEnd + "tail\r\n"},
      {"plain.cs", "one\ntwo\rthree", "one\r\ntwo\r\nthree\r\n" + kBegin + savedText + kEnd},
      // No end marker: the old lines after the begin marker are kept.
      {"open.cs", "head\r\n" + kBegin + "old 1\r\nold 2\r\n", "head\r\n" + kBegin + savedText + kEnd + "old 1\r\nold 2\r\n"},
  };
  for (const Case &c : cases) {
    std::string path = tempPath(std::string("save/") + c.name);
    if (!c.before.empty()) {
      // The result is ignored because the folder already exists from the second use on.
      mkdir(tempPath("save").c_str(), 0777);
      writeFile(path, c.before);
    }
    ASSERT_TRUE(obj->saveObjectToFile(path.c_str(), false, true, false)) << c.name;
    EXPECT_EQ(readFile(path), c.after) << c.name;
    // The new text goes to a .tmp file beside the target first, and a successful save must not
    // leave it behind.
    EXPECT_FALSE(Platform::isFile((path + ".tmp").c_str())) << c.name;
  }
  EXPECT_STREQ(Con::getVariable("$DocRoot"), "");
  EXPECT_STREQ(Con::getVariable("$ModRoot"), "");
}

TEST_F(WriteTest, AFailedSaveLeavesTheOldFileAlone)
{
  SimObject *obj = saved();
  std::string path = tempPath("kept.cs");
  writeFile(path, "precious\r\n");
  // The new text cannot be written where it would go first.
  mkdir((path + ".tmp").c_str(), 0777);
  EXPECT_FALSE(obj->saveObjectToFile(path.c_str(), false, true, false));
  EXPECT_EQ(readFile(path), "precious\r\n");
  rmdir((path + ".tmp").c_str());
  // A bare file name is refused, and so is a file outside the game folder.
  EXPECT_FALSE(obj->saveObjectToFile("bare.cs", false, true, false));
  LineCapture capture;
  for (const std::string &outside : {std::string("../outside.cs"), std::string("/tmp/outside.cs")}) {
    EXPECT_FALSE(obj->saveObjectToFile(outside.c_str(), false, true, false)) << outside;
    // The refusal must also come before anything is created at the outside path.
    EXPECT_FALSE(Platform::isFile(outside.c_str())) << outside;
    EXPECT_TRUE(capture.contains("ResourceManager::openFileForWrite: '" + outside +
                                 "' is outside the game and user data folders."))
        << outside;
  }
}

TEST_F(WriteTest, SaveMethodTakesTheFlagsInOrder)
{
  SimObject *obj = saved();
  obj->setSelected(false);
  std::string path = tempPath("method.cs");
  EXPECT_EQ(callMethod(obj, {"save", path}), "1");
  // With no flags given, the method produces the same text as the explicit false, true, false of
  // the other save tests.
  EXPECT_EQ(readFile(path), kBegin + savedText + kEnd);
  EXPECT_EQ(callMethod(obj, {"save", path, "1"}), "1");
  EXPECT_NE(readFile(path).find("datablock ScriptObject(Saved)"), std::string::npos);
  // Selected only: an unselected object leaves an empty block.
  EXPECT_EQ(callMethod(obj, {"save", path, "0", "1", "1"}), "1");
  // The exact match also shows that the datablock block from the previous save was replaced, not
  // added to.
  EXPECT_EQ(readFile(path), kBegin + kEnd);
}

TEST_F(WriteTest, FileNamesInsideTheSavedFilesFoldersAreShortened)
{
  // The saved file's first folder is the temporary folder.
  std::string root = tempPath("");
  std::string folder = root + "mod/missions/";
  WriteObject *obj = make<WriteObject>();
  struct Case {
    std::string value;
    std::string line;
  };
  // The missions folder lies inside the first folder too, so the first case shows that "./" wins
  // over "~/" when both fit. A path under neither is written unchanged.
  const Case cases[] = {
      {folder + "art/a.png", "   file = \"./art/a.png\";\r\n"},
      {root + "elsewhere/b.png", "   file = \"~/elsewhere/b.png\";\r\n"},
      {"relative/c.png", "   file = \"relative/c.png\";\r\n"},
  };
  for (const Case &c : cases) {
    obj->setStaticField("file", c.value.c_str());
    std::string path = folder + "m.mis";
    ASSERT_TRUE(obj->saveObjectToFile(path.c_str(), false, true, false));
    EXPECT_NE(readFile(path).find(c.line), std::string::npos) << c.value;
  }
}

// ---- the dump ------------------------------------------------------------------------

TEST_F(WriteTest, DumpListsFieldsSortedAndTheMethods)
{
  WriteObject *obj = make<WriteObject>();
  obj->values[0] = 4;
  // The dynamic fields are added in reverse order, so the expected Alpha before zeta can only come
  // from sorting. The tab has to show up as an escape.
  obj->setDataField(StringTable->insert("zeta"), nullptr, "z\t");
  obj->setDataField(StringTable->insert("Alpha"), nullptr, "a");
  LineCapture capture;
  obj->dumpFields();
  const std::vector<std::string> &lines = capture.lines();
  std::vector<std::string> expected = {
      "Member Fields:",
      "  canSaveDynamicFields = \"1\"",
      "  values[0] = \"4\"",
      "  values[1] = \"0\"",
      "Tagged Fields:",
      "  Alpha = \"a\"",
      "  zeta = \"z\\t\"",
      "Methods:",
  };
  // The method lines follow the expected ones, so the count is a lower bound. It is an assertion
  // because the loop below indexes into lines.
  ASSERT_GE(lines.size(), expected.size());
  // internalName, label and file hold null texts and are skipped.
  for (U32 i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[i], expected[i]) << i;
  // The rest of the method list is left open; one known method, with its empty usage text, stands
  // for it.
  bool sawGetId = false;
  for (const std::string &l : lines)
    sawGetId = sawGetId || l == "  getId() - ";
  EXPECT_TRUE(sawGetId);
}
