// The AI node script functions: the vocabulary of the "AISMN_" node
// scripts. "ai" names an AI component (or a game object that has one); a
// plain scene object still walks through its stand-in agent. None of them
// throws: missing pieces give the failure values.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <strings.h>
#include <typeinfo>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/AI/Combat/cCmpCombat.h"
#include "game/AI/Commands/aiCommands.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiFlocking.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"
#include "terrain/terGrid.h"

using namespace KVG;

namespace {

// The AI component an argument names: the component itself, or the AI of
// the game object named.
CCmpAI *AIOf(const char *name)
{
  // A null or empty argument never reaches the lookup, so a script that passes an unset variable
  // gets null here and the calling function gives its failure value.
  SimObject *object = name && name[0] ? Sim::findObject(name) : nullptr;
  if (!object)
    return nullptr;
  // The plain AI component by its type alone.
  if (typeid(*object) == typeid(CCmpAI))
    return static_cast<CCmpAI *>(object);
  // Classes derived from CCmpAI fail the exact type test above and are caught by this cast.
  if (CCmpAI *ai = dynamic_cast<CCmpAI *>(object))
    return ai;
  // Any other object is taken as a game object and asked by id for its AI component. The cast of a
  // null answer is null again, so an object without an AI ends as "no AI".
  ObjectMan *objects = ObjectMan::Find();
  return objects ? dynamic_cast<CCmpAI *>(objects->QueryInterface(U32(object->getId()), CID_AI)) : nullptr;
}

// The owner is looked up by id on each call and not kept, so an owner that has been deleted gives
// null and not a stale pointer. A null ai is accepted.
SceneObject *OwnerOf(CCmpAI *ai)
{
  return ai ? dynamic_cast<SceneObject *>(Sim::findObjectById(ai->GetOwnerId())) : nullptr;
}

// Without an owner the answer is (0, 0), which is also a point a real owner could stand on. Code
// that must tell the two apart has to test OwnerOf first.
Point2F OwnerPoint(CCmpAI *ai)
{
  SceneObject *owner = OwnerOf(ai);
  const Point3F p = owner ? owner->getPosition() : Point3F(0, 0, 0);
  return Point2F(p.x, p.y);
}

// The path follower: the AI's, else a plain scene object's stand-in.
AIPathing *PathingOf(const char *name)
{
  if (CCmpAI *ai = AIOf(name))
    return ai->GetPathing();
  SimObject *object = name && name[0] ? Sim::findObject(name) : nullptr;
  AIPathingAgent *agent = object ? MakeStandInAgent(object->getId()) : nullptr;
  return agent ? agent->GetPathing() : nullptr;
}

AIPathingGrid *Land()
{
  // Null without a manager or without the grid, so each caller has to test it. The grid is fetched
  // anew on each call because the manager may replace it.
  AIMan *manager = AIMan::Find();
  return manager ? manager->GetPathingGrid("land") : nullptr;
}

Point2F ArgPoint(const char *x, const char *y) { return Point2F(F32(dAtof(x)), F32(dAtof(y))); }

// Plans a path; failures of the grid are a console line and false.
template <class F> bool Plan(const char *function, F plan)
{
  try {
    // The planning call has to run inside the lambda to be covered by the try. Exceptions arrive
    // as pointers that the catcher owns, so the message is printed first and the record deleted
    // after it. Only Exception pointers are caught; anything else passes on to the caller.
    return plan();
  } catch (Exception *e) {
    Con::errorf("%s: %s", function, e->GetInnermostMessage().CStr());
    delete e;
    return false;
  }
}

bool FindPathTo(const char *function, CCmpAI *ai, AIPathing *pathing, const Point2F &point, bool accurate)
{
  return Plan(function, [&] { return ai ? ai->FindPath(point, accurate) : pathing && pathing->FindPath(point); });
}

const char *Copy(const std::string &text)
{
  // The text has to outlive the caller's std::string, so it goes into the console's return buffer;
  // the extra byte is for the closing zero.
  char *buffer = Con::getReturnBuffer(U32(text.size() + 1));
  dStrcpy(buffer, text.c_str());
  return buffer;
}

// The names of a list, split at blanks and commas, lowered.
std::vector<std::string> Words(const char *text)
{
  std::vector<std::string> words;
  std::string word;
  for (const char *c = text; ; c++) {
    // The closing zero counts as a separator too, so the last word is stored before the loop ends.
    // "Farm, Well" gives "farm" and "well": the comma stores "farm", and the blank after it finds
    // an empty word and stores nothing.
    if (!*c || *c == ' ' || *c == '\t' || *c == ',') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
      if (!*c)
        break;
    } else {
      word += char(std::tolower(static_cast<unsigned char>(*c)));
    }
  }
  return words;
}

bool ListsName(const std::vector<std::string> &words, const KVString &name)
{
  // Compares whole names without regard to case. An empty list matches nothing.
  for (const std::string &w : words)
    if (strcasecmp(w.c_str(), name.CStr()) == 0)
      return true;
  return false;
}

} // namespace

// ---- state machine control and variables ----

ConsoleFunction(ReturnValue, S32, 3, 3, "(ai, value)")
{
  if (CCmpAI *ai = AIOf(argv[1]))
    ai->SetReturnValue(dAtoi(argv[2]));
  return 0;
}
ConsoleFunction(GetReturnValue, S32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  return ai ? ai->GetReturnValue() : -1;
}
ConsoleFunction(EndStateMachine, S32, 1, 1, "()") { return 10001; }
ConsoleFunction(TimeInNode, F32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  // Zero is the answer both without a running tracker and for a node that has only just been
  // entered.
  StateTracker *tracker = ai ? ai->GetActiveTracker() : nullptr;
  return tracker ? tracker->GetTimeInState() : 0.0f;
}
namespace {
AIState *StateOf(const char *name)
{
  CCmpAI *ai = AIOf(name);
  if (!ai)
    return nullptr;
  // A running monitor state comes before the main one, so the four variable functions below work
  // on the monitor's variables while it is active. A value set by a main node is therefore not
  // found under the same index from a monitor node, unless the script passes it some other way.
  if (AIState *monitor = ai->GetActiveMonitorState())
    return monitor;
  return ai->GetActiveState();
}
} // namespace
ConsoleFunction(SetStateVariable, bool, 4, 4, "(ai, index, value)")
{
  AIState *state = StateOf(argv[1]);
  if (!state)
    return false;
  state->SetStateVariable(dAtoi(argv[2]), F32(dAtof(argv[3])));
  return true;
}
ConsoleFunction(GetStateVariable, F32, 3, 3, "(ai, index)")
{
  AIState *state = StateOf(argv[1]);
  // The failure value -1 can also be a stored value; SetStateVariable's false is the clearer sign
  // that there is no state.
  return state ? state->GetStateVariable(dAtoi(argv[2])) : -1.0f;
}
ConsoleFunction(SetStringVariable, bool, 4, 4, "(ai, name, value)")
{
  AIState *state = StateOf(argv[1]);
  if (!state)
    return false;
  state->SetStringVariable(argv[2], argv[3]);
  return true;
}
ConsoleFunction(GetStringVariable, const char *, 3, 3, "(ai, name)")
{
  AIState *state = StateOf(argv[1]);
  const char *text = state ? state->GetStringVariable(argv[2]) : nullptr;
  // The caller gets a copy in the console's buffer, so a later change of the variable does not
  // alter the text already returned. A missing variable reads as an empty text.
  return text ? Copy(text) : "";
}
ConsoleFunction(GetThisObject, S32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  return ai ? S32(ai->GetOwnerId()) : 0;
}
ConsoleFunction(RemoveObjectFromPlay, void, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  // The object is only put in the queue and leaves play at the manager's next update, so the rest
  // of the running script can still use it.
  if (ai && AIMan::Find())
    AIMan::Find()->QueueRemoval(S32(ai->GetOwnerId()));
}
ConsoleFunction(RandomNumber, S32, 3, 3, "(low, high)")
{
  const S32 low = dAtoi(argv[1]), high = dAtoi(argv[2]);
  // The upper bound is excluded: 3 and 6 give 3, 4 or 5. Equal or reversed bounds give low, which
  // also keeps the divisor of the remainder above zero.
  return low < high ? low + std::rand() % (high - low) : low;
}

