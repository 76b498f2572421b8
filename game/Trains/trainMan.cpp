/*
 * Joins the map's track pieces into trails, keeps the stops and watch points along them, and
 * makes, runs, saves and removes the trains. Hooks gather pieces and stations while a map is made;
 * InitMapSystems then joins them and gives each trail one stop list and one watch list at the same
 * index. Trains live in a main list and a trail list, which Update walks. Script calls on the way
 * may change those lists, so a removed train waits in a queue until the last TrainCallbackGuard is
 * gone. Loading needs the trails already built in their saved order.
 */
#include "game/Trains/trainMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "game/Economy/resourceTypes.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/XMLSettings.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "src/kvg/FileStream.h"
#include "terrain/placement.h"

namespace KVG {

const char *const kTrainSettingsNode = "TrainSettings";
// Indexed by the station places of TrainMan, so the order here must follow that enum. The texts
// are also the element names looked up under "stations" in the settings.
const char *const kStationRecordNames[TrainMan::StationCount] = {"station", "yard", "split", "merge", "blocker"};

namespace {

constexpr F32 kTwoPi = 6.2831855f;
constexpr F32 kPi = 3.14159265f;
constexpr F32 kStopTolerance = 0.0001f;
// Piece ends closer than this meet: a turned piece's hot spots carry
// rounding from its rotation.
constexpr F32 kJoinTolerance = 0.01f;

// The tolerance holds for each axis by itself: points 0.009 apart in both x and y still meet,
// points 0.011 apart in x alone do not.
bool SamePoint(F32 ax, F32 ay, F32 bx, F32 by)
{
  return std::fabs(ax - bx) <= kJoinTolerance && std::fabs(ay - by) <= kJoinTolerance;
}
// Longest list a saved section may claim; more is a bad record.
constexpr S32 kMaxSavedCount = 1 << 16;

// Turns empty text into null, so the rest of the code can test a name for null and need not look
// for an empty string as well.
StringTableEntry Intern(const char *text) { return text && text[0] ? StringTable->insert(text, false) : nullptr; }

bool NameIs(SimObject *object, StringTableEntry name)
{
  return object && name && object->getName() && dStricmp(object->getName(), name) == 0;
}

// A null name equals nothing, not even another null. Callers for which two missing skins do match
// have to test that case themselves.
bool SameNames(StringTableEntry a, StringTableEntry b) { return a && b && dStricmp(a, b) == 0; }

std::string Trimmed(const KVString &text)
{
  std::string s = text.CStr();
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return std::string();
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> Words(const std::string &text)
{
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
      i++;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])))
      j++;
    if (j > i)
      words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// A whole-text number; false for anything else.
bool ParseFloat(const std::string &text, F32 &out)
{
  // Needed because strtod on an empty text leaves end at the closing zero, which the test below
  // would take for a fully read number.
  if (text.empty())
    return false;
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Any character left over, as in "10m", makes the text bad. The finite test is there because
  // strtod also accepts "inf" and "nan". On failure out keeps its old value, so a default in the
  // caller survives.
  if (*end || !std::isfinite(value))
    return false;
  out = F32(value);
  return true;
}

bool ParseInt(const std::string &text, S32 &out)
{
  if (text.empty())
    return false;
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end)
    return false;
  out = S32(value);
  return true;
}

const XMLElement *Child(const XMLElement *element, const char *name)
{
  return element ? element->FindChild(KVString(name)) : nullptr;
}

std::vector<const XMLElement *> Children(const XMLElement *element)
{
  std::vector<const XMLElement *> out;
  if (!element)
    return out;
  for (XMLElement::ChildIterator it(element); it.HasMore();)
    out.push_back(it.Next());
  return out;
}

// Stores the 32 bits of the float as an integer, so the value comes back without rounding. The
// bytes are copied because reading a float through an integer pointer is not allowed by the
// language.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

// A null name is written as an empty text, and ReadName turns an empty text back into null, so a
// missing name or skin survives saving.
void WriteName(FileStream &stream, StringTableEntry name) { stream.WriteString(KVString(name ? name : "")); }

StringTableEntry ReadName(FileStream &stream) { return Intern(stream.ReadString().CStr()); }

F32 AxisOf(S32 direction, F32 x, F32 y) { return direction < 2 ? x : y; }
// Multiplying an axis difference by this makes positive mean ahead in every direction. For
// direction 1, from x 10 to x 6 is -4, and times -1 that is 4 ahead.
F32 AheadSign(S32 direction) { return (direction == 0 || direction == 2) ? 1.0f : -1.0f; }

// The save and object hooks take plain function pointers, so these four functions pass the call on
// to the singleton.
bool SaveTrains(FileStream &stream) { return TrainMan::GetSingleton()->SaveToFile(stream); }
bool LoadTrains(FileStream &stream, bool) { return TrainMan::GetSingleton()->LoadFromFile(stream); }
void PieceAdded(KVGameObj *object) { TrainMan::GetSingleton()->AddTrackPiece(object); }
void StationAdded(KVGameObj *object) { TrainMan::GetSingleton()->OnStationAdded(object); }

// Deletion of train cars is left undone at exit: the sim is gone by then.
bool gQuietTeardown = false;

} // namespace

// ---- callback guard -------------------------------------------------------------------

TrainCallbackGuard::TrainCallbackGuard() { TrainMan::GetSingleton()->mBusy++; }

// Guards may nest. Only the one that brings the count to zero deletes the waiting trains, so a raw
// Train pointer held under an outer guard stays valid until that guard ends.
TrainCallbackGuard::~TrainCallbackGuard()
{
  TrainMan *manager = TrainMan::GetSingleton();
  if (--manager->mBusy == 0)
    manager->FlushDisposed();
}

// ---- life -----------------------------------------------------------------------------

TrainMan::TrainMan()
{
  // The round of station trains starts with one enabled entry that has neither name nor skin until
  // ReadSettings fills in the defaults.
  mDefaultStationTrain.enabled = true;
  mStationTrains.push_back(mDefaultStationTrain);
  for (S32 i = 0; i < StationCount; i++)
    mStations[i].name = nullptr;
  SaveSectionHandler handler;
  handler.save = SaveTrains;
  handler.load = LoadTrains;
  SetSaveSectionHandler(kSectionTrains, handler);
  gGameObjHooks.trackPieceAdded = PieceAdded;
  gGameObjHooks.trackStationAdded = StationAdded;
}

TrainMan::~TrainMan()
{
  // At exit the sim and the console may be gone: forget the cars quietly.
  for (TrainList *list : {&mMainTrains, &mTrailTrains})
    for (auto &entry : *list)
      entry.second->ForgetCars();
  gQuietTeardown = true;
  mMainTrains.clear();
  mTrailTrains.clear();
  mDisposed.clear();
  gQuietTeardown = false;
  SetSaveSectionHandler(kSectionTrains, SaveSectionHandler());
  // The hook is cleared only while it still holds this file's function, so a handler installed by
  // someone else is left in place.
  if (gGameObjHooks.trackPieceAdded == PieceAdded)
    gGameObjHooks.trackPieceAdded = nullptr;
  if (gGameObjHooks.trackStationAdded == StationAdded)
    gGameObjHooks.trackStationAdded = nullptr;
}

