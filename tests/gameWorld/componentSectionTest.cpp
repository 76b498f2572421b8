// The object manager's section of a saved game: which components it saves,
// its layout, re-creating missing components, and the loads it refuses.
#include "console/sim/simDatablock.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "savedWorldEnv.h"
#include "support/consoleRecorder.h"

using namespace KVG;

namespace {

// Checks the component section by comparing whole byte strings and the values held in the
// components. makeSaved() places objects in groups, record() reaches their components, section()
// saves the section to bytes and load() feeds bytes back to the same object manager. SetUp
// declares two kinds of owner: RecordOwner, whose data block names two components, and BareOwner,
// whose block names none. The tests build the expected bytes by hand, or save first and then alter
// the objects or the bytes before loading.
class ComponentSectionTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    RecordCmp::RegisterKinds(mObjects);
    // The flag is static and the last test sets it, so it is cleared before each test.
    RecordCmp::sShortRead = false;
    evalScript("datablock RecordCmpData(Rec6) { cid = 6; };"
               "datablock RecordCmpData(Rec7) { cid = 7; };"
               "datablock RecordCmpData(Rec4) { cid = 4; };"
               "datablock KVGameObjData(RecordOwner) { addCmpData = \"Rec6\"; addCmpData = \"Rec7\"; };"
               "datablock KVGameObjData(BareOwner) { sortType = 3; };");
  }
  void TearDown() override
  {
    // The id maps belong to the save manager class and not to the fixture, so entries from one
    // test are dropped before the next.
    KVSaveManager::ClearIdMaps();
    PairTest::TearDown();
  }

  // A saved object of the data block in the group (none: the root group).
  template <class T = SavedObj> T *makeSaved(const char *data, const char *group)
  {
    T *object = new T;
    // The data block is set before registration because the tests use record() on the block's
    // components as soon as makeSaved() returns.
    object->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject(data)));
    EXPECT_TRUE(object->registerObject());
    (group ? savedGroup(group) : Sim::getRootGroup())->addObject(object);
    return object;
  }
  RecordCmp *record(KVGameObj *owner, S32 cid)
  {
    // Looks up by the object's sim id, not its save id, and gives null when the owner has no
    // component of that type.
    return dynamic_cast<RecordCmp *>(mObjects->QueryInterface(owner->getId(), cid));
  }
  std::string section()
  {
    return savedBytes("section.bin", [&](KVG::FileStream &s) { return mObjects->SaveComponents(s); });
  }
  bool load(const std::string &bytes)
  {
    return loadBytes(bytes, [&](KVG::FileStream &s) { return mObjects->LoadComponents(s); });
  }
};

} // namespace

TEST_F(ComponentSectionTest, AGameWithoutComponentsIsElevenZeroCountsAndTheCheckValue)
{
  std::string expected;
  for (int i = 0; i < 11; i++)
    putInt(expected, 0);
  // A check value is the number of bytes written before it: eleven counts of 4 bytes give 44, and
  // the value itself brings the section to 48.
  putInt(expected, 44);
  EXPECT_EQ(section(), expected);
  EXPECT_EQ(expected.size(), 48u);
  EXPECT_TRUE(load(expected));
  // Without an object manager the saved game's section is the same.
  delete mObjects;
  mObjects = nullptr;
  // With the manager gone, the save and load go through the registered section handler, which has
  // to cope with its absence.
  const KVG::SaveSectionHandler &handler = KVG::GetSaveSectionHandler(KVG::kSectionComponents);
  ASSERT_NE(handler.save, nullptr);
  EXPECT_EQ(savedBytes("none.bin", [&](KVG::FileStream &s) { return handler.save(s); }), expected);
  EXPECT_TRUE(loadBytes(expected, [&](KVG::FileStream &s) { return handler.load(s, false); }));
  // Puts a live manager back before the fixture is torn down.
  mObjects = new ObjectMan;
  mObjects->Init();
}

