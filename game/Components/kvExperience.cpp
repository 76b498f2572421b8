/*
 * Keeps the purchasable experience items, groups them by tab, and carries their state to clients
 * and save files. A server item enters itself in the manager's list for its tab when added, so the
 * object named "ExperienceManager" has to exist first. Setters change a flag and mark a dirty
 * group, which packUpdate sends and unpackUpdate applies on the client. Update compares resource
 * counts with the costs and reveals hidden parts step by step. Saving walks the tabs in list
 * order, and loading relies on the same items standing in the same order.
 */
#include "game/Components/kvExperience.h"

#include <algorithm>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Utilities/namespaceLink.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CO_NETOBJECT_V1(KVExperience);
IMPLEMENT_CO_NETOBJECT_V1(KVExperienceManager);

// ---- items -----------------------------------------------------------------------------------

KVExperience::KVExperience()
{
  // Makes the item replicate to clients and stay in scope for each of them, regardless of
  // position.
  mNetFlags |= Ghostable | ScopeAlways;
  mItemName = mDesc = mObject = mImage = mXpCheck = StringTable->insert("");
  for (StringTableEntry &text : mReqDesc)
    text = StringTable->insert("");
}

void KVExperience::initPersistFields()
{
  Parent::initPersistFields();
  addField("tab", TypeS32, Offset(mTab, KVExperience), 1, nullptr,
           "Sets the id of the tab that the experience will be visible under.");
  addField("name", TypeString, Offset(mItemName, KVExperience), 1, nullptr,
           "Sets the name of the experience item that can be bought.");
  addField("desc", TypeString, Offset(mDesc, KVExperience), 1, nullptr,
           "Sets the description of the item that can be bought.");
  addField("object", TypeString, Offset(mObject, KVExperience), 1, nullptr,
           "Sets the name of the datablock that is used to enable the corresponding button when the experience is "
           "bought.");
  addField("expCost", TypeS32, Offset(mExpCost, KVExperience), 1, nullptr,
           "Sets the amount of experience the item costs to buy.");
  addField("goldCost", TypeS32, Offset(mGoldCost, KVExperience), 1, nullptr,
           "Sets the amount of gold the item costs to buy.");
  addField("woodCost", TypeS32, Offset(mWoodCost, KVExperience), 1, nullptr,
           "Sets the amount of wood the item costs to buy.");
  addField("stoneCost", TypeS32, Offset(mStoneCost, KVExperience), 1, nullptr,
           "Sets the amount of stone the item costs to buy.");
  addField("image", TypeFilename, Offset(mImage, KVExperience), 1, nullptr,
           "Sets the image that should be displayed, representing the item that can be bought.");
  addField("locked", TypeBool, Offset(mLocked, KVExperience), 1, nullptr,
           "Set to true to create the locked image, and false to unlock.");
  addField("sold", TypeBool, Offset(mSold, KVExperience), 1, nullptr,
           "Set to true when the experience item is sold, false otherwise.");
  addField("hideName", TypeBool, Offset(mHideName, KVExperience), 1, nullptr,
           "If true, the name of the item will be hidden.");
  addField("hideDesc", TypeBool, Offset(mHideDesc, KVExperience), 1, nullptr,
           "If true, the description of the item will be hidden.");
  addField("hideExp", TypeBool, Offset(mHideExp, KVExperience), 1, nullptr,
           "If true, the experience cost of the item will be hidden.");
  addField("hideGold", TypeBool, Offset(mHideGold, KVExperience), 1, nullptr,
           "If true, the gold cost of the item will be hidden.");
  addField("hideWood", TypeBool, Offset(mHideWood, KVExperience), 1, nullptr,
           "If true, the wood cost of the item will be hidden.");
  addField("hideImage", TypeBool, Offset(mHideImage, KVExperience), 1, nullptr,
           "If true, the image of the item will be hidden");
  addField("xpCheck", TypeString, Offset(mXpCheck, KVExperience), 1, nullptr,
           "This is used for saving/loading purposes only-- it is the xpCheck value that will be saved and loaded to "
           "client objects.");
  // The names are built in one reused buffer, so each is interned before registration keeps its
  // pointer. Every requirement gets three numbered fields, each addressing one array element.
  char name[32];
  for (S32 i = 0; i < REQ_COUNT; ++i) {
    dSprintf(name, sizeof(name), "reqDesc%i", i);
    addField(StringTable->insert(name), TypeString, Offset(mReqDesc, KVExperience) + i * sizeof(StringTableEntry), 1,
             nullptr,
             "This sets the text description of a requirement (if not set or set to \"\", then there is no "
             "requirement listed here).");
    dSprintf(name, sizeof(name), "reqCheck%i", i);
    addField(StringTable->insert(name), TypeBool, Offset(mReqCheck, KVExperience) + i * sizeof(bool), 1, nullptr,
             "If true, the check box for a particular requirement will be checked; otherwise, it is disabled.");
    dSprintf(name, sizeof(name), "hideReq%i", i);
    addField(StringTable->insert(name), TypeBool, Offset(mHideReq, KVExperience) + i * sizeof(bool), 1, nullptr,
             "If true, this particular requirement will be hidden.");
  }
}