bool TrainMan::IsQuietTeardown() { return gQuietTeardown; }

// Takes ownership of a train already removed from its list. With no guard alive it is deleted at
// once; otherwise it waits in mDisposed, because a caller further up may still be using it.
void TrainMan::DisposeTrain(std::unique_ptr<Train> train)
{
  if (!train)
    return;
  mDisposed.push_back(std::move(train));
  if (mBusy == 0)
    FlushDisposed();
}

void TrainMan::FlushDisposed()
{
  // Each train leaves the queue before it is deleted, since its destructor calls scripts that may
  // queue more trains. Those are picked up by this same loop.
  while (!mDisposed.empty()) {
    std::unique_ptr<Train> train = std::move(mDisposed.back());
    mDisposed.pop_back();
    // Keeps the count above zero during the destructor. Without it, a guard taken and released
    // inside a script call would start a second flush within this one.
    mBusy++;
    train.reset();
    mBusy--;
  }
}

// Tells whether a train is waiting for deletion: its object still exists, but it is in neither
// list any more.
bool TrainMan::IsDoomed(const Train *train) const
{
  for (const auto &disposed : mDisposed)
    if (disposed.get() == train)
      return true;
  return false;
}

void TrainMan::ClearTrainList(TrainList &list)
{
  // The list is emptied by the swap before the first train is disposed of, so a script called from
  // a destructor sees it without these trains and can add to it without disturbing the loop.
  TrainList taken;
  taken.swap(list);
  for (auto &entry : taken)
    DisposeTrain(std::move(entry.second));
}

// ---- settings -------------------------------------------------------------------------

void TrainMan::LoadSettings()
{
  // Without settings, or without the train node in them, the manager keeps what it has.
  const XMLElement *root = gXMLSettings ? gXMLSettings->FindElement(KVString(kTrainSettingsNode)) : nullptr;
  if (root)
    ReadSettings(root);
}

void TrainMan::ReadSettings(const XMLElement *root)
{
  // Car templates come first, because the trains read below are checked against them. Records are
  // appended and lookups take the first match, so of two cars with one name the earlier counts.
  for (const XMLElement *element : Children(Child(root, "cars"))) {
    const char *tag = element->GetName().CStr();
    const std::string dataName = Trimmed(element->GetText());
    SimObject *data = dataName.empty() ? nullptr : Sim::findObject(dataName.c_str());
    if (!dynamic_cast<SimDataBlock *>(data)) {
      Con::errorf("TrainManager::ReadSettings - car \"%s\": no data block \"%s\"; the car is left out.", tag,
                  dataName.c_str());
      continue;
    }
    TrainCar car;
    car.name = Intern(tag);
    car.objectId = S32(data->getId());
    bool good = true;
    if (const XMLElement *resources = Child(element, "resources")) {
      const std::string text = Trimmed(resources->GetText());
      // Splits at the first blank: "name 50" gives the resource "name" and the number "50".
      // Without a blank, find answers npos, the number stays empty and ParseInt refuses the car.
      const size_t blank = text.find(' ');
      const std::string resource = text.substr(0, blank);
      const std::string number = blank == std::string::npos ? std::string() : Trimmed(text.substr(blank + 1).c_str());
      S32 count = 0;
      const S32 type = StringToResource(resource.c_str());
      if (type < 0 || !ParseInt(number, count)) {
        Con::errorf("TrainManager::ReadSettings - car \"%s\": bad resources \"%s\"; the car is left out.", tag,
                    text.c_str());
        good = false;
      } else {
        car.resourceType = type;
        car.resourceCount = count;
      }
    }
    for (auto [field, target] : {std::pair<const char *, F32 *>{"offset", &car.offset},
                                 std::pair<const char *, F32 *>{"turn_length", &car.turnHalfLength}}) {
      const XMLElement *value = Child(element, field);
      if (!value)
        continue;
      F32 number = 0.0f;
      if (!ParseFloat(Trimmed(value->GetText()), number)) {
        Con::errorf("TrainManager::ReadSettings - car \"%s\": bad %s \"%s\"; the car is left out.", tag, field,
                    Trimmed(value->GetText()).c_str());
        // Reading goes on after a bad field, so one run reports each bad field of the car. The car
        // is dropped at the end through good.
        good = false;
        continue;
      }
      *target = number;
    }
    // The settings give the whole length, the car keeps half of it: 8 becomes 4. The default of 5
    // is a half length already, so it is halved only when the element is present.
    if (Child(element, "turn_length"))
      car.turnHalfLength *= 0.5f;
    if (const XMLElement *value = Child(element, "animate_rate"))
      car.animate = value->GetBool();
    if (const XMLElement *value = Child(element, "animate_pause"))
      car.animatePause = value->GetBool();
    if (good)
      mCarTemplates.push_back(car);
  }

  for (const XMLElement *element : Children(Child(root, "trains"))) {
    const char *tag = element->GetName().CStr();
    TrainInfo info;
    info.name = Intern(tag);
    bool good = true;
    // The parse stands before "&& good", so it runs even after an earlier failure. A field that is
    // absent keeps the default of TrainInfo.
    if (const XMLElement *value = Child(element, "refuel"))
      good = ParseInt(Trimmed(value->GetText()), info.refuel) && good;
    for (auto [field, target] : {std::pair<const char *, F32 *>{"speed", &info.speed},
                                 std::pair<const char *, F32 *>{"brake_dist", &info.brakeDistance},
                                 std::pair<const char *, F32 *>{"stop_time", &info.stopTime}})
      if (const XMLElement *value = Child(element, field))
        good = ParseFloat(Trimmed(value->GetText()), *target) && good;
    const std::vector<std::string> cars = Words(Trimmed(element->GetText()));
    if (cars.size() > size_t(kMaxTrainCars)) {
      const KVString file = gXMLSettings ? gXMLSettings->GetFileOf(element) : KVString();
      Con::errorf("TrainManager::ReadSettings - train \"%s\" in \"%s\" names %u cars, more than %d; the train is "
                  "left out.",
                  tag, file.Length() ? file.CStr() : "the train settings", U32(cars.size()), S32(kMaxTrainCars));
      continue;
    }
    for (const std::string &car : cars) {
      // Kept: a car without a template is passed over when the train is made.
      if (!FindCarTemplate(car.c_str()))
        Con::errorf("TrainManager::ReadSettings - train \"%s\": no car \"%s\"; it runs without it.", tag,
                    car.c_str());
      info.carNames.push_back(Intern(car.c_str()));
    }
    if (!good) {
      Con::errorf("TrainManager::ReadSettings - train \"%s\" is bad; the train is left out.", tag);
      continue;
    }
    mDescriptions.push_back(info);
  }

  const XMLElement *stations = Child(root, "stations");
  if (!stations)
    return;
  if (const XMLElement *e = Child(stations, "maintrack"))
    mMainTrackName = Intern(Trimmed(e->GetText()).c_str());
  if (const XMLElement *e = Child(stations, "sidetrack"))
    mSideTrackName = Intern(Trimmed(e->GetText()).c_str());
  StringTableEntry mergeName = nullptr;
  if (const XMLElement *e = Child(stations, "mergetrack"))
    mergeName = Intern(Trimmed(e->GetText()).c_str());
  mDefaultStationTrain.enabled = true;
  if (const XMLElement *e = Child(stations, "defaulttrain"))
    mDefaultStationTrain.name = Intern(Trimmed(e->GetText()).c_str());
  if (const XMLElement *e = Child(stations, "defaultskin"))
    mDefaultStationTrain.skin = Intern(Trimmed(e->GetText()).c_str());
  // The defaults replace the whole round, so entries added by scripts are dropped when a stations
  // section is read.
  mStationTrains.clear();
  mStationTrains.push_back(mDefaultStationTrain);
  for (S32 i = 0; i < StationCount; i++) {
    const XMLElement *element = Child(stations, kStationRecordNames[i]);
    if (!element)
      continue;
    Station &station = mStations[i];
    station.name = Intern(Trimmed(element->GetText()).c_str());
    for (auto [field, side] : {std::pair<const char *, StationSide *>{"leftstop", &station.left},
                               std::pair<const char *, StationSide *>{"rightstop", &station.right}}) {
      const XMLElement *stop = Child(element, field);
      if (!stop)
        continue;
      const std::vector<std::string> words = Words(Trimmed(stop->GetText()));
      F32 v[5] = {};
      // Two words give only the stop point. Six give the stop point, the prop's data name, the
      // prop's offset and its angle in degrees. No other count is accepted.
      bool ok = words.size() == 2 || words.size() == 6;
      // Word 2 is the prop name and is skipped, so later words move down by one. "3 -4 name 1 2
      // 90" fills v with 3, -4, 1, 2 and 90, and the angle below becomes 1.571 radians.
      for (size_t w = 0; ok && w < words.size(); w++)
        if (w != 2)
          ok = ParseFloat(words[w], v[w < 2 ? w : w - 1]);
      if (!ok) {
        Con::errorf("TrainManager::ReadSettings - %s \"%s\": bad %s \"%s\"; that side is left out.",
                    kStationRecordNames[i], station.name ? station.name : "", field,
                    Trimmed(stop->GetText()).c_str());
        continue;
      }
      side->stopX = v[0];
      side->stopY = v[1];
      if (words.size() == 6) {
        side->propData = Intern(words[2].c_str());
        side->propX = v[2];
        side->propY = v[3];
        side->propAngle = v[4] * kPi / 180.0f;
      }
    }
  }
  // The merge record's name is the merge track's.
  if (mergeName)
    mStations[MergePlace].name = mergeName;
}