// ---- action parameters ----

ConsoleFunction(GetParameterX, F32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  AIParams *params = ai ? ai->GetActionParams() : nullptr;
  // The coordinates count only while isUsed is set; otherwise the answer is -1, as it is without
  // an AI or an action.
  return params && params->isUsed ? params->x : -1.0f;
}
ConsoleFunction(GetParameterY, F32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  AIParams *params = ai ? ai->GetActionParams() : nullptr;
  return params && params->isUsed ? params->y : -1.0f;
}
ConsoleFunction(SetParameterTarget, bool, 3, 3, "(ai, target)")
{
  CCmpAI *ai = AIOf(argv[1]);
  if (!ai)
    return false;
  ai->SetActionTarget(dAtoi(argv[2]));
  return true;
}
ConsoleFunction(GetParameterTarget, S32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  return ai ? ai->GetActionTarget() : -1;
}

// ---- pathing queries ----

ConsoleFunction(PathingPosX, F32, 2, 2, "(ai)")
{
  AIPathing *p = PathingOf(argv[1]);
  return p ? p->GetPosition().x : -1.0f;
}
ConsoleFunction(PathingPosY, F32, 2, 2, "(ai)")
{
  AIPathing *p = PathingOf(argv[1]);
  return p ? p->GetPosition().y : -1.0f;
}
ConsoleFunction(PathDestX, F32, 2, 2, "(ai)")
{
  AIPathing *p = PathingOf(argv[1]);
  return p ? p->GetDestination().x : -1.0f;
}
ConsoleFunction(PathDestY, F32, 2, 2, "(ai)")
{
  AIPathing *p = PathingOf(argv[1]);
  return p ? p->GetDestination().y : -1.0f;
}
ConsoleFunction(LastPathDestX, F32, 2, 2, "(ai)")
{
  AIPathing *p = PathingOf(argv[1]);
  return p ? p->GetLastLocation().x : -1.0f;
}
ConsoleFunction(LastPathDestY, F32, 2, 2, "(ai)")
{
  AIPathing *p = PathingOf(argv[1]);
  return p ? p->GetLastLocation().y : -1.0f;
}
ConsoleFunction(IsFollowingPath, bool, 2, 2, "(ai)")
{
  AIPathing *p = PathingOf(argv[1]);
  // A search still waiting for its result counts as following, so a character does not look idle
  // between the order and its first step. After that a direction other than zero means it is
  // walking.
  return p && (p->IsSearchPending() || p->GetDirection().x != 0.0f || p->GetDirection().y != 0.0f);
}
// ---- the town's walk ----