bool KVExperience::onAdd()
{
  if (!Parent::onAdd())
    return false;
  addToScene();
  // Client ghosts run this too, so the server test keeps them out of the list. An item whose tab
  // is out of range still exists, but the manager will not know it.
  if (isServerObject() && mTab >= 0 && mTab < TAB_COUNT)
    if (KVExperienceManager *manager = KVExperienceManager::Find())
      manager->AddItem(mTab, getId());
  return true;
}

void KVExperience::onRemove()
{
  // Found the same way as on add, so the list never keeps a removed item.
  if (isServerObject())
    if (KVExperienceManager *manager = KVExperienceManager::Find())
      manager->RemoveItem(getId());
  removeFromScene();
  Parent::onRemove();
}

// Only the server's copy sends updates; on a client the setters change the local value and nothing
// more.
void KVExperience::Mark(U32 bits)
{
  if (isServerObject())
    setDirtyBits(bits);
}

// Sends three independent groups, each led by one bit that says whether it follows. Only these
// groups are written here; names, costs and texts are not. Any change in order or count has to be
// made in unpackUpdate as well, as the bits carry no labels.
U32 KVExperience::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 result = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & ReqCheckMask))
    for (bool check : mReqCheck)
      stream->writeFlag(check);
  if (stream->writeFlag(mask & SoldMask))
    stream->writeFlag(mSold);
  if (stream->writeFlag(mask & HideMask)) {
    for (bool flag : {mHideExp, mHideGold, mHideWood, mHideName, mHideImage, mHideDesc})
      stream->writeFlag(flag);
    for (bool hide : mHideReq)
      stream->writeFlag(hide);
  }
  return result;
}

void KVExperience::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    for (bool &check : mReqCheck)
      check = stream->readFlag();
  if (stream->readFlag())
    mSold = stream->readFlag();
  if (stream->readFlag()) {
    for (bool *flag : {&mHideExp, &mHideGold, &mHideWood, &mHideName, &mHideImage, &mHideDesc})
      *flag = stream->readFlag();
    for (bool &hide : mHideReq)
      hide = stream->readFlag();
  }
}

// Writes one byte per flag, then the xpCheck string. LoadFromFile depends on this exact order, and
// the record holds no id or length that would allow it to be skipped or matched to an item.
bool KVExperience::SaveToFile(FileStream &stream)
{
  for (bool check : mReqCheck)
    stream.WriteByte(check ? 1 : 0);
  for (bool flag : {mHideExp, mHideGold, mHideWood, mHideName, mHideImage, mHideDesc})
    stream.WriteByte(flag ? 1 : 0);
  for (bool hide : mHideReq)
    stream.WriteByte(hide ? 1 : 0);
  stream.WriteByte(mSold ? 1 : 0);
  stream.WriteString(KVString(mXpCheck ? mXpCheck : ""));
  return stream.IsGood();
}