// ---- trails ---------------------------------------------------------------------------

namespace {
// A piece's node where its object stands now.
void PlaceNode(TrailNode &node)
{
  KVGameObj *object = node.object;
  KVGameObjData *data = object ? object->GetData() : nullptr;
  if (!data || data->GetHotSpots().empty())
    return;
  const Point3F start = object->GetHotSpotPosition(0);
  const Point3F end = object->GetHotSpotPosition(1);
  node.startX = start.x;
  node.startY = start.y;
  node.endX = end.x;
  node.endY = end.y;
  if (node.kind == 2) {
    // A starting piece takes its heading from the placed object. It is brought into the range from
    // -0.05 up to 2 pi - 0.05, so a heading a little short of a full turn reads as about zero:
    // 6.27 becomes -0.013.
    F32 angle = object->GetHotSpotAngle(0);
    while (angle >= 6.2331853f)
      angle -= kTwoPi;
    while (angle < -0.05f)
      angle += kTwoPi;
    node.angle = angle;
    node.height = object->getPosition().z + 0.1f;
    node.dirX = std::cos(angle);
    node.dirY = std::sin(angle);
  } else {
    // Other pieces keep the angle of their data block, in radians. BuildTrail adds the first
    // piece's angle to it, so it is no world heading until the piece is joined.
    node.angle = data->GetHotSpots()[0].angle * kPi / 180.0f;
  }
}
} // namespace

// Sorts a new piece by its kind: 2 starts a trail of its own, 1 and 3 wait in mLoose for
// InitMapSystems, and other kinds are ignored. The trail made here has one node and no stop or
// watch list yet.
void TrainMan::AddTrackPiece(KVGameObj *object)
{
  KVGameObjData *data = object ? object->GetData() : nullptr;
  if (!data || data->GetHotSpots().empty())
    return;
  TrailNode node;
  node.kind = data->GetTrackType();
  node.object = object;
  node.extra = data->trackInfo.size() > 1 ? data->trackInfo[1] : 0.0f;
  PlaceNode(node);
  if (node.kind == 2) {
    auto trail = std::make_unique<Trail>();
    trail->push_back(node);
    // The main trail goes to the front so that it is built before the side trail, which copies
    // pieces from it in MergeSideTrail.
    if (NameIs(object, mMainTrackName))
      mTrails.insert(mTrails.begin(), std::move(trail));
    else
      mTrails.push_back(std::move(trail));
    mTrailGeneration++;
  } else if (node.kind == 1 || node.kind == 3) {
    mLoose.push_back(node);
  }
}

// Stations may arrive before or after the trails are built. With a main trail the props are placed
// at once; without one InitMapSystems does it later, because the side to use depends on the main
// trail's direction.
void TrainMan::OnStationAdded(KVGameObj *object)
{
  for (S32 i : {S32(StationPlace), S32(YardPlace)}) {
    if (!NameIs(object, mStations[i].name))
      continue;
    mStations[i].object = object;
    if (mMainTrail)
      PlaceStationProps(mStations[i]);
  }
}

