/*
 * Supplies what sets the magic curse apart from the other afflictions: its datablock fields, how a
 * victim is picked and how an already cursed character is recognised. A static object enters a
 * creator and a loader for the type in the disaster kind table while static objects are built. The
 * datablock's check and the running disaster both choose through PickCurseTarget, so one rule
 * covers both.
 */
#include "game/Disasters/kvMagicCurse.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVMagicCurse);
KVG_IMPLEMENT_DISASTER_KIND(MagicCurse, DT_MAGICCURSE)

namespace {
KindValidator<KVMagicCurseBase> gCurseValidator(&KVMagicCurseBase::OnAddCurse);
} // namespace

void KVMagicCurseBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"magicCurseTime", TypeF32, Offset(mCurseTime, KVMagicCurseBase), "This is how much time will pass before a character naturally recovers from a magic curse."},
    {"addMagicCurse", TypeString, Offset(mCurseInput, KVMagicCurseBase), "This sets the string id for the target that will be affected by the magic curse.", &gCurseValidator},
    {"deathChance", TypeF32, Offset(mDeathChance, KVMagicCurseBase), "The chance of a character dying instead of becoming better after the magic curse is complete."},
  });
}

void KVMagicCurseBase::OnAddCurse()
{
  char first[256], second[256];
  ReadTwoWords(mCurseInput, first, second);
  // Appends, so assigning addMagicCurse several times builds up a list of pairs. Interning gives
  // the words storage that outlives the two local buffers.
  mCurses.emplace_back(StringTable->insert(first, false), StringTable->insert(second, false));
}

namespace {
const S32 kCursedState = 8;

struct Registration {
  Registration()
  {
    SetDisasterKind(DT_MAGICCURSE, KVDisasterKind{NewDisaster<KVMagicCurse>, LoadMagicCurse});
  }
} gRegistration;
} // namespace

KVGameObj *PickCurseTarget(KVDisasterData *data, KVGameObj *target)
{
  // A datablock of another kind gives null, which CanCreate reads as a refusal.
  return dynamic_cast<KVMagicCurseData *>(data) ? PickAfflicted(data, target, "setcursed", true) : nullptr;
}

bool KVMagicCurseData::CanCreate(KVGameObj *target) { return PickCurseTarget(this, target) != nullptr; }
KVGameObj *KVMagicCurse::PickTarget(KVGameObj *target) { return PickCurseTarget(GetDisasterData(), target); }

// The character's states are bits: cursed among others still counts.
bool KVMagicCurse::StaysWithoutAction(KVGameObj *character)
{
  const S32 state = CharacterState(character);
  // The sign test is needed because a negative state such as -1 has bit 8 set as well; 10 (8 + 2)
  // counts as cursed, 2 doesn't.
  return state >= 0 && (state & kCursedState) != 0;
}

KVDisaster *LoadMagicCurse(FileStream &stream, KVDisasterData *datablock)
{
  return LoadAffliction(new KVMagicCurse, stream, datablock);
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVMagicCurse, applyMagicCurse, bool, 3, 3, "(character)") { return object->Apply(AfflictedCharacterOf(argv[2])); }
ConsoleMethod(KVDisasterManager, getMagicCurse, S32, 3, 3, "(object)")
{
  const S32 id = dAtoi(argv[2]);
  // The first curse that affects the id wins; 0 means none does.
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVMagicCurse *curse = dynamic_cast<KVMagicCurse *>(object->GetDisaster(i)); curse && curse->IsAffected(id))
      return S32(curse->getId());
  return 0;
}