namespace {

// A plain decimal at text ("-12.5": a sign, digits, a point and digits, 17
// digits at most), its value to within a few units in the last place (the
// walk's margins are far wider); the end of it, or null.
const char *ReadDecimal(const char *text, F64 &value)
{
  const char *p = text;
  // Only a minus is taken as a sign. A plus, a leading blank or an exponent is no part of the
  // format: "1e5" stops at the "e", and callers that demand the end of the text then refuse it.
  const bool negative = *p == '-';
  if (negative)
    p++;
  U64 digits = 0;
  S32 count = 0, fraction = 0;
  bool point = false;
  for (;; p++) {
    if (*p >= '0' && *p <= '9') {
      // Each digit counts, leading zeros and decimals included. The limit keeps the sum well
      // inside 64 bits and keeps fraction at 17 or less, the last index of the table of powers
      // below.
      if (++count > 17)
        return nullptr;
      digits = digits * 10 + U64(*p - '0');
      fraction += point ? 1 : 0;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A lone "-", a lone "." and an empty text have no digit and are refused; value is left
  // unwritten then.
  if (!count)
    return nullptr;
  static const F64 kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
                              1e15, 1e16, 1e17};
  // "-12.5" collects digits 125 with one decimal, so 125 / 10 gives 12.5, which is then negated.
  // Dividing once by an exact power of ten avoids adding up a rounding error for each digit.
  value = F64(digits) / kTens[fraction];
  if (negative)
    value = -value;
  return p;
}

// The two numbers of a text "x y" as the walk's goal holds it: two plain
// decimals with one blank between them and nothing else, else false.
bool ReadGoal(const char *text, F64 &x, F64 &y)
{
  const char *end = ReadDecimal(text, x);
  if (!end || *end != ' ')
    return false;
  // Exactly one blank is stepped over. A second blank stops the next number at once, so "3  4" is
  // refused, and so is anything after the second number.
  end = ReadDecimal(end + 1, y);
  return end && !*end;
}

// A number text as the script reads it, near enough for the margins.
F64 ReadNumber(const char *text)
{
  F64 value = 0.0;
  // The quick reader serves only when it used up the whole text. Other forms, such as "1e+06", go
  // to strtod, which also takes a number at the front of a longer text. An empty text counts as 0.
  const char *end = text && *text ? ReadDecimal(text, value) : nullptr;
  if (end && !*end)
    return value;
  return text && *text ? std::strtod(text, nullptr) : 0.0;
}

} // namespace

// Whether the town's townWalking (content/server/town/townAI.cs) surely
// answers true without planning again: a goal, under 120 s since the walk
// began, 4 or more from the goal, and on a path or planned under 1 s ago.
// The script's answer goes through its number texts (six digits each); a
// value too near a limit for that to be certain gives false, and the script
// decides. False asserts nothing.
ConsoleFunction(townWalkingSure, bool, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  SceneObject *owner = OwnerOf(ai);
  // An owner can only come from a valid ai, so past this test ai may be used without a check of
  // its own.
  if (!owner)
    return false;
  // The field names are entered in the string table once, on the first call, and the entries are
  // reused after that.
  static StringTableEntry goalField = StringTable->insert("goal");
  static StringTableEntry startField = StringTable->insert("walkStart");
  static StringTableEntry lastField = StringTable->insert("walkLast");
  F64 gx, gy;
  // A walk without a goal ends here, because an empty text is no pair of numbers.
  if (!ReadGoal(owner->getDataField(goalField, nullptr), gx, gy))
    return false;
  // townNow(): the town's clock in seconds, from the paused time or the sim time.
  static Con::CachedVariable pausedAt("$Town::pausedAt"), clockBase("$Town::clockBase");
  const char *paused = pausedAt.get();
  // While the town is paused its clock stands at the recorded time; otherwise it follows the sim
  // time. Both are milliseconds less the clock base: sim time 95000 with base 5000 gives 90000 ms,
  // so now is 90.
  const F64 clockMs = (paused[0] ? ReadNumber(paused) : F64(Sim::getCurrentTime())) - ReadNumber(clockBase.get());
  const F64 now = clockMs / 1000.0;
  const F64 start = ReadNumber(owner->getDataField(startField, nullptr));
  // The margin grows with the values because six digits leave a larger error on larger numbers.
  // With now 520 and start 400.1 the walk is 119.9 s old, but the limit is 120 - 0.142 = 119.858,
  // so the answer is false and the script decides. The negated comparison also turns a value that
  // is not a number into false.
  if (!(now - start < 120.0 - (0.05 + 1e-4 * (std::fabs(now) + std::fabs(start)))))
    return false;
  const Point3F p = owner->getPosition();
  const F64 dx = F64(p.x) - gx, dy = F64(p.y) - gy;
  const F64 distance = std::sqrt(dx * dx + dy * dy);
  const F64 scale = std::fabs(F64(p.x)) + std::fabs(F64(p.y)) + std::fabs(gx) + std::fabs(gy) + distance;
  // The same kind of margin, here above the limit. From (100, 100) to the goal (103, 104) the
  // distance is 5 and scale is 412, so the limit is 4 + 0.05 + 0.0412 = 4.0912 and the test
  // passes.
  if (!(distance > 4.0 + 0.05 + 1e-4 * scale))
    return false;
  AIPathing *pathing = ai->GetPathing();
  // The same test as IsFollowingPath. Only when it fails does the time of the last planning
  // decide, below.
  if (pathing && (pathing->IsSearchPending() || pathing->GetDirection().x != 0.0f || pathing->GetDirection().y != 0.0f))
    return true;
  // With now 60 and last 59.5 the gap of 0.5 is under 1 - 0.062 = 0.938, so the answer is true. An
  // empty field reads as time 0.
  const F64 last = ReadNumber(owner->getDataField(lastField, nullptr));
  return now - last < 1.0 - (0.05 + 1e-4 * (std::fabs(now) + std::fabs(last)));
}
ConsoleFunction(IsAtDestination, bool, 2, 2, "(ai) - whether the character stands at its target")
{
  AIPathing *pathing = PathingOf(argv[1]);
  // Something without a path follower counts as arrived, so a script that waits for arrival does
  // not wait for an object that cannot walk.
  return !pathing || pathing->IsAtTarget();
}
ConsoleFunction(IsSameRegion, bool, 4, 4, "(object, x, y)")
{
  SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObject(argv[1]));
  AIPathingGrid *land = Land();
  if (!object || !land)
    return false;
  const Point3F p = object->getPosition();
  return land->IsSameRegion(Point2F(p.x, p.y), ArgPoint(argv[2], argv[3]));
}
ConsoleFunction(GetSameRegionPosition, const char *, 3, 4, "(object, size [, own position])")
{
  SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObject(argv[1]));
  AIPathingGrid *land = Land();
  if (!object || !land)
    return "";
  Point3F centre = object->getPosition();
  // For a building the search starts at its door and not at its middle, unless the third argument
  // asks for the object's own position. An object that is not in the building list keeps its own
  // position, and the height is the object's in both cases.
  if (!(argc > 3 && dAtob(argv[3])) && gServerBuildings) {
    std::vector<AIBuildingInfo> buildings;
    gServerBuildings(OST_NONE, buildings);
    for (const AIBuildingInfo &b : buildings)
      if (b.id == S32(object->getId()))
        centre = Point3F(b.door.x, b.door.y, centre.z);
  }
  Point3F out = centre;
  // The size is rounded up, so 2.2 searches with 3. When the search fails the starting point is
  // returned, whatever the search may have left in out; a script cannot tell this from a spot
  // found right there.
  if (!land->FindReachablePointOnSquare(centre, std::ceil(F32(dAtof(argv[2]))), out))
    out = centre;
  char *buffer = Con::getReturnBuffer(96);
  // "%g" keeps six digits, so 1234.567 comes back as 1234.57.
  dSprintf(buffer, 96, "%g %g %g", double(out.x), double(out.y), double(out.z));
  return buffer;
}

// ---- path orders ----