void TrainMan::InitMapSystems()
{
  // Trails whose first piece is gone (a map read again makes its pieces
  // anew) go, and the trains on them.
  auto stale = [](const std::unique_ptr<Trail> &trail) { return trail->empty() || !trail->front().object; };
  // Trains hold a bare pointer to their trail, so those on a stale trail leave the lists before
  // the trails themselves are erased.
  for (TrainList *list : {&mMainTrains, &mTrailTrains}) {
    TrainList taken;
    for (auto it = list->begin(); it != list->end();) {
      const Trail *on = it->second->GetTrail();
      if (on && std::any_of(mTrails.begin(), mTrails.end(), [&](const auto &t) { return t.get() == on && stale(t); })) {
        taken.push_back(std::move(*it));
        it = list->erase(it);
      } else {
        ++it;
      }
    }
    ClearTrainList(taken);
  }
  mTrails.erase(std::remove_if(mTrails.begin(), mTrails.end(), stale), mTrails.end());
  // Pieces not yet joined are taken where they stand now: a piece made
  // before its transform was set was added at the origin.
  for (auto &trail : mTrails)
    if (trail->size() == 1)
      PlaceNode(trail->front());
  for (TrailNode &piece : mLoose)
    PlaceNode(piece);
  // Stops and watches do not outlast a rebuild. The loop below adds one empty list for each trail
  // in step with mTrails, which keeps the indexes equal; scripts have to add their points after
  // this.
  mStopLists.clear();
  mWatchLists.clear();
  mMainTrail = nullptr;
  mSideTrail = nullptr;
  // BuildTrail takes the pieces it joins out of mLoose, so a trail earlier in the list has first
  // claim on a piece that two could reach.
  for (auto &trail : mTrails) {
    KVGameObj *first = trail->front().object;
    const bool side = NameIs(first, mSideTrackName);
    if (side)
      mSideTrail = trail.get();
    else if (NameIs(first, mMainTrackName))
      mMainTrail = trail.get();
    BuildTrail(*trail, side);
    mStopLists.emplace_back();
    mWatchLists.emplace_back();
  }
  mLoose.clear();
  mTrailGeneration++;
  // A track the settings name that starts no trail here: said, and left out.
  auto report = [](const char *what, StringTableEntry name, const Trail *trail) {
    if (!name || trail)
      return;
    if (dynamic_cast<KVGameObj *>(Sim::findObject(name)))
      Con::errorf("TrainManager::InitMapSystems - the %s track \"%s\" is no trail start; the map runs without it.",
                  what, name);
    else
      Con::warnf("TrainManager::InitMapSystems - no %s track \"%s\" on this map.", what, name);
  };
  report("main", mMainTrackName, mMainTrail);
  report("side", mSideTrackName, mSideTrail);
  // While a saved game is read its map holds the props already; the train
  // section names them.
  if (mMainTrail && !KVSaveManager::GetLoadStream())
    for (S32 i : {S32(StationPlace), S32(YardPlace)})
      if (mStations[i].object)
        PlaceStationProps(mStations[i]);
}

void TrainMan::BuildTrail(Trail &trail, bool side)
{
  const F32 g = trail.front().angle;
  const F32 m = trail.front().height;
  // The tip is the open end where the next piece must start, and the heel is the start of the last
  // piece. Together they give the direction in which the trail is growing.
  F32 tipX = trail.back().endX, tipY = trail.back().endY;
  F32 heelX = trail.back().startX, heelY = trail.back().startY;
  StringTableEntry mergeName = mStations[MergePlace].name;
  // Passes over mLoose repeat until one adds nothing, because a piece early in the list may fit
  // only after a later one has moved the tip. The pieces can therefore arrive in any order.
  for (bool appended = true; appended;) {
    appended = false;
    for (size_t i = 0; i < mLoose.size();) {
      TrailNode &piece = mLoose[i];
      // Pieces of kind 3 belong to the side trail alone. They stay loose here until that trail is
      // built.
      if (!side && piece.kind == 3) {
        i++;
        continue;
      }
      // A piece laid the other way round is turned so that it starts at the tip. The heel test
      // leaves out a piece covering the same stretch as the last one, which would otherwise lead
      // straight back.
      if (SamePoint(piece.endX, piece.endY, tipX, tipY) && !SamePoint(piece.startX, piece.startY, heelX, heelY)) {
        std::swap(piece.startX, piece.endX);
        std::swap(piece.startY, piece.endY);
      }
      // The last condition is a dot product: the piece must not run against the trail's present
      // direction. A right-angled bend gives 0 and is accepted, a piece doubling back gives a
      // negative value and is not.
      const bool joins = SamePoint(piece.startX, piece.startY, tipX, tipY) &&
                         !SamePoint(piece.endX, piece.endY, heelX, heelY) &&
                         (piece.endX - tipX) * (tipX - heelX) + (piece.endY - tipY) * (tipY - heelY) >= 0.0f;
      if (!joins) {
        i++;
        continue;
      }
      heelX = piece.startX, heelY = piece.startY;
      tipX = piece.endX, tipY = piece.endY;
      const bool merge = NameIs(piece.object, mergeName);
      if (!(merge && side)) {
        // Brings the angle into one full turn around the first piece's angle g, from g - pi - 0.05
        // up to g + pi - 0.05. With g at 0, a piece of 270 degrees (4.712) is above 3.092 and
        // becomes -1.571.
        F32 angle = g + piece.angle;
        while (angle >= g + kPi - 0.05f)
          angle -= kTwoPi;
        while (angle < g - kPi - 0.05f)
          angle += kTwoPi;
        piece.angle = angle;
        piece.height = m;
        piece.dirX = std::cos(angle);
        piece.dirY = std::sin(angle);
      }
      trail.push_back(piece);
      appended = true;
      // The side trail ends its own search at the merge piece; what follows comes from the main
      // trail. Angle and height were left alone above, because the main trail has set them
      // already.
      if (merge && side) {
        MergeSideTrail(trail);
        return;
      }
      // The merge piece stays for the side trail, laid as the main trail has it.
      if (merge)
        i++;
      else
        mLoose.erase(mLoose.begin() + std::ptrdiff_t(i));
    }
  }
}

void TrainMan::MergeSideTrail(Trail &side)
{
  if (!mMainTrail || side.empty())
    return;
  // Turns the side trail into a full route. With main A B C M D and side S E F M, where S ends at
  // C's start and M is the merge piece, the result is A B E F M D. A train can so change trails
  // before the split and keep its way.
  const Trail &main = *mMainTrail;
  StringTableEntry mergeName = mStations[MergePlace].name;
  // Copied by value, since the erase below removes the node and its end point and object are still
  // needed.
  const TrailNode first = side.front();
  size_t j = 0;
  bool joined = false;
  for (; j < main.size() && !NameIs(main[j].object, mergeName); j++) {
    // The walk goes on after the join without changing the side trail again, so that j ends at the
    // merge piece. If the main trail has no merge piece, j ends at its size and nothing is
    // appended below.
    if (joined || !SamePoint(main[j].startX, main[j].startY, first.endX, first.endY))
      continue;
    joined = true;
    side.erase(side.begin());
    side.insert(side.begin(), main.begin(), main.begin() + std::ptrdiff_t(j));
    // FindTrail knows a trail by its first object. The copied main piece therefore gets the side
    // track's object, or the side trail could no longer be found by its own name.
    if (!side.empty())
      side.front().object = first.object;
  }
  for (size_t k = j + 1; k < main.size(); k++)
    side.push_back(main[k]);
}

bool TrainMan::UseRightSide(bool otherSide) const
{
  // Directions 1 and 2 use the right side, 0 and 3 the left. Without a main trail the direction is
  // 0, so the left side is the normal one.
  const S32 d = TrailDirectionOf(mMainTrail);
  const bool right = d == 1 || d == 2;
  return otherSide ? !right : right;
}