bool KVExperience::LoadFromFile(FileStream &stream, bool apply)
{
  // Five requirement checks, six hide flags, five requirement hide flags and the sold flag, 17 in
  // all. Both fives must equal the lengths of mReqCheck and mHideReq, or the walk below goes out
  // of step.
  bool flags[5 + 6 + 5 + 1];
  for (bool &flag : flags)
    flag = stream.ReadByte() != 0;
  const KVString xpCheck = stream.ReadString();
  // Everything has been read into locals by now, so a failed read leaves the item as it was.
  if (!stream.IsGood())
    return false;
  // Without apply the record is still consumed, which keeps the stream in step for the next item.
  if (apply) {
    const bool *at = flags;
    for (bool &check : mReqCheck)
      check = *at++;
    for (bool *flag : {&mHideExp, &mHideGold, &mHideWood, &mHideName, &mHideImage, &mHideDesc})
      *flag = *at++;
    for (bool &hide : mHideReq)
      hide = *at++;
    mSold = *at;
    mXpCheck = StringTable->insert(xpCheck.CStr());
  }
  setDirtyBits(ReqCheckMask | HideMask | SoldMask);
  return true;
}

// The flag is a reference to one of this object's own hide members, so one function serves them
// all. An unchanged value returns early and causes no network update.
void KVExperience::SetHidden(bool &flag, bool value)
{
  if (flag == value)
    return;
  flag = value;
  Mark(HideMask);
}

void KVExperience::SetSold(bool sold)
{
  if (mSold == sold)
    return;
  mSold = sold;
  Mark(SoldMask);
}

// On the server, checking a requirement also reveals it and unchecking hides it again. A client
// changes only the check itself. An index out of range is ignored.
void KVExperience::SetReqCheck(S32 index, bool value)
{
  if (!IsReqIndex(index) || mReqCheck[index] == value)
    return;
  mReqCheck[index] = value;
  if (isServerObject()) {
    Mark(ReqCheckMask);
    SetHidden(mHideReq[index], !value);
  }
}

// Reveals parts of the item according to the player's resources; it never hides anything again.
// First each cost is revealed once the matching count reaches it. Name, image and description
// follow only when all three costs are visible and affordable and the requirements are met.
void KVExperience::Update(KVResource *resource)
{
  if (!resource)
    return;
  bool affordable = true;
  struct Cost {
    S32 type;
    S32 cost;
    bool *hidden;
  };
  const Cost costs[] = {{0, mExpCost, &mHideExp}, {1, mGoldCost, &mHideGold}, {2, mWoodCost, &mHideWood}};
  for (const Cost &c : costs) {
    KVResourceCap *cap = resource->GetCap(c.type);
    // A missing cap counts as 0, so a cost of 0 is still met.
    const S64 count = cap ? cap->GetCount() : 0;
    // A hidden cost is revealed when reached; a visible one is tested for affordability. With
    // costs 10 and 50 both hidden and counts 12 and 40, the first is revealed, the second stays
    // hidden, and the check after the loop ends the update there.
    if (*c.hidden) {
      if (count >= c.cost)
        SetHidden(*c.hidden, false);
    } else if (affordable) {
      affordable = count >= c.cost;
    }
  }
  if (mHideExp || mHideGold || mHideWood || !affordable)
    return;
  // Requirements with no description are unused and do not block; one that has text must be
  // checked.
  for (S32 i = 0; i < REQ_COUNT; ++i)
    if (mReqDesc[i] && *mReqDesc[i] && !mReqCheck[i])
      return;
  SetHidden(mHideName, false);
  SetHidden(mHideImage, false);
  SetHidden(mHideDesc, false);
}

// ---- manager ---------------------------------------------------------------------------------

KVExperienceManager::KVExperienceManager() { mNetFlags |= Ghostable | ScopeAlways; }

// Looks the manager up by object name on each call and gives null if there is none or the object
// is of another class, so callers must test the result.
KVExperienceManager *KVExperienceManager::Find()
{
  return dynamic_cast<KVExperienceManager *>(Sim::findObject("ExperienceManager"));
}