ConsoleFunction(SetPathToSpot, bool, 4, 4, "(ai, x, y) - plans a path to the point")
{
  CCmpAI *ai = AIOf(argv[1]);
  AIPathing *pathing = PathingOf(argv[1]);
  if (!pathing) {
    Con::errorf("SetPathToSpot: %s is no character", argv[1]);
    return false;
  }
  return FindPathTo("SetPathToSpot", ai, pathing, ArgPoint(argv[2], argv[3]), false);
}
// The point of the running action (a move order's target) as it came,
// without a trip through text.
ConsoleFunction(SetPathToActionSpot, bool, 2, 2, "(ai) - plans a path to the action's point")
{
  CCmpAI *ai = AIOf(argv[1]);
  AIPathing *pathing = PathingOf(argv[1]);
  AIParams *params = ai ? ai->GetActionParams() : nullptr;
  // The parameters belong to an AI, so unlike SetPathToSpot this order refuses plain scene
  // objects. It also refuses an action whose point has not been set.
  if (!pathing || !params || !params->isUsed) {
    Con::errorf("SetPathToActionSpot: %s has no action with a point", argv[1]);
    return false;
  }
  return FindPathTo("SetPathToActionSpot", ai, pathing, Point2F(params->x, params->y), false);
}
ConsoleFunction(SetPathToSpotAccurate, bool, 4, 4, "(ai, x, y)")
{
  CCmpAI *ai = AIOf(argv[1]);
  AIPathingGrid *land = Land();
  const Point2F goal = ArgPoint(argv[2], argv[3]);
  // The region is compared before planning, so a goal the owner cannot walk to is refused without
  // a search. The test of ai has to come first, as OwnerPoint would give (0, 0) for a null one.
  if (!ai || !ai->GetPathing() || !land || !land->IsSameRegion(OwnerPoint(ai), goal))
    return false;
  return FindPathTo("SetPathToSpotAccurate", ai, nullptr, goal, true);
}
ConsoleFunction(ForcePathToSpot, bool, 4, 4, "(ai, x, y)")
{
  CCmpAI *ai = AIOf(argv[1]);
  // No region test is made here, unlike in SetPathToSpotAccurate; the goal is passed to the
  // component as it came.
  return ai && Plan("ForcePathToSpot", [&] { return ai->MoveStraight(ArgPoint(argv[2], argv[3])); });
}
ConsoleFunction(SetPathForLastLocation, bool, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  if (ai && ai->GetPathing())
    Plan("SetPathForLastLocation", [&] {
      ai->GetPathing()->ReturnToLastLocation();
      return true;
    });
  return false;
}
ConsoleFunction(SetPathForMapEdge, S32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  if (!ai || !ai->GetPathing())
    return 0;
  const TerrainWorldRect r = getWorldRect();
  // The edge lines lie 2 units inside the world rectangle, so the goal stays on the map. Clamping
  // first puts an owner outside these lines onto them, and none of the four distances can be
  // negative.
  const F32 x0 = r.minX + 2, y0 = r.minY + 2, x1 = r.maxX - 2, y1 = r.maxY - 2;
  Point2F p = OwnerPoint(ai);
  p.x = std::clamp(p.x, x0, x1);
  p.y = std::clamp(p.y, y0, y1);
  const F32 dl = p.x - x0, dr = x1 - p.x, dd = p.y - y0, du = y1 - p.y;
  // Comparing floats for equality works here because nearest is a copy of one of the four
  // distances. With a world from 0 to 100 and the owner at (10, 50) they are 8, 88, 48 and 48, so
  // the goal is (2, 50). Ties go to the low x side first, then high x, then low y.
  const F32 nearest = std::min(std::min(dl, dr), std::min(dd, du));
  if (nearest == dl)
    p.x = x0;
  else if (nearest == dr)
    p.x = x1;
  else if (nearest == dd)
    p.y = y0;
  else
    p.y = y1;
  FindPathTo("SetPathForMapEdge", ai, nullptr, p, false);
  return 0;
}
ConsoleFunction(SetPathAwayFromObject, bool, 3, 3, "(ai, object)")
{
  CCmpAI *ai = AIOf(argv[1]);
  SceneObject *from = dynamic_cast<SceneObject *>(Sim::findObject(argv[2]));
  if (!ai || !ai->GetPathing() || !from)
    return false;
  const Point2F at = OwnerPoint(ai);
  Point2F d = at - Point2F(from->getPosition().x, from->getPosition().y);
  // Two objects on the same spot give no direction to flee in, and the division below would be by
  // zero.
  if (d.len() == 0.0f)
    return false;
  d = d * (1.0f / d.len());
  // With the owner at (10, 0) and the object at (7, 0) the goals are (17, 0) and then (20, 0). The
  // longer one is tried only when no path to the shorter one exists; once a path exists, the
  // result of its planning is final.
  for (F32 distance : {7.0f, 10.0f}) {
    const Point2F goal = at + d * distance;
    if (Plan("SetPathAwayFromObject", [&] { return ai->PathExists(goal); }))
      return FindPathTo("SetPathAwayFromObject", ai, nullptr, goal, false);
  }
  return false;
}
namespace {
// Where the owner stands to reach the target: the target's spot when it has
// no sight range, the owner's own spot when already in it, else the nearest
// cell of the circle of that radius round the target in the owner's region.
enum class Approach { None, Target, Own, Circle };
Approach ApproachPoint(CCmpAI *ai, SceneObject *target, Point2F &out)
{
  KVGameObj *gameTarget = dynamic_cast<KVGameObj *>(target);
  // Only game objects have a sight range. Any other scene object counts as 0 and is approached
  // directly.
  const F32 sight = gameTarget ? gameTarget->GetSightRange() : 0.0f;
  const Point3F tp = target->getPosition();
  if (sight < 1.0f) {
    out.set(tp.x, tp.y);
    return Approach::Target;
  }
  const Point2F at = OwnerPoint(ai);
  const Point2I own = worldToDetailCell(at.x, at.y), centre = worldToDetailCell(tp.x, tp.y);
  const S32 r = S32(sight);
  const S32 dx0 = own.x - centre.x, dy0 = own.y - centre.y;
  // The range is used as a number of cells from here on. A range of 5.5 gives the limit 30, so an
  // owner 5 and 2 cells away (25 + 4 = 29) is already close enough, while the circle below uses
  // the radius cut to 5.
  if (S32(sight * sight) >= dx0 * dx0 + dy0 * dy0) {
    out = at;
    return Approach::Own;
  }
  AIPathingGrid *land = Land();
  if (!land)
    return Approach::None;
  // The four points on the axes are set by hand, because the loop below moves x on before it
  // stores its first point.
  std::vector<Point2I> ring = {{centre.x + r, centre.y}, {centre.x - r, centre.y},
                               {centre.x, centre.y + r}, {centre.x, centre.y - r}};
  // The midpoint circle method: one eighth of the circle is stepped with whole numbers and
  // mirrored into the other seven. With r = 3 it stores (1, 3) and then (2, 2) and stops, as x has
  // reached y. The mirrored copies of (2, 2) repeat cells, which does no harm to a search for the
  // nearest.
  for (S32 x = 0, y = r, d = 1 - r; x < y;) {
    x++;
    if (d < 0) {
      d += 2 * x + 1;
    } else {
      y--;
      d += 2 * (x - y) + 1;
    }
    for (const Point2I o : {Point2I(x, y), Point2I(-x, y), Point2I(x, -y), Point2I(-x, -y), Point2I(y, x),
                            Point2I(-y, x), Point2I(y, -x), Point2I(-y, -x)})
      ring.push_back(Point2I(centre.x + o.x, centre.y + o.y));
  }
  bool found = false;
  S32 best = 0;
  for (const Point2I &c : ring) {
    const Point3F w = detailCellToWorld(c.x, c.y);
    const S32 dx = c.x - own.x, dy = c.y - own.y, d = dx * dx + dy * dy;
    // The cheap distance test comes first, so the region is looked up only for cells that could
    // still win. Of equally near cells the first one in the ring is kept.
    if ((found && d >= best) || !land->IsSameRegion(at, Point2F(w.x, w.y)))
      continue;
    found = true;
    best = d;
    out.set(w.x, w.y);
  }
  return found ? Approach::Circle : Approach::None;
}
} // namespace
ConsoleFunction(SetPathForNearObject, bool, 3, 3, "(ai, target)")
{
  CCmpAI *ai = AIOf(argv[1]);
  SceneObject *target = dynamic_cast<SceneObject *>(Sim::findObject(argv[2]));
  AIParams *params = ai ? ai->GetActionParams() : nullptr;
  // The parameters are null when ai is, so this one test also covers the use of ai behind it.
  if (!params || !target || !ai->GetPathing())
    return false;
  // A target the action already has is kept. The field is filled before the approach is worked
  // out, so it stays set even when no spot is found.
  if (!params->target)
    params->target = S32(target->getId());
  Point2F goal;
  const Approach approach = ApproachPoint(ai, target, goal);
  if (approach == Approach::None)
    return false;
  // The chosen spot becomes the action's point, which GetParameterX, GetParameterY and
  // SetPathToActionSpot then read.
  params->isUsed = 1;
  params->x = goal.x;
  params->y = goal.y;
  // An owner already within range needs no path, so nothing is planned and the answer is still
  // true.
  return approach == Approach::Own || FindPathTo("SetPathForNearObject", ai, nullptr, goal, false);
}
namespace {
bool RandomLocation(CCmpAI *ai, F32 x0, F32 y0, F32 x1, F32 y1)
{
  AIPathing *pathing = ai ? ai->GetPathing() : nullptr;
  if (!pathing)
    return false;
  return Plan("SetPathForRandomLocation", [&] {
    Point2F p(x0 + (x1 - x0) * gGlobalRandom.randF(), y0 + (y1 - y0) * gGlobalRandom.randF());
    if (pathing->PathConnected(p))
      return pathing->FindPathNow(p);
    static const Point2F kTurns[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    S32 direction = S32(gGlobalRandom.randI() % 4);
    // The spiral below runs until a leg is as long as the longer side of the rectangle. For a
    // rectangle of 1 unit or less only the random point itself is tried.
    const F32 limit = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
    const F32 lx = std::min(x0, x1), hx = std::max(x0, x1), ly = std::min(y0, y1), hy = std::max(y0, y1);
    // A square spiral in steps of one unit, with legs of 1, 1, 2, 2, 3, 3 and so on and a quarter
    // turn after each. Starting in direction 0 the offsets are (1, 0), (1, 1), (0, 1), (-1, 1),
    // (-1, 0), (-1, -1).
    for (S32 run = 1; F32(run) < limit; run++)
      for (S32 twice = 0; twice < 2; twice++, direction = (direction + 1) % 4)
        for (S32 step = 0; step < run; step++) {
          p = p + kTurns[direction];
          // Points outside the rectangle are stepped over and not planned to, since the spiral may
          // come back in. The sorted bounds let the caller give the corners in any order.
          if (p.x >= lx && p.x <= hx && p.y >= ly && p.y <= hy && pathing->PathConnected(p))
            return pathing->FindPathNow(p);
        }
    return false;
  });
}
} // namespace
namespace {
// The building's footprint rectangle grown by the margin, through the
// script function so that scripts may replace it.
bool BuildingRectangle(const char *ai, KVGameObj *building, F32 margin)
{
  const Point3F p = building->getPosition();
  const bf2terr::footPrint &f = building->GetFootprint();
  // The far side is one less, so that it names the last cell. At position 50 with width 4, centre
  // 2 and margin 1 the range is 47 to 52: cells 48 to 51 of the building and one on each side.
  const F32 x0 = p.x - f.center.x - margin, y0 = p.y - f.center.y - margin;
  const F32 x1 = p.x + F32(f.width) - f.center.x + margin - 1, y1 = p.y + F32(f.height) - f.center.y + margin - 1;
  char a[4][32];
  dSprintf(a[0], 32, "%g", double(x0));
  dSprintf(a[1], 32, "%g", double(y0));
  dSprintf(a[2], 32, "%g", double(x1));
  dSprintf(a[3], 32, "%g", double(y1));
  // The count of 6 is the function name and its five arguments, and has to change with them.
  return dAtob(Con::executeFunctionV(6, "SetPathForRandomLocation", ai, a[0], a[1], a[2], a[3]));
}
} // namespace
ConsoleFunction(SetPathForBuilding, bool, 4, 4, "(ai, building, margin)")
{
  CCmpAI *ai = AIOf(argv[1]);
  KVGameObj *building = dynamic_cast<KVGameObj *>(Sim::findObject(argv[2]));
  if (!ai || !ai->GetPathing() || !building)
    return false;
  if (AIParams *params = ai->GetActionParams(); params && !params->target)
    params->target = S32(building->getId());
  return BuildingRectangle(argv[1], building, F32(dAtof(argv[3])));
}
ConsoleFunction(SetPathForNearbySpot, void, 3, 4, "(ai, any cell [, random start])")
{
  CCmpAI *ai = AIOf(argv[1]);
  KVGameObj *owner = ai ? ObjectMan::LookupKVGameObj(ai->GetOwnerId()) : nullptr;
  AIPathingGrid *land = Land();
  if (!owner || !ai->GetPathing() || !land)
    return;
  const F32 r = owner->GetSightRange();
  if (r < 1.0f)
    return;
  const bool anyCell = dAtob(argv[2]), randomStart = argc > 3 && dAtob(argv[3]);
  const Point2F p = OwnerPoint(ai);
  // The square round the owner is taken in cells, and the high ends are left out by the loops
  // below.
  const Point2I low = worldToDetailCell(p.x - r, p.y - r), high = worldToDetailCell(p.x + r, p.y + r);
  if (high.x <= low.x || high.y <= low.y)
    return;
  S32 startColumn = low.x, startRow = low.y;
  // A random start does not wrap round: the scan runs from there to the end of the square, and
  // cells before it are not tried. Only the first row begins at startColumn; later rows begin at
  // the low edge again.
  if (randomStart) {
    startColumn = mRandomInt(low.x, high.x - 1);
    startRow = mRandomInt(low.y, high.y - 1);
  }
  detGrid *tiles = getDetailGrid();
  for (S32 row = startRow; row < high.y; row++)
    for (S32 column = row == startRow ? startColumn : low.x; column < high.x; column++) {
      const Point3F w = detailCellToWorld(column, row);
      if (!land->IsSameRegion(p, Point2F(w.x, w.y)))
        continue;
      // Unless any cell will do, cells marked walkOnly are passed over. The contains test has to
      // come before getTile, as the square can reach past the edge of the map.
      if (!anyCell && tiles && tiles->contains(column, row) && tiles->getTile(column, row)->walkOnly)
        continue;
      // The first fitting cell in scan order is taken, not the nearest one, and the scan ends
      // there even when planning to it fails.
      FindPathTo("SetPathForNearbySpot", ai, nullptr, Point2F(w.x, w.y), false);
      return;
    }
}
ConsoleFunction(SetPathForRandomLocation, bool, 6, 6, "(ai, x0, y0, x1, y1)")
{
  return RandomLocation(AIOf(argv[1]), F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])),
                        F32(dAtof(argv[5])));
}
ConsoleFunction(SetPathForTeamBuilding, bool, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  KVGameObj *owner = ai ? ObjectMan::LookupKVGameObj(ai->GetOwnerId()) : nullptr;
  if (!owner || owner->GetTeam() == OST_NONE || !gServerBuildings)
    return false;
  std::vector<AIBuildingInfo> buildings;
  gServerBuildings(owner->GetTeam(), buildings);
  // An empty list has to leave here, since the random choice below takes the remainder by its
  // size.
  if (buildings.empty())
    return false;
  const AIBuildingInfo &b = buildings[size_t(std::rand()) % buildings.size()];
  if (AIParams *params = ai->GetActionParams(); params && !params->target)
    params->target = b.id;
  return FindPathTo("SetPathForTeamBuilding", ai, nullptr, b.door, false);
}
ConsoleFunction(SetPathForNearestTeamBuilding, bool, 4, 6, "(ai, names, side [, set target [, margin]])")
{
  CCmpAI *ai = AIOf(argv[1]);
  if (!ai || !ai->GetPathing() || !gServerBuildings)
    return false;
  // Whole data block names only: "farm" does not match "farmhouse".
  const std::vector<std::string> names = Words(argv[2]);
  std::vector<AIBuildingInfo> buildings;
  gServerBuildings(dAtoi(argv[3]), buildings);
  const Point2F at = OwnerPoint(ai);
  const AIBuildingInfo *best = nullptr;
  F32 bestDistance = 0.0f;
  for (const AIBuildingInfo &b : buildings) {
    if (b.state != 2 || !ListsName(names, b.dataBlockName) || !ai->IsPathConnected(b.door))
      continue;
    const Point2F delta = b.door - at;
    // The squared straight distance from owner to door serves to compare; the length of the walk
    // is not measured. A near door behind a long detour can therefore win over a farther one.
    const F32 d = delta.x * delta.x + delta.y * delta.y;
    if (!best || d < bestDistance) {
      best = &b;
      bestDistance = d;
    }
  }
  if (!best)
    return false;
  AIParams *params = ai->GetActionParams();
  // Without the fourth argument only an empty target is filled. With it the script decides: true
  // replaces a target that is already there, false leaves the field alone.
  const bool setTarget = argc < 5 ? params && !params->target : dAtob(argv[4]);
  if (params && setTarget)
    params->target = best->id;
  // Without a margin the goal is the door itself, planned accurately. With one it is a random spot
  // on or round the building, through BuildingRectangle.
  if (argc < 6) {
    AIPathingGrid *land = Land();
    if (!land || !land->IsSameRegion(at, best->door))
      return false;
    return FindPathTo("SetPathForNearestTeamBuilding", ai, nullptr, best->door, true);
  }
  KVGameObj *building = ObjectMan::LookupKVGameObj(U32(best->id));
  return building && BuildingRectangle(argv[1], building, F32(dAtof(argv[5])));
}
ConsoleFunction(StopMoving, void, 2, 2, "(ai)")
{
  if (AIPathing *p = PathingOf(argv[1]))
    p->Stop(true);
}
ConsoleFunction(ContinueMoving, void, 2, 2, "(ai)")
{
  if (AIPathing *p = PathingOf(argv[1]))
    p->UpdateDirection();
}
ConsoleFunction(SetSpeedScalar, void, 3, 3, "(ai, scalar)")
{
  CCmpAI *ai = AIOf(argv[1]);
  if (ai && ai->GetPathing())
    ai->GetPathing()->SetSpeedScalar(F32(dAtof(argv[2])));
}
ConsoleFunction(FaceObject, void, 3, 3, "(ai, object)")
{
  if (CCmpAI *ai = AIOf(argv[1]))
    ai->FaceObject(dynamic_cast<SceneObject *>(Sim::findObject(argv[2])));
}
ConsoleFunction(CreateFlock, void, 2, 2, "(list)")
{
  KVGameObjList *list = dynamic_cast<KVGameObjList *>(Sim::findObject(argv[1]));
  AIMan *manager = AIMan::Find();
  // Checking for an empty list before the flock is made keeps a flock without members from being
  // left in the manager.
  if (!list || !manager || list->GetSize() == 0)
    return;
  AI_Flock *flock = manager->CreateFlock();
  if (!flock)
    return;
  // The flock id goes into the path follower of each member that has one, and the member is added
  // either way. The flock pointer must not be kept beyond this loop, as a later creation may move
  // the flock.
  for (U32 i = 0; i < list->GetSize(); i++) {
    U32 id = 0;
    if (!list->GetId(i, id))
      continue;
    if (AIPathingAgent *agent = FindPathingAgent(id))
      if (AIPathing *p = agent->GetPathing())
        p->SetFlockId(flock->GetId());
    flock->AddMember(id);
  }
}
ConsoleFunction(SimAI_MoveOrder, S32, 3, 3, "(x, y)")
{
  if (AIMan *manager = AIMan::Find())
    try {
      manager->SimAI_MoveOrder(F32(dAtof(argv[1])), F32(dAtof(argv[2])));
    } catch (Exception *e) {
      Con::errorf("SimAI_MoveOrder: %s", e->GetInnermostMessage().CStr());
      delete e;
    }
  return -1;
}