void TrainMan::PlaceStationProps(Station &station)
{
  KVGameObj *owner = station.object;
  if (!owner)
    return;
  // Only the side for the main trail's direction gets a prop. A side that has its prop is left as
  // it is, so calling this again makes no second one.
  StationSide &side = UseRightSide(false) ? station.right : station.left;
  if (side.prop || !side.propData)
    return;
  std::string answer;
  {
    TrainCallbackGuard guard;
    answer = CallFunctionIfDefined("CreateSaveObject", {side.propData});
  }
  KVGameObj *prop = dynamic_cast<KVGameObj *>(Sim::findObject(answer.c_str()));
  side.prop = prop;
  // Read again, because the script call may have deleted the station. The prop is stored before
  // this test, so it stays known even if it cannot be placed.
  owner = station.object;
  if (!prop || !owner)
    return;
  Point3F position;
  // The offset is in the station's own axes, so its transform turns it with the station. The
  // prop's angle is likewise added to the station's rotation.
  owner->getTransform().mulP(Point3F(side.propX, side.propY, 0.0f), position);
  MatrixF mat = prop->getTransform();
  mat.setColumn(3, position);
  prop->setTransform(mat);
  prop->SetRotationZ(owner->ComputeZRotation() + side.propAngle, true);
  bf2terr::placeObjectOnGrids(prop, true);
}

// Compares with the first piece only, so an object in the middle of a trail finds nothing. The
// kind test turns away other objects without walking the trails.
Trail *TrainMan::FindTrail(KVGameObj *object) const
{
  if (!object || !object->GetData() || object->GetData()->GetTrackType() != 2)
    return nullptr;
  for (const auto &trail : mTrails)
    if (!trail->empty() && trail->front().object == object)
      return trail.get();
  return nullptr;
}

Trail *TrainMan::FindTrailByName(const char *trackName) const
{
  return FindTrail(dynamic_cast<KVGameObj *>(Sim::findObject(trackName)));
}

S32 TrainMan::TrailIndex(const Trail *trail) const
{
  for (size_t i = 0; i < mTrails.size(); i++)
    if (mTrails[i].get() == trail)
      return S32(i);
  return -1;
}

void TrainMan::Clear()
{
  // Drops what belongs to the map and keeps the car templates, descriptions, station names and
  // offsets from the settings. Station props are only forgotten here, not deleted.
  mLoose.clear();
  mTrails.clear();
  mStopLists.clear();
  mWatchLists.clear();
  mStationTrains.clear();
  mStationTrains.push_back(mDefaultStationTrain);
  mCurrentStationTrain = 0;
  mMainTrail = nullptr;
  mSideTrail = nullptr;
  for (S32 i : {S32(StationPlace), S32(YardPlace)}) {
    mStations[i].object = nullptr;
    mStations[i].left.prop = nullptr;
    mStations[i].right.prop = nullptr;
  }
  mTrailGeneration++;
  ClearTrainList(mMainTrains);
  ClearTrainList(mTrailTrains);
  mStationResource = 0;
}

// ---- stops and watches ----------------------------------------------------------------

const std::vector<TrainStop> *TrainMan::GetStops(const Trail *trail) const
{
  const S32 i = TrailIndex(trail);
  // The size is tested as well as the index, because a trail added since the last InitMapSystems
  // has no list yet.
  return i >= 0 && i < S32(mStopLists.size()) ? &mStopLists[i] : nullptr;
}

const std::vector<TrainWatch> *TrainMan::GetWatches(const Trail *trail) const
{
  const S32 i = TrailIndex(trail);
  return i >= 0 && i < S32(mWatchLists.size()) ? &mWatchLists[i] : nullptr;
}

namespace {
// The first record lying more than the tolerance ahead of the lead car's
// front end.
bool FirstAhead(const Train &train, const std::vector<TrainStop> *list, F32 tolerance, TrainStop &out)
{
  // Takes the first record that fits, which is the nearest one only because InsertOrdered keeps
  // the lists in order of travel. The lead car is one whose object exists, so GetObject can be
  // used below without a test.
  const S32 lead = train.GetLeadCar();
  if (!list || lead < 0)
    return false;
  const TrainCar *car = train.GetCar(lead);
  const S32 d = train.GetDirection();
  const Point3F p = car->GetObject()->getPosition();
  // The car's position is its middle, so half its length is added in the direction of travel. In
  // direction 0, a car at x 12 with length 4 has its front at 14; a stop at 14 is passed over and
  // one at 20 is found.
  const F32 front = AxisOf(d, p.x, p.y) + AheadSign(d) * car->length * 0.5f;
  for (const TrainStop &record : *list)
    if (AheadSign(d) * (AxisOf(d, record.x, record.y) - front) > tolerance) {
      out = record;
      return true;
    }
  return false;
}

// Inserts by the order along the trail; false when the axis value is taken.
bool InsertOrdered(std::vector<TrainStop> &list, const TrainStop &record, S32 d)
{
  // Only the travel axis counts, so two points beside each other at the same axis value cannot
  // both be listed. In direction 1, adding x 20 to the list 30, 10 puts it before 10, the first
  // record further ahead.
  const F32 a = AxisOf(d, record.x, record.y);
  for (auto it = list.begin(); it != list.end(); ++it) {
    const F32 other = AxisOf(d, it->x, it->y);
    if (other == a)
      return false;
    if (AheadSign(d) * (other - a) > 0.0f) {
      list.insert(it, record);
      return true;
    }
  }
  list.push_back(record);
  return true;
}

bool RemoveAt(std::vector<TrainStop> &list, F32 x, F32 y)
{
  // Compares exactly, without a tolerance, so x and y must be the very values the record was added
  // with.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->x == x && it->y == y) {
      list.erase(it);
      return true;
    }
  return false;
}
} // namespace

bool TrainMan::FindStop(const Train &train, TrainStop &out) const
{
  // A stop within 0.0001 of the front counts as reached, so a train standing on it looks past it
  // to the next one. Watch points have no such margin. Both searches share one function because
  // the two records are the same type.
  return FirstAhead(train, GetStops(train.GetTrail()), kStopTolerance, out);
}

bool TrainMan::FindWatch(const Train &train, TrainWatch &out) const
{
  return FirstAhead(train, GetWatches(train.GetTrail()), 0.0f, out);
}

bool TrainMan::AddStop(KVGameObj *track, KVGameObj *place, F32 x, F32 y, bool noBrake)
{
  // An object that starts no trail gives index -1. The size test refuses stops while trails and
  // lists are out of step, as they are between adding a starting piece and the next
  // InitMapSystems.
  const S32 i = TrailIndex(FindTrail(track));
  if (i < 0 || mStopLists.size() != mTrails.size())
    return false;
  TrainStop stop;
  stop.object = place;
  stop.x = x;
  stop.y = y;
  stop.noBrake = noBrake;
  return InsertOrdered(mStopLists[i], stop, TrailDirectionOf(mTrails[i].get()));
}

bool TrainMan::RemoveStop(KVGameObj *track, F32 x, F32 y)
{
  const S32 i = TrailIndex(FindTrail(track));
  if (i < 0 || mStopLists.size() != mTrails.size())
    return false;
  return RemoveAt(mStopLists[i], x, y);
}

