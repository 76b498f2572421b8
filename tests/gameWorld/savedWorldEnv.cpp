/*
 * Lets the saved-world tests move between bytes in memory and real file streams, and gives them a
 * component kind with a simple record. savedBytes hands a callback a stream to write and returns
 * what reached the file; loadBytes does the reverse, writing the bytes out and handing a callback
 * a stream over them. RecordCmp takes its component id from its data block, and one static flag
 * shared by its objects changes how its records are read. The files lie in one folder per process,
 * removed by a global test environment after the tests.
 */
#include "savedWorldEnv.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/core/consoleTypes.h"
#include "game/ObjectSystem/componentFactory.h"
#include "game/ObjectSystem/objectMan.h"

IMPLEMENT_CO_DATABLOCK_V1(RecordCmpData);
IMPLEMENT_CO_NETOBJECT_V1(RecordCmp);
IMPLEMENT_CO_NETOBJECT_V1(SavedObj);
IMPLEMENT_CO_NETOBJECT_V1(ChainPiece);

bool RecordCmp::sShortRead = false;

namespace {
// Under the working folder: the scripts may write only inside the game's.
std::filesystem::path scratchFolder()
{
  // The process id keeps test runs that start in the same working folder apart.
  return std::filesystem::current_path() / ("kv-gameWorld-" + std::to_string(::getpid()));
}

class ScratchFolder : public ::testing::Environment {
public:
  void TearDown() override
  {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so a failed removal does not break
    // the teardown.
    std::filesystem::remove_all(scratchFolder(), ignored);
  }
};
// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
const ::testing::Environment *gScratch = ::testing::AddGlobalTestEnvironment(new ScratchFolder);
} // namespace

std::string scratchPath(const std::string &name)
{
  std::filesystem::create_directories(scratchFolder());
  return (scratchFolder() / name).string();
}

std::string readFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const std::string &bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string savedBytes(const std::string &name, const std::function<bool(KVG::FileStream &)> &save)
{
  const std::string path = scratchPath(name);
  {
    // The inner block ends the stream's life before the file is read back.
    KVG::FileStream stream(path.c_str(), KVG::FileStream::Write);
    EXPECT_TRUE(save(stream)) << name;
  }
  return readFile(path);
}

bool loadBytes(const std::string &bytes, const std::function<bool(KVG::FileStream &)> &load)
{
  // Each call reuses load.bin, so a callback must not call loadBytes again while it is still
  // reading.
  const std::string path = scratchPath("load.bin");
  writeFile(path, bytes);
  KVG::FileStream stream(path.c_str(), KVG::FileStream::Read);
  return load(stream);
}

void putInt(std::string &out, S32 value)
{
  // Low byte first: 0x01020304 appends 04 03 02 01. The unsigned cast keeps negative values from
  // being shifted as signed.
  for (int i = 0; i < 4; i++)
    out += char(U32(value) >> (8 * i));
}

void RecordCmpData::initPersistFields()
{
  Parent::initPersistFields();
  addField("cid", TypeS32, Offset(cid, RecordCmpData));
}

const char *RecordCmpData::GetComponentName() const
{
  static const char *const names[KVG::NUM_COMPONENT_IDS] = {"Rec0", "Rec1", "Rec2", "Rec3", "Rec4", "Rec5",
                                                            "Rec6", "Rec7", "Rec8", "Rec9", "Rec10"};
  return cid >= 0 && cid < KVG::NUM_COMPONENT_IDS ? names[cid] : "";
}

S32 RecordCmp::GetComponentId() const
{
  const RecordCmpData *data = dynamic_cast<const RecordCmpData *>(getDataBlock());
  return data ? data->cid : KVG::CID_INVALID;
}

bool RecordCmp::SaveToFile(KVG::FileStream &stream)
{
  stream.WriteInt(value);
  stream.WriteString(text.c_str());
  return stream.IsGood();
}

bool RecordCmp::LoadFromFile(KVG::FileStream &stream)
{
  if (sShortRead) {
    // The three bytes are joined low byte first, so 04 03 02 gives 0x020304, and the text is then
    // read from one byte too early.
    U8 bytes[3];
    stream.ReadRaw(bytes, 3);
    value = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
  } else {
    value = stream.ReadInt();
  }
  text = stream.ReadString().CStr();
  return stream.IsGood();
}

namespace {
void destroyRecord(KVG::IComponent *component) { component->GetSimObject()->deleteObject(); }
} // namespace

void RecordCmp::RegisterKinds(KVG::ObjectMan *manager)
{
  // The probe only supplies the name for each id, so the registered hash matches what a data block
  // with that cid answers.
  RecordCmpData probe;
  for (S32 cid : {KVG::CID_BUILDING, KVG::CID_CHARACTER, KVG::CID_PROP}) {
    probe.cid = cid;
    manager->RegisterComponentType(cid, KVG::CreateComponentOf<RecordCmp>, destroyRecord, _StringTable::hashString(probe.GetComponentName()));
  }
}

SimGroup *savedGroup(const char *name)
{
  if (SimGroup *group = dynamic_cast<SimGroup *>(Sim::findObject(name)))
    return group;
  SimGroup *group = new SimGroup;
  EXPECT_TRUE(group->registerObjectWithName(name));
  Sim::getRootGroup()->addObject(group);
  return group;
}