// ---- threats and stimuli ----

ConsoleFunction(ThreatExists, bool, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  return ai && strcasecmp(ai->GetReactionStimulusKind(), "threat") == 0;
}
ConsoleFunction(GetStimulus, S32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  const S32 source = ai ? ai->GetReactionStimulusSource() : 0;
  // The source may be gone by the time a node asks, so an id that no longer names a game object is
  // answered with 0.
  return source && ObjectMan::LookupKVGameObj(U32(source)) ? source : 0;
}
ConsoleFunction(CreateStimulus, void, 7, 7, "(kind, value, x, y, ignored, source)")
{
  AIStimulusList *list = AIStimulusList::Find();
  if (!list)
    return;
  const S32 source = dAtoi(argv[6]);
  // The fifth argument is not read. A source of 0 means the stimulus comes from no object, and the
  // last flag is set for it.
  list->AddStimulus(AIStimulus(source, argv[1], F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])),
                               source == 0));
}
ConsoleFunction(GetNumStimuli, S32, 1, 1, "()")
{
  AIStimulusList *list = AIStimulusList::Find();
  return list ? list->GetCount() : 0;
}
ConsoleFunction(TargetHasArrived, bool, 3, 3, "(ai, target)")
{
  SceneObject *owner = OwnerOf(AIOf(argv[1]));
  SceneObject *target = dynamic_cast<SceneObject *>(Sim::findObject(argv[2]));
  if (!owner || !target)
    return false;
  const Point2I a = worldToDetailCell(owner->getPosition().x, owner->getPosition().y);
  const Point2I b = worldToDetailCell(target->getPosition().x, target->getPosition().y);
  // Arrival is judged in cells and not by distance: a block of five by five round the target's
  // cell. From (10, 10) a target at (12, 8) counts as reached, one at (13, 10) does not.
  return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
}
ConsoleFunction(kvgCalculateDamage, void, 1, 1, "()") {}
ConsoleFunction(ThreatIsVisible, bool, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  std::vector<KVGameObj *> threats;
  // The threats are searched for anew on each call, whereas ThreatExists reads only the stimulus
  // the AI is reacting to. The two can differ.
  if (ai)
    ai->FindThreats(threats);
  return !threats.empty();
}
ConsoleFunction(VocalizeThreat, void, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  KVGameObj *owner = ai ? ObjectMan::LookupKVGameObj(ai->GetOwnerId()) : nullptr;
  std::vector<KVGameObj *> threats;
  if (owner)
    ai->FindThreats(threats);
  // Without an owner the list stays empty, so past this return owner is valid and the remainder
  // below has a divisor above zero.
  if (threats.empty())
    return;
  KVGameObj *threat = threats[size_t(std::rand()) % threats.size()];
  // When the link has not been filled in, each threat gets the call for those that are no animals.
  const bool animal = GetAICommandLinks().isAnimal && GetAICommandLinks().isAnimal(threat->getId());
  owner->PlayVocal(animal ? "SAA" : "SBA");
}
ConsoleFunction(Monitor_Threats_Update, void, 2, 2, "(ai)")
{
  if (CCmpAI *ai = AIOf(argv[1]))
    ai->SetReturnValue(ai->NodeMonitorThreats());
}
ConsoleFunction(IsAttackable, bool, 2, 3, "(object [, value])")
{
  SimObject *object = Sim::findObject(argv[1]);
  ObjectMan *objects = ObjectMan::Find();
  if (!object || !objects)
    return false;
  const U32 id = object->getId();
  if (objects->HasCharacterCmp(id)) {
    ICmpCombat *combat = dynamic_cast<ICmpCombat *>(objects->GetInterface(id, IID_COMBAT));
    if (!combat)
      return false;
    // The new value is set before the answer is read, so the call returns the state after the
    // change. For buildings, below, the value has no effect and the answer is their vulnerable
    // flag.
    if (argc > 2)
      combat->SetAttackable(dAtob(argv[2]));
    return combat->IsAttackable();
  }
  std::vector<AIBuildingInfo> buildings;
  if (gServerBuildings)
    gServerBuildings(OST_NONE, buildings);
  for (const AIBuildingInfo &b : buildings)
    if (b.id == S32(id))
      return b.vulnerable;
  return false;
}
ConsoleFunction(TargetIsVisible, bool, 3, 3, "(ai, target)")
{
  CCmpAI *ai = AIOf(argv[1]);
  KVGameObj *owner = ai ? ObjectMan::LookupKVGameObj(ai->GetOwnerId()) : nullptr;
  SceneObject *target = dynamic_cast<SceneObject *>(Sim::findObject(argv[2]));
  if (!owner || !target || owner->GetSightRange() == 0.0f)
    return false;
  const F32 r = owner->GetSightRange();
  // The squared distance includes the height, and nothing between the two is looked at: visible
  // means within the sight range. With range 20, an offset of 12 and 16 on level ground gives 144
  // + 256 = 400 and still counts.
  return (target->getPosition() - owner->getPosition()).lenSquared() <= r * r;
}
ConsoleFunction(IsWithinAttackRange, bool, 3, 3, "(ai, target)")
{
  CCmpAI *ai = AIOf(argv[1]);
  SceneObject *target = dynamic_cast<SceneObject *>(Sim::findObject(argv[2]));
  ObjectMan *objects = ObjectMan::Find();
  ICmpCombat *combat =
      ai && objects ? dynamic_cast<ICmpCombat *>(objects->GetInterface(ai->GetOwnerId(), IID_COMBAT)) : nullptr;
  // The combat component is looked up only for a valid ai, so a component found here means ai may
  // be used.
  if (!combat || !target || !ai->GetPathing())
    return false;
  // Measured on the ground plane from the path follower's position, so a difference in height does
  // not count, unlike in TargetIsVisible.
  const Point2F d = Point2F(target->getPosition().x, target->getPosition().y) - ai->GetPathing()->GetPosition();
  const F32 range = combat->GetAttribute(CA_WeaponRange);
  return d.x * d.x + d.y * d.y <= range * range;
}
ConsoleFunction(StartAttackLoop, void, 3, 3, "(attacker, defender)")
{
  KVMsgRouter *router = KVMsgRouter::Find();
  if (!router)
    return;
  CombatStartMsg *msg = new CombatStartMsg;
  msg->SetAttacker(U32(dAtoi(argv[1])));
  msg->SetDefender(U32(dAtoi(argv[2])));
  // The reference held here keeps the message alive across the send, even if the router takes and
  // drops its own; decRef then gives it up. The router is checked before the message is made, so
  // none is left over without one.
  msg->incRef();
  router->SendMsg(msg, MRT_LOCAL);
  msg->decRef();
}
ConsoleFunction(EndAttackLoop, void, 3, 3, "(attacker, flag)")
{
  CombatEndMsg *msg = new CombatEndMsg;
  msg->SetObjectId(U32(dAtoi(argv[1])));
  msg->SetFlag(dAtob(argv[2]));
  msg->incRef();
  // This message goes straight to the combat manager and not through the router, so it has been
  // handled when the function returns. Without a manager the decRef below still releases it.
  if (CombatMan *combat = CombatMan::Find())
    combat->HandleMsg(msg);
  msg->decRef();
}
ConsoleFunction(IsUnderAttack, bool, 2, 2, "(object)")
{
  CombatMan *combat = CombatMan::Find();
  SimObject *object = Sim::findObject(argv[1]);
  return combat && object && combat->IsUnderAttack(object->getId());
}
ConsoleFunction(IsAttacking, bool, 3, 3, "(attacker, defender)")
{
  CombatMan *combat = CombatMan::Find();
  SimObject *attacker = Sim::findObject(argv[1]), *defender = Sim::findObject(argv[2]);
  return combat && attacker && defender && combat->IsAttacking(attacker->getId(), defender->getId());
}
ConsoleFunction(IsAlive, bool, 2, 2, "(object)")
{
  KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObject(argv[1]));
  // An object that is gone, or that is no game object, counts as not alive.
  return object && object->GetHealth() > 0.0f;
}