bool TrainMan::AddWatch(KVGameObj *track, KVGameObj *place, F32 x, F32 y)
{
  const S32 i = TrailIndex(FindTrail(track));
  if (i < 0 || mWatchLists.size() != mTrails.size())
    return false;
  TrainWatch watch;
  watch.object = place;
  watch.x = x;
  watch.y = y;
  return InsertOrdered(mWatchLists[i], watch, TrailDirectionOf(mTrails[i].get()));
}

bool TrainMan::RemoveWatch(KVGameObj *track, F32 x, F32 y)
{
  const S32 i = TrailIndex(FindTrail(track));
  if (i < 0 || mWatchLists.size() != mTrails.size())
    return false;
  return RemoveAt(mWatchLists[i], x, y);
}

Point2F TrainMan::PlacePoint(KVGameObj *place, bool otherSide, bool watch) const
{
  const Point3F position = place->getPosition();
  if (!mMainTrail)
    return Point2F(position.x, position.y);
  // A place named in the station records gives its stop offset turned into world coordinates. Any
  // other object, or any place while there is no main trail, gives its own position.
  for (const Station &station : mStations) {
    if (!NameIs(place, station.name))
      continue;
    // A stop uses the normal side for the direction of travel and a watch the opposite one;
    // otherSide reverses either choice. In direction 0 a stop takes the left offset and a watch
    // the right.
    const StationSide &side = UseRightSide(watch ? !otherSide : otherSide) ? station.right : station.left;
    Point3F point;
    place->getTransform().mulP(Point3F(side.stopX, side.stopY, 0.0f), point);
    return Point2F(point.x, point.y);
  }
  return Point2F(position.x, position.y);
}

// ---- trains ---------------------------------------------------------------------------

const TrainInfo *TrainMan::FindDescription(const char *name) const
{
  if (!name || !name[0])
    return nullptr;
  for (const TrainInfo &info : mDescriptions)
    if (info.name && dStricmp(info.name, name) == 0)
      return &info;
  return nullptr;
}

const TrainCar *TrainMan::FindCarTemplate(const char *name) const
{
  if (!name || !name[0])
    return nullptr;
  for (const TrainCar &car : mCarTemplates)
    if (car.name && dStricmp(car.name, name) == 0)
      return &car;
  return nullptr;
}

bool TrainMan::IsRegisteredTrain(const Train *train) const
{
  for (const auto &entry : mMainTrains)
    if (entry.second.get() == train)
      return true;
  return false;
}

bool TrainMan::IsTrainTypeEnabled(const char *skin) const
{
  for (const StationTrainEntry &entry : mStationTrains)
    if (SameNames(entry.skin, Intern(skin)))
      return entry.enabled;
  return false;
}

bool TrainMan::CreateTrain(KVGameObj *trackObject, const char *description, const char *skin, bool main)
{
  // Held as SimObjectPtr so that it turns null if one of the scripts called below deletes the
  // track.
  SimObjectPtr<KVGameObj> track(trackObject);
  const TrainInfo *found = FindDescription(description);
  if (!FindTrail(track) || !found)
    return false;
  // The description and the car templates are copied before the first script call, because a
  // script may read the settings again and so move the vectors they lie in.
  TrainInfo info = *found;
  std::vector<TrainCar> templates;
  for (StringTableEntry carName : info.carNames)
    if (const TrainCar *car = FindCarTemplate(carName))
      templates.push_back(*car);
  StringTableEntry skinName = Intern(skin);

  auto train = std::make_unique<Train>();
  for (TrainCar car : templates) {
    char id[16];
    dSprintf(id, sizeof(id), "%d", car.objectId);
    std::string answer;
    {
      TrainCallbackGuard guard;
      answer = CallFunctionIfDefined("CreateSaveObject", {id});
    }
    // Until here objectId was the data block's id, which the script was given; from here it is the
    // id of the made object. If the script made no game object, the car stays in the train with
    // -1.
    car.objectId = dAtoi(answer.c_str());
    if (KVGameObj *object = car.GetObject()) {
      if (skinName)
        object->setSkinName(skinName);
      object->setTransformViaNetwork(false);
    } else {
      car.objectId = -1;
    }
    train->AddCar(car);
  }
  // The scripts may have taken the track or the trails away meanwhile.
  const Trail *trail = FindTrail(track);
  if (!trail) {
    // The train is in no list yet, so it has to be disposed of here, which also deletes the car
    // objects already made for it.
    DisposeTrain(std::move(train));
    return false;
  }
  Train *made = train.get();
  (main ? mMainTrains : mTrailTrains).emplace_back(info.name, std::move(train));
  info.skin = skinName;
  made->Init(trail, info);
  return true;
}

bool TrainMan::HasTrain(KVGameObj *track, const char *description, const char *skin, bool main) const
{
  const Trail *trail = FindTrail(track);
  if (!trail)
    return false;
  for (const auto &entry : main ? mMainTrains : mTrailTrains) {
    const Train &train = *entry.second;
    if (train.GetTrail() != trail)
      continue;
    // A missing filter fits any train, and a train without a name or skin fits any filter.
    const bool nameFits = !description || !description[0] || !train.name || dStricmp(train.name, description) == 0;
    const bool skinFits = !skin || !skin[0] || !train.skin || dStricmp(train.skin, skin) == 0;
    if (nameFits && skinFits)
      return true;
  }
  return false;
}

bool TrainMan::StartTrains(KVGameObj *track, const char *description)
{
  const Trail *trail = FindTrail(track);
  const bool named = description && description[0];
  // A description the settings do not know is an error, but a known one with no train on this
  // track still answers true with nothing started.
  if (!trail || (named && !FindDescription(description)))
    return false;
  std::vector<Train *> chosen;
  for (const auto &entry : mTrailTrains)
    if (entry.second->GetTrail() == trail && (!named || SameNames(entry.first, Intern(description))))
      chosen.push_back(entry.second.get());
  // Starting a train may run scripts that remove others from the list. The guard keeps those
  // objects in memory, so comparing addresses below cannot confuse a removed train with a new one.
  TrainCallbackGuard guard;
  for (Train *train : chosen) {
    const bool present = std::any_of(mTrailTrains.begin(), mTrailTrains.end(),
                                     [&](const auto &entry) { return entry.second.get() == train; });
    if (present)
      train->Start();
  }
  return true;
}

bool TrainMan::ClearTrains(KVGameObj *track, const char *description)
{
  const Trail *trail = FindTrail(track);
  const bool named = description && description[0];
  if (!trail || (named && !FindDescription(description)))
    return false;
  TrainList kept;
  TrainList taken;
  for (auto &entry : mTrailTrains) {
    const bool match = entry.second->GetTrail() == trail && (!named || SameNames(entry.first, Intern(description)));
    (match ? taken : kept).push_back(std::move(entry));
  }
  // The list is complete again before any train is deleted, so scripts called by the destructors
  // see only the trains that remain.
  mTrailTrains.swap(kept);
  ClearTrainList(taken);
  return true;
}