bool KVExperienceManager::onAdd()
{
  if (!Parent::onAdd())
    return false;
  LinkObjectNamespace(this);
  addToScene();
  return true;
}

void KVExperienceManager::onRemove()
{
  UnlinkObjectNamespace(this);
  removeFromScene();
  Parent::onRemove();
}

void KVExperienceManager::advanceTime(F32)
{
  // Runs the script's UpdateMessages on the client only, and not before the object is fully
  // registered. The elapsed time is not used.
  if (isClientObject() && isProperlyAdded())
    Con::executeMethodV(this, 1, "UpdateMessages");
}

void KVExperienceManager::AddItem(S32 tab, U32 id)
{
  if (tab >= 0 && tab < KVExperience::TAB_COUNT)
    mTabs[tab].push_back(id);
}

void KVExperienceManager::RemoveItem(U32 id)
{
  // Its tab may have been changed since it was added.
  for (std::vector<U32> &list : mTabs) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) {
      // The erase invalidates the iterator, and an item is entered once, when it is added, so the
      // search can end here.
      list.erase(it);
      return;
    }
  }
}

// Resolves the stored ids to objects and leaves out those that no longer exist or are of another
// class. The result can therefore be shorter than GetCount reports.
std::vector<KVExperience *> KVExperienceManager::GetItems(S32 tab) const
{
  std::vector<KVExperience *> items;
  if (tab >= 0 && tab < KVExperience::TAB_COUNT)
    for (U32 id : mTabs[tab])
      if (KVExperience *item = dynamic_cast<KVExperience *>(Sim::findObjectById(SimObjectId(id))))
        items.push_back(item);
  return items;
}

S32 KVExperienceManager::GetCount(S32 tab) const
{
  return tab >= 0 && tab < KVExperience::TAB_COUNT ? S32(mTabs[tab].size()) : 0;
}

// The index counts stored ids, as GetCount does. An invalid tab or index, or an id that no longer
// resolves to an item, gives 0.
U32 KVExperienceManager::GetExperience(S32 tab, S32 index) const
{
  if (tab < 0 || tab >= KVExperience::TAB_COUNT || index < 0 || index >= S32(mTabs[tab].size()))
    return 0;
  const U32 id = mTabs[tab][index];
  return dynamic_cast<KVExperience *>(Sim::findObjectById(SimObjectId(id))) ? id : 0;
}

// For each tab, writes the number of items and then their records, stopping at the first failure.
// The count covers only items that still resolve, so it matches the records that follow.
bool KVExperienceManager::SaveToFile(FileStream &stream)
{
  for (S32 tab = 0; tab < KVExperience::TAB_COUNT; ++tab) {
    const std::vector<KVExperience *> items = GetItems(tab);
    stream.WriteInt(S32(items.size()));
    for (KVExperience *item : items)
      if (!item->SaveToFile(stream))
        return false;
  }
  return stream.IsGood();
}

bool KVExperienceManager::LoadXPCheck(FileStream &stream, bool apply)
{
  for (S32 tab = 0; tab < KVExperience::TAB_COUNT; ++tab) {
    const S32 count = stream.ReadInt();
    const std::vector<KVExperience *> items = GetItems(tab);
    // Records are matched to items by position alone, so a differing count ends the load. Tabs
    // handled before that keep what they have loaded.
    if (!stream.IsGood() || count != S32(items.size()))
      return false;
    char tabText[16], index[16];
    dSprintf(tabText, sizeof(tabText), "%d", tab);
    for (S32 j = 0; j < count; ++j) {
      SimObjectPtr<KVExperience> item(items[j]);
      if (item.isNull() || !item->LoadFromFile(stream, apply))
        return false;
      dSprintf(index, sizeof(index), "%d", j);
      // Script is told about each item right after its record is read, whether or not it was
      // applied. Tab and position are passed as text, and the 3 counts the method name along with
      // them.
      Con::executeMethodV(item, 3, "LoadXPCheck", tabText, index);
    }
  }
  return true;
}