// ---- character and buildings ----

namespace {
bool CharacterOf(const char *name, AICharacterInfo &info)
{
  CCmpAI *ai = AIOf(name);
  // The info is filled only when this gives true; callers must not read it otherwise.
  return ai && gCharacterInfo && gCharacterInfo(ai->GetOwnerId(), info);
}
} // namespace
ConsoleFunction(GetWorkplace, S32, 2, 2, "(ai)")
{
  AICharacterInfo info;
  return CharacterOf(argv[1], info) ? info.work : 0;
}
ConsoleFunction(GetHome, S32, 2, 2, "(ai)")
{
  AICharacterInfo info;
  return CharacterOf(argv[1], info) ? info.home : 0;
}
ConsoleFunction(NeedsAreMet, bool, 2, 2, "(ai)")
{
  AICharacterInfo info;
  // What is no character counts as having its needs met, in line with IsHungry, IsHomeless and
  // IsJobless, which give false for it.
  return !CharacterOf(argv[1], info) || (info.work && info.home);
}
ConsoleFunction(IsHungry, bool, 2, 2, "(ai)")
{
  AICharacterInfo info;
  return CharacterOf(argv[1], info) && info.hunger > 0.0f;
}
ConsoleFunction(IsHomeless, bool, 2, 2, "(ai)")
{
  AICharacterInfo info;
  return CharacterOf(argv[1], info) && !info.home;
}
ConsoleFunction(IsJobless, bool, 2, 2, "(ai)")
{
  AICharacterInfo info;
  return CharacterOf(argv[1], info) && !info.work;
}
namespace {
// The result points into the caller's vector, so that vector has to live on and stay unchanged for
// as long as the pointer is used.
const AIBuildingInfo *BuildingOf(S32 id, std::vector<AIBuildingInfo> &buildings)
{
  if (!gServerBuildings)
    return nullptr;
  gServerBuildings(OST_NONE, buildings);
  for (const AIBuildingInfo &b : buildings)
    if (b.id == id)
      return &b;
  return nullptr;
}
} // namespace
ConsoleFunction(GetBuildingDoorX, F32, 2, 2, "(object)")
{
  std::vector<AIBuildingInfo> buildings;
  // The argument is read as a number, so this takes an id and not an object name. An unknown
  // building gives 0, which can also be a real coordinate.
  const AIBuildingInfo *b = BuildingOf(dAtoi(argv[1]), buildings);
  return b ? b->door.x : 0.0f;
}
ConsoleFunction(GetBuildingDoorY, F32, 2, 2, "(object)")
{
  std::vector<AIBuildingInfo> buildings;
  const AIBuildingInfo *b = BuildingOf(dAtoi(argv[1]), buildings);
  return b ? b->door.y : 0.0f;
}
ConsoleFunction(TeamBuildingExists, bool, 3, 3, "(ai, data block name)")
{
  CCmpAI *ai = AIOf(argv[1]);
  KVGameObj *owner = ai ? ObjectMan::LookupKVGameObj(ai->GetOwnerId()) : nullptr;
  if (!owner || !gServerBuildings)
    return false;
  std::vector<AIBuildingInfo> buildings;
  gServerBuildings(owner->GetTeam(), buildings);
  for (const AIBuildingInfo &b : buildings)
    if (b.state == 2 && strcasecmp(b.dataBlockName.CStr(), argv[2]) == 0)
      return true;
  return false;
}