bool TrainMan::SpawnMainTrain()
{
  // The scripts ask each train cycle: a failure that stays is logged once,
  // with the number of its repeats.
  if (!mMainTrail) {
    mSpawnFailure.Error("Error TrainManager::SpawnMainTrain - No main trail is available on current map.");
    return false;
  }
  if (mStationTrains.empty()) {
    mSpawnFailure.Error("Error TrainManager::SpawnMainTrain - No train states have been specified on the main map.");
    return false;
  }
  const S32 count = S32(mStationTrains.size());
  // An index outside the entries (set from script) starts the round at 0;
  // the round visits each entry at most once.
  if (mCurrentStationTrain < 0 || mCurrentStationTrain >= count)
    mCurrentStationTrain = count - 1;
  const StationTrainEntry *taken = nullptr;
  for (S32 step = 0; step < count && !taken; step++) {
    // Steps on before looking, so the entry after the last one used is tried first. With 3 entries
    // and 1 as the current one, the order is 2, 0, 1; a round that finds nothing ends where it
    // began.
    mCurrentStationTrain = mCurrentStationTrain + 1 >= count ? 0 : mCurrentStationTrain + 1;
    const StationTrainEntry &entry = mStationTrains[mCurrentStationTrain];
    // A skin may be on the main track only once at a time. Two missing skins count as the same,
    // which SameNames alone would deny.
    const bool running = std::any_of(mMainTrains.begin(), mMainTrains.end(), [&](const auto &train) {
      return SameNames(train.second->skin, entry.skin) || (!train.second->skin && !entry.skin);
    });
    if (entry.enabled && !running)
      taken = &entry;
  }
  if (!taken)
    return false;
  // Copied because CreateTrain calls scripts, and these may enable further station trains and so
  // move the entries in memory.
  const StationTrainEntry entry = *taken;
  const size_t before = mMainTrains.size();
  // The size is compared as well, so that back() below is read only when the list has really
  // grown.
  if (CreateTrain(mMainTrail->front().object, entry.name, entry.skin, true) && mMainTrains.size() > before) {
    mSpawnFailure.Flush();
    Train *train = mMainTrains.back().second.get();
    TrainCallbackGuard guard;
    train->Start();
    return true;
  }
  mSpawnFailure.Error("Error TrainManager::SpawnMainTrain - Failed to create train on the main track.");
  return false;
}

bool TrainMan::SwitchMainTrain()
{
  if (!mMainTrail) {
    Con::errorf("Error TrainManager::SwitchMainTrain - No main trail is available on current map.");
    return false;
  }
  if (!mSideTrail) {
    Con::errorf("Error TrainManager::SwitchMainTrain - No side trail is available on current map.");
    return false;
  }
  if (mMainTrains.empty()) {
    Con::errorf("Error TrainManager::SwitchMainTrain - No trains have been creted  on the main map.");
    return false;
  }
  // The newest main train is the one switched. Only its trail pointer changes; its place, speed
  // and state stay as they are.
  mMainTrains.back().second->SetTrail(mSideTrail);
  return true;
}

void TrainMan::StartMainTrains()
{
  std::vector<Train *> chosen;
  for (const auto &entry : mMainTrains)
    chosen.push_back(entry.second.get());
  // Works like StartTrains: the pointers are collected first, and each is looked up again before
  // use because an earlier start may have removed it.
  TrainCallbackGuard guard;
  for (Train *train : chosen)
    if (IsRegisteredTrain(train))
      train->Start();
}

StationTrainEntry *TrainMan::FindStationEntry(const char *skin)
{
  // The answer points into mStationTrains, so it is good only until entries are added or the list
  // is replaced. A null or empty skin matches no entry, not even one without a skin.
  for (StationTrainEntry &entry : mStationTrains)
    if (SameNames(entry.skin, Intern(skin)))
      return &entry;
  return nullptr;
}

bool TrainMan::EnableStationTrain(const char *skin, const char *description)
{
  const bool named = description && description[0];
  // A known skin is switched on and changes its description only if one is given. An unknown skin
  // needs a description, since a new entry would otherwise have nothing to spawn.
  if (StationTrainEntry *entry = FindStationEntry(skin)) {
    entry->enabled = true;
    if (named)
      entry->name = Intern(description);
    return true;
  }
  if (!named)
    return false;
  StationTrainEntry entry;
  entry.name = Intern(description);
  entry.skin = Intern(skin);
  entry.enabled = true;
  mStationTrains.push_back(entry);
  return true;
}

Train *TrainMan::GetCurrentMainTrain() const
{
  if (mCurrentStationTrain < 0 || mCurrentStationTrain >= S32(mStationTrains.size()))
    return nullptr;
  const StationTrainEntry &entry = mStationTrains[mCurrentStationTrain];
  // The link between an entry and its running train is the skin. Comparing the pointers first lets
  // two null skins match, as the default entry may have none.
  for (const auto &train : mMainTrains)
    if (train.second->skin == entry.skin || SameNames(train.second->skin, entry.skin))
      return train.second.get();
  return nullptr;
}

namespace {
// With a count of 0 this answers -1, so callers must turn away an empty list first. For 3 entries,
// -2 becomes 0 and 7 becomes 2.
S32 Clamped(S32 index, S32 count) { return index < 0 ? 0 : (index >= count ? count - 1 : index); }
} // namespace

S32 TrainMan::GetFuelCost() const
{
  // A running train answers with the cost it was made with. Otherwise the cost comes from the
  // description of the current entry, or is 0 if that is unknown.
  if (const Train *train = GetCurrentMainTrain())
    return train->refuel;
  if (mStationTrains.empty())
    return 0;
  const StationTrainEntry &entry = mStationTrains[Clamped(mCurrentStationTrain, S32(mStationTrains.size()))];
  const TrainInfo *info = FindDescription(entry.name);
  return info ? info->refuel : 0;
}

S32 TrainMan::GetProduction(const char *resourceName) const
{
  if (mStationTrains.empty())
    return 0;
  const StationTrainEntry &entry = mStationTrains[Clamped(mCurrentStationTrain, S32(mStationTrains.size()))];
  const TrainInfo *info = FindDescription(entry.name);
  const S32 type = StringToResource(resourceName);
  if (!info || type < 0)
    return 0;
  // Counts from the description and the templates, not from a running train, so cars already
  // removed from that train still count. A car named twice adds twice: two cars of 50 give 100.
  S32 sum = 0;
  for (StringTableEntry carName : info->carNames)
    if (const TrainCar *car = FindCarTemplate(carName))
      if (car->resourceType == type)
        sum += car->resourceCount;
  return sum;
}