// ---- script interface ------------------------------------------------------------------------

ConsoleMethod(KVExperience, update, void, 3, 3, "")
{
  // In these methods argv[0] is the method name and argv[1] the object, so the script's own
  // arguments start at argv[2]. A name that finds no resource object becomes null, which Update
  // ignores.
  object->Update(dynamic_cast<KVResource *>(Sim::findObject(argv[2])));
}
ConsoleMethod(KVExperience, setSold, void, 3, 3, "") { object->SetSold(dAtob(argv[2])); }
ConsoleMethod(KVExperience, setReqCheck, void, 4, 4, "") { object->SetReqCheck(dAtoi(argv[2]), dAtob(argv[3])); }
ConsoleMethod(KVExperience, setHiddenExperience, void, 3, 3, "")
{
  object->SetHidden(object->mHideExp, dAtob(argv[2]));
}
ConsoleMethod(KVExperience, setHiddenGold, void, 3, 3, "") { object->SetHidden(object->mHideGold, dAtob(argv[2])); }
ConsoleMethod(KVExperience, setHiddenWood, void, 3, 3, "") { object->SetHidden(object->mHideWood, dAtob(argv[2])); }
ConsoleMethod(KVExperience, setHiddenName, void, 3, 3, "") { object->SetHidden(object->mHideName, dAtob(argv[2])); }
ConsoleMethod(KVExperience, setHiddenImage, void, 3, 3, "")
{
  object->SetHidden(object->mHideImage, dAtob(argv[2]));
}
ConsoleMethod(KVExperience, setHiddenDescription, void, 3, 3, "")
{
  object->SetHidden(object->mHideDesc, dAtob(argv[2]));
}
ConsoleMethod(KVExperience, setHiddenReq, void, 4, 4, "")
{
  const S32 index = dAtoi(argv[2]);
  // The index has to be checked here, because SetHidden receives a reference to the element and
  // cannot test it.
  if (KVExperience::IsReqIndex(index))
    object->SetHidden(object->mHideReq[index], dAtob(argv[3]));
}
ConsoleMethod(KVExperience, getReqCheck, bool, 3, 3, "")
{
  const S32 index = dAtoi(argv[2]);
  return KVExperience::IsReqIndex(index) && object->mReqCheck[index];
}
ConsoleMethod(KVExperience, getReqDescription, const char *, 3, 3, "")
{
  const S32 index = dAtoi(argv[2]);
  return KVExperience::IsReqIndex(index) && object->mReqDesc[index] ? object->mReqDesc[index] : "";
}
ConsoleMethod(KVExperience, getHiddenDescription, bool, 3, 3, "")
{
  const S32 index = dAtoi(argv[2]);
  // Answers for one requirement, taken from mHideReq; an index out of range counts as hidden.
  return !KVExperience::IsReqIndex(index) || object->mHideReq[index];
}

ConsoleMethod(KVExperienceManager, update, void, 2, 2, "")
{
  if (object->isServerObject())
    object->MarkUpdate();
}
ConsoleMethod(KVExperienceManager, getCount, S32, 3, 3, "") { return object->GetCount(dAtoi(argv[2])); }
ConsoleMethod(KVExperienceManager, getExperience, S32, 4, 4, "")
{
  return S32(object->GetExperience(dAtoi(argv[2]), dAtoi(argv[3])));
}
ConsoleMethod(KVExperienceManager, saveToFile, bool, 2, 2, "")
{
  FileStream *stream = KVSaveManager::GetSaveStream();
  return stream && object->SaveToFile(*stream);
}
ConsoleMethod(KVExperienceManager, loadFromFile, bool, 3, 3, "")
{
  FileStream *stream = KVSaveManager::GetLoadStream();
  // The script argument decides whether the records are applied or merely read past. Without an
  // open load stream the result is false.
  return stream && object->LoadXPCheck(*stream, dAtob(argv[2]));
}

} // namespace KVG
