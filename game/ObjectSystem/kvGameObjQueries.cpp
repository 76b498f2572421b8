// Queries of game objects for scripts: death requirements and props, the
// drop test and the sight test.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "math/mRandom.h"
#include "terrain/terGrid.h"

namespace KVG {

namespace {

// Answers what scripts ask about game objects and shares out the experience for a kill. A death
// requirement is cut at colons, then at blanks, and DeathPropsForUnit joins the words again behind
// a list of positions. The drop and sight tests only read, while AwardKillExperience records the
// destroyer and then works through gUpgradeHooks. The console entries at the end copy texts into
// return buffers for the scripts.
std::vector<std::string> split(const std::string &text, char at)
{
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == at) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// Runs of blanks count as one separator, so no empty word comes out, unlike the empty parts split
// keeps.
std::vector<std::string> words(const std::string &text)
{
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word)
    out.push_back(word);
  return out;
}

} // namespace

// The death props of a unit: the number of markers, the markers, the words,
// each followed by a blank.
std::string DeathPropsForUnit(const char *unit, const char *requirement)
{
  const std::string text = requirement ? requirement : "";
  if (text.empty())
    return "0 ";
  const std::vector<std::string> parts = split(text, ':');
  if (parts.size() == 1)
    return "0 " + text;
  std::vector<std::string> list = words(parts[0]);
  std::vector<S32> markers;
  const bool named = unit && unit[0];
  for (size_t p = 1; p < parts.size(); ++p) {
    const std::vector<std::string> w = words(parts[p]);
    if (w.empty())
      continue;
    // The first word of a later part names a unit. When it differs from the given one, ignoring
    // case, the index of the last word so far is noted; the part's other words are added either
    // way. For unit "orc", "a b:knight c:orc d" gives "1 1 a b c d ". With no word before it the
    // marker is -1.
    if (named && dStricmp(unit, w[0].c_str()))
      markers.push_back(S32(list.size()) - 1);
    list.insert(list.end(), w.begin() + 1, w.end());
  }
  std::string out = std::to_string(markers.size()) + " ";
  for (S32 marker : markers)
    out += std::to_string(marker) + " ";
  for (const std::string &word : list)
    out += word + " ";
  return out;
}

bool KVGameObj::CanDropObject()
{
  KVGameObj *object = this;
  detGrid *grid = getDetailGrid();
  const Point3F p = object->getPosition();
  const Point2I cell = worldToDetailCell(p.x, p.y);
  if (!grid || !grid->contains(cell.x, cell.y))
    return false;
  const bf2terr::detailTile &tile = *grid->getTile(cell.x, cell.y);
  // Dry, unblocked ground accepts the drop at once. Water or a blocked tile refuses it only when a
  // chain object is among the occupants.
  if (!tile.water && !tile.blocked)
    return true;
  for (const auto &occupant : tile.occupants) {
    KVGameObj *other = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(occupant.objectId)));
    if (other && other->IsChainObj())
      return false;
  }
  return true;
}

bool KVGameObj::IsWithinSight(S32 otherId)
{
  KVGameObj *object = this;
  KVGameObj *other = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(otherId)));
  if (!other)
    return false;
  F32 range = object->GetSightRange();
  if (range < 0.0f)
    range = 0.0f;
  const Box3F &box = other->getWorldBox();
  const Point3F centre = box.getCenter();
  // Half the box diagonal widens the range, so a large object is seen before its centre is within
  // reach. A box of 6 by 8 by 0 adds 5: a range of 20 reaches centres up to 25 away.
  const F32 radius = (box.max - box.min).len() * 0.5f;
  return (object->getPosition() - centre).len() <= range + radius;
}

void KVGameObj::AwardKillExperience(const std::vector<S32> &attackers)
{
  if (attackers.empty())
    return;
  // The casts to unsigned keep the index in range even for a negative random number. The destroyer
  // is set before the reward is looked at, so it is known for objects that give no experience too.
  mDestroyerID = attackers[U32(gGlobalRandom.randI()) % U32(attackers.size())];
  if (!mGameData || std::fabs(mGameData->oneTimeXpReward) < 0.0001f || !gUpgradeHooks.experienceGainer)
    return;
  std::vector<KVGameObj *> gainers;
  for (S32 id : attackers) {
    KVGameObj *attacker = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id)));
    bool atMaximum = false;
    F32 experience = 0.0f;
    // atMaximum is not looked at here, so a gainer at the maximum still counts in the division and
    // its share goes to nobody else.
    if (attacker && gUpgradeHooks.experienceGainer(attacker, &atMaximum, &experience))
      gainers.push_back(attacker);
  }
  if (gainers.empty())
    return;
  const F32 reward = mGameData->oneTimeXpReward;
  const S32 count = S32(gainers.size());
  // Shares are whole numbers, and the last gainer gets the remainder as well: a reward of 10 among
  // 3 gives 3 each and 1 more to the last. A fraction in the reward is dropped.
  const F32 share = F32(S32(reward / F32(count)));
  const F32 rest = F32(S32(reward) % count);
  auto give = [](KVGameObj *gainer, F32 amount) {
    bool atMaximum = false;
    F32 experience = 0.0f;
    // Asked afresh for each gift, because an earlier one may have changed the experience or
    // reached the maximum.
    if (!gUpgradeHooks.experienceGainer(gainer, &atMaximum, &experience) || atMaximum)
      return;
    const F32 scalar = gUpgradeHooks.experienceScalar ? gUpgradeHooks.experienceScalar() : 1.0f;
    // Counts the whole points crossed, not the amount: from 4.5, a scaled gain of 3.5 reaches 8.0
    // and reports 4.
    const S32 whole = S32(std::floor(experience + scalar * amount) - std::floor(experience));
    if (whole != 0) {
      char owner[16], text[32];
      dSprintf(owner, sizeof(owner), "%d", S32(gainer->getId()));
      dSprintf(text, sizeof(text), "%i skillpoint", whole);
      CallFunctionIfDefined("SendProductionToClient", {owner, text});
    }
    if (gUpgradeHooks.increaseExperience)
      gUpgradeHooks.increaseExperience(gainer, amount);
  };
  for (KVGameObj *gainer : gainers)
    give(gainer, share);
  give(gainers.back(), rest);
}

ConsoleMethod(KVGameObjData, GetDeathReqPropCount, S32, 2, 2, "") { return S32(object->GetDeathRequirements().size()); }
ConsoleMethod(KVGameObjData, GetDeathReqProp, const char *, 3, 3, "")
{
  const S32 index = dAtoi(argv[2]);
  const auto &list = object->GetDeathRequirements();
  if (index < 0 || index >= S32(list.size()))
    return "";
  char *buffer = Con::getReturnBuffer(U32(list[index].size() + 1));
  dStrcpy(buffer, list[index].c_str());
  return buffer;
}
ConsoleFunction(GetDeathPropsForUnit, const char *, 3, 3, "")
{
  const std::string text = DeathPropsForUnit(argv[1], argv[2]);
  char *buffer = Con::getReturnBuffer(512);
  // A copy cut at 511 characters gets no terminator from the call, so the last byte is set by
  // hand.
  dStrncpy(buffer, text.c_str(), 511);
  buffer[511] = 0;
  return buffer;
}
ConsoleMethod(KVGameObj, CanDropObject, bool, 2, 2, "") { return object->CanDropObject(); }
ConsoleMethod(KVGameObj, IsChainObj, bool, 2, 2, "") { return object->IsChainObj(); }

} // namespace KVG