void TrainMan::Update(F32 seconds)
{
  TrainCallbackGuard guard;
  for (TrainList *list : {&mMainTrains, &mTrailTrains}) {
    // The walk uses a copy of the pointers, because a tick may add or remove trains. A train added
    // meanwhile has its first tick in the next update.
    std::vector<Train *> walk;
    for (const auto &entry : *list)
      walk.push_back(entry.second.get());
    for (Train *train : walk) {
      auto find = [&] {
        return std::find_if(list->begin(), list->end(), [&](const auto &entry) { return entry.second.get() == train; });
      };
      if (find() == list->end())
        continue;
      train->Tick(seconds);
      // Looked up again, since the tick itself may have had this train removed. The guard above
      // keeps the object alive in that case, and no iterator from before the tick is used.
      auto it = find();
      if (it == list->end() || !train->HasReachedEnd())
        continue;
      std::unique_ptr<Train> done = std::move(it->second);
      list->erase(it);
      DisposeTrain(std::move(done));
    }
  }
}

// ---- saving ---------------------------------------------------------------------------

bool TrainMan::SaveToFile(FileStream &stream)
{
  // The order of writing here is the format: LoadFromFile reads the same fields in the same order,
  // so a change in one needs the same change in the other.
  stream.WriteInt(mCurrentStationTrain);
  stream.WriteInt(mStationResource);
  stream.WriteInt(S32(mStationTrains.size()));
  for (const StationTrainEntry &entry : mStationTrains) {
    stream.WriteByte(entry.enabled ? 1 : 0);
    WriteName(stream, entry.name);
    WriteName(stream, entry.skin);
  }
  auto saveId = [](KVGameObj *object) { return object ? object->GetSaveID() : -1; };
  // The number of trails is not written. The reader fills the lists it already has, so the map
  // must have the same trails in the same order, or the rest of the section is read out of step.
  for (const auto &stops : mStopLists) {
    stream.WriteInt(S32(stops.size()));
    for (const TrainStop &stop : stops) {
      stream.WriteByte(stop.noBrake ? 1 : 0);
      stream.WriteByte(stop.reserved);
      WriteFloat(stream, stop.x);
      WriteFloat(stream, stop.y);
      stream.WriteInt(saveId(stop.object));
    }
  }
  for (const auto &watches : mWatchLists) {
    stream.WriteInt(S32(watches.size()));
    for (const TrainWatch &watch : watches) {
      stream.WriteByte(watch.reserved);
      WriteFloat(stream, watch.x);
      WriteFloat(stream, watch.y);
      stream.WriteInt(saveId(watch.object));
    }
  }
  for (const TrainList *list : {&mMainTrains, &mTrailTrains}) {
    stream.WriteInt(S32(list->size()));
    for (const auto &entry : *list) {
      WriteName(stream, entry.first);
      if (!entry.second->Save(stream))
        return false;
    }
  }
  for (S32 i : {S32(StationPlace), S32(YardPlace)})
    for (const StationSide *side : {&mStations[i].left, &mStations[i].right}) {
      // One byte tells whether an id follows, so a side without a prop takes one byte and no id.
      KVGameObj *prop = side->prop;
      stream.WriteByte(prop ? 1 : 0);
      if (prop)
        stream.WriteInt(prop->GetSaveID());
    }
  return stream.IsGood();
}

bool TrainMan::LoadFromFile(FileStream &stream)
{
  // Tests the stream together with the count, so a number from a failed read is never used as a
  // loop limit. 65536 is the largest count accepted.
  auto countOk = [&](S32 count) { return stream.IsGood() && count >= 0 && count <= kMaxSavedCount; };
  auto fail = [](const char *what) {
    Con::errorf("TrainManager::LoadFromFile - bad %s record.", what);
    return false;
  };
  const S32 current = stream.ReadInt();
  const S32 resource = stream.ReadInt();
  const S32 entries = stream.ReadInt();
  if (!countOk(entries))
    return fail("station train");
  // Read into a local list and stored only after the entries and the current index have been
  // checked, so a bad start of the section leaves the manager's values as they were.
  std::vector<StationTrainEntry> stationTrains;
  for (S32 i = 0; i < entries; i++) {
    StationTrainEntry entry;
    entry.enabled = stream.ReadByte() != 0;
    entry.name = ReadName(stream);
    entry.skin = ReadName(stream);
    stationTrains.push_back(entry);
  }
  if (!stream.IsGood())
    return fail("station train");
  // The current entry indexes the entries just read (0 when there are none).
  if (current < 0 || current >= std::max(entries, S32(1))) {
    Con::errorf("TrainManager::LoadFromFile - bad current station train %d of %d entries; the section is refused.",
                current, entries);
    return false;
  }
  mCurrentStationTrain = current;
  mStationResource = resource;
  mStationTrains = stationTrains;

  // Walks the lists InitMapSystems made for the loaded map, so that has to run before this. Stops
  // are appended as read, without sorting, because they were saved in travel order.
  for (auto &stops : mStopLists) {
    stops.clear();
    const S32 count = stream.ReadInt();
    if (!countOk(count))
      return fail("stop");
    for (S32 i = 0; i < count && stream.IsGood(); i++) {
      TrainStop stop;
      stop.noBrake = stream.ReadByte() != 0;
      stop.reserved = stream.ReadByte();
      stop.x = stream.ReadFloat();
      stop.y = stream.ReadFloat();
      stop.object = KVSaveManager::FindSavedGameObject(stream.ReadInt());
      stops.push_back(stop);
    }
  }
  for (auto &watches : mWatchLists) {
    watches.clear();
    const S32 count = stream.ReadInt();
    if (!countOk(count))
      return fail("watch");
    for (S32 i = 0; i < count && stream.IsGood(); i++) {
      TrainWatch watch;
      watch.reserved = stream.ReadByte();
      watch.x = stream.ReadFloat();
      watch.y = stream.ReadFloat();
      watch.object = KVSaveManager::FindSavedGameObject(stream.ReadInt());
      watches.push_back(watch);
    }
  }
  if (!stream.IsGood())
    return fail("watch");

  ClearTrainList(mMainTrains);
  ClearTrainList(mTrailTrains);
  for (TrainList *list : {&mMainTrains, &mTrailTrains}) {
    const S32 count = stream.ReadInt();
    if (!countOk(count))
      return fail("train");
    for (S32 i = 0; i < count; i++) {
      // The list's own name for the train comes before the train's record, as SaveToFile writes
      // both.
      StringTableEntry name = ReadName(stream);
      auto train = std::make_unique<Train>();
      if (!train->Load(stream)) {
        // The car objects belong to the loaded map, not to this bad record.
        train->ForgetCars();
        DisposeTrain(std::move(train));
        return fail("train");
      }
      list->emplace_back(name, std::move(train));
    }
  }
  for (S32 i : {S32(StationPlace), S32(YardPlace)})
    for (StationSide *side : {&mStations[i].left, &mStations[i].right}) {
      // Cleared first, so a side saved without a prop does not keep the one it held before
      // loading.
      side->prop = nullptr;
      if (stream.ReadByte())
        side->prop = KVSaveManager::FindSavedGameObject(stream.ReadInt());
    }
  if (!stream.IsGood())
    return fail("station prop");
  return true;
}

} // namespace KVG