ConsoleFunction(GetTeamBuildingWithinSight, S32, 2, 2, "(ai)")
{
  CCmpAI *ai = AIOf(argv[1]);
  KVGameObj *owner = ai ? ObjectMan::LookupKVGameObj(ai->GetOwnerId()) : nullptr;
  if (!owner || !gServerBuildings)
    return 0;
  std::vector<AIBuildingInfo> buildings;
  gServerBuildings(owner->GetTeam(), buildings);
  const F32 r = owner->GetSightRange();
  std::vector<S32> seen;
  // The distance runs to the building's position, not to its door. Listed buildings that no longer
  // exist as game objects are left out, and one of the rest is drawn at random.
  for (const AIBuildingInfo &b : buildings)
    if (KVGameObj *building = ObjectMan::LookupKVGameObj(U32(b.id)))
      if ((building->getPosition() - owner->getPosition()).lenSquared() <= r * r)
        seen.push_back(b.id);
  return seen.empty() ? 0 : seen[size_t(std::rand()) % seen.size()];
}
ConsoleFunction(AICheckHomeForFire, void, 2, 2, "(ai)")
{
  if (CCmpAI *ai = AIOf(argv[1]))
    ai->CheckBuildingFire(CCmpAI::kHomeBuilding);
}
ConsoleFunction(AICheckWorkForFire, void, 2, 2, "(ai)")
{
  if (CCmpAI *ai = AIOf(argv[1]))
    ai->CheckBuildingFire(CCmpAI::kWorkBuilding);
}
ConsoleFunction(GetPathDistanceToObject, F32, 3, 3, "(object, target)")
{
  CCmpAI *ai = AIOf(argv[1]);
  SceneObject *target = dynamic_cast<SceneObject *>(Sim::findObject(argv[2]));
  AIPathing *pathing = ai ? ai->GetPathing() : nullptr;
  if (!pathing || !target)
    return -1.0f;
  Point2F approach;
  // The length is measured to the spot SetPathForNearObject would send the owner to, and not to
  // the target itself.
  if (ApproachPoint(ai, target, approach) == Approach::None)
    return -1.0f;
  F32 length = -1.0f;
  Plan("GetPathDistanceToObject", [&] {
    // If the grid throws, this assignment does not happen and the answer stays -1.
    length = pathing->PathLength(approach, false);
    return true;
  });
  return length;
}

// ---- ghosts (client and server in one process) ----

ConsoleFunction(kvgGetGhostIndex, S32, 2, 2, "(object)")
{
  // The index is taken on the server's side of the local connection; kvgResolveGhost turns it into
  // the id of the client's copy of the object. Used one after the other they lead from a server
  // object to its ghost.
  NetConnection *connection = NetConnection::getLocalClientConnection();
  NetObject *object = dynamic_cast<NetObject *>(Sim::findObject(argv[1]));
  return connection && object ? connection->getGhostIndex(object) : -1;
}
ConsoleFunction(kvgResolveGhost, S32, 2, 2, "(ghost index)")
{
  const S32 index = dAtoi(argv[1]);
  NetConnection *connection = NetConnection::getConnectionToServer();
  // Negative indices are refused before the lookup, so the -1 of kvgGetGhostIndex can be passed
  // straight on and gives 0.
  NetObject *object = connection && index >= 0 ? connection->resolveGhost(index) : nullptr;
  return object ? S32(object->getId()) : 0;
}