TEST_F(ComponentSectionTest, OnlyServerComponentsOfSavedGroupMembersAreWritten)
{
  SavedObj *settler = makeSaved("RecordOwner", "CharacterGroup");
  SavedObj *tree = makeSaved("RecordOwner", "PropGroup");
  SavedObj *outside = makeSaved("RecordOwner", nullptr);
  SavedObj *unsaved = makeSaved("RecordOwner", "CharacterGroup");
  // A save id of 0 keeps the object out of the section although it stands in a saved group.
  unsaved->SetSaveID(0);
  ChainPiece *head = makeSaved<ChainPiece>("BareOwner", "MissionGroup");
  head->head = true;
  ChainPiece *middle = makeSaved<ChainPiece>("BareOwner", "MissionGroup");
  for (ChainPiece *piece : {head, middle}) {
    // BareOwner's block builds nothing, so the building component is made from Rec4 and attached
    // by hand. Both pieces get one, but only the head's is expected in the bytes.
    IComponent *building = mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("Rec4")));
    ASSERT_TRUE(mObjects->AddComponentToObject(piece->getId(), building));
    dynamic_cast<RecordCmp *>(building)->value = piece == head ? 40 : 41;
  }
  record(settler, CID_CHARACTER)->value = 6;
  record(settler, CID_CHARACTER)->text = "miller";
  record(settler, CID_PROP)->value = 7;
  record(tree, CID_CHARACTER)->value = 16;
  record(tree, CID_PROP)->value = 17;
  // The client's ghosts of the components are never written.
  connectLocal();
  // Waits until both ghosts exist, so the save below runs while client copies are present.
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(settler) && ghostOf(tree); }));

  // In ascending owner id per type; each record closed by its check value.
  std::string expected;
  // The closing value counts from the start of the section, not of the record. The settler's
  // "miller" record adds 4 + 4 + 7 = 15 bytes before it.
  auto put = [&](KVGameObj *owner, RecordCmp *cmp) {
    putInt(expected, owner->GetSaveID());
    putInt(expected, cmp->value);
    expected += cmp->text + '\0';
    putInt(expected, S32(expected.size()));
  };
  // A type without owners still writes its count of zero, so the loop covers all ids.
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; cid++) {
    std::vector<KVGameObj *> owners;
    if (cid == CID_BUILDING)
      owners = {head};
    if (cid == CID_CHARACTER || cid == CID_PROP)
      owners = {settler, tree};
    putInt(expected, S32(owners.size()));
    for (KVGameObj *owner : owners)
      put(owner, record(owner, cid));
  }
  putInt(expected, S32(expected.size()));
  EXPECT_EQ(section(), expected);
  // These three components do exist, so their absence from the bytes comes from the choice of what
  // to save.
  EXPECT_NE(record(outside, CID_CHARACTER), nullptr);
  EXPECT_NE(record(unsaved, CID_CHARACTER), nullptr);
  EXPECT_NE(record(middle, CID_BUILDING), nullptr);
}

TEST_F(ComponentSectionTest, RecordsLoadIntoTheirOwnersAndMissingComponentsAreMadeAgain)
{
  SavedObj *settler = makeSaved("RecordOwner", "CharacterGroup");
  SavedObj *other = makeSaved("RecordOwner", "CharacterGroup");
  record(settler, CID_CHARACTER)->value = 61;
  record(settler, CID_CHARACTER)->text = "baker";
  record(settler, CID_PROP)->value = 71;
  record(other, CID_CHARACTER)->value = 62;
  const std::string bytes = section();

  // Wipes the live values, so 61 and "baker" can only come back from the bytes.
  record(settler, CID_CHARACTER)->value = 0;
  record(settler, CID_CHARACTER)->text.clear();
  // The owner lost its prop component: its data block makes it again.
  mObjects->DestroyComponent(record(settler, CID_PROP));
  ASSERT_EQ(record(settler, CID_PROP), nullptr);
  ASSERT_TRUE(load(bytes));
  EXPECT_EQ(record(settler, CID_CHARACTER)->value, 61);
  EXPECT_EQ(record(settler, CID_CHARACTER)->text, "baker");
  ASSERT_NE(record(settler, CID_PROP), nullptr);
  EXPECT_EQ(record(settler, CID_PROP)->value, 71);
  EXPECT_EQ(record(other, CID_CHARACTER)->value, 62);
  // Saving again must give identical bytes, which also covers the component that was made again.
  EXPECT_EQ(section(), bytes);
}

TEST_F(ComponentSectionTest, ALoadThatDoesNotMatchFailsWithAConsoleError)
{
  SavedObj *settler = makeSaved("RecordOwner", "CharacterGroup");
  record(settler, CID_CHARACTER)->value = 5;
  const std::string bytes = section();
  const S32 savedId = settler->GetSaveID();

  struct Case {
    const char *what;
    std::function<void()> arrange;
    std::string bytes;
    const char *error;
  };
  std::string badCheck = bytes;
  // Changes only the final check value; the records before it still match.
  badCheck[badCheck.size() - 1] ^= 1;
  std::string unknownOwner = bytes;
  // Skips the counts up to and including the character type's own; the earlier ones are zero and
  // have no records. With CID_CHARACTER at 6 that is 4 * 7 = 28, where the first owner id begins.
  const size_t idAt = 4 * (CID_CHARACTER + 1);
  unknownOwner[idAt] = char(savedId + 50);
  const std::vector<Case> cases = {
    {"a record read one byte short", [] { RecordCmp::sShortRead = true; }, bytes, "does not end at its check value"},
    {"an owner no object was loaded under", [] {}, unknownOwner, "no object was loaded under that id"},
    {"a wrong final check value", [] {}, badCheck, "the section does not end at its check value"},
    {"a cut-off section", [] {}, bytes.substr(0, 30), "the section ends early"},
    // Last: it takes the owner's component and data block away.
    {"an owner whose data block builds no such component",
     [&] {
       mObjects->DestroyComponent(record(settler, CID_CHARACTER));
       settler->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject("BareOwner")));
     },
     bytes, "its data block builds no such component"},
  };
  for (const Case &c : cases) {
    // Undoes the first case's short read, which would otherwise make the later cases fail for the
    // wrong reason.
    RecordCmp::sShortRead = false;
    c.arrange();
    // Created after arrange(), so the lines it holds come from the load.
    ConsoleRecorder lines;
    EXPECT_FALSE(load(c.bytes)) << c.what;
    EXPECT_EQ(lines.containing(c.error).size(), 1u) << c.what;
  }
}
