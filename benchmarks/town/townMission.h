// The town benchmarks' towns: missions written beside kvgame from its
// town.mis with that many working settlers, and the count of the settlers,
// those with a job and those carrying a load.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/kvgameProcess.h"

namespace kvbench {

// The game's own town; a town run names its mission always, since the game
// keeps the last one opened in its prefs.
inline const char *kBundledTown = "missions/town.mis";

// missions/benchTown<settlers>.mis beside kvgame, made from the bundled
// town.mis: the added settlers stand round the town's middle and its
// stonecutter takes them all, so every settler gets a job that walks and
// carries (to a rock, and its stone to the storehouse). False when town.mis
// has no TownObjects group.
inline bool writeTownMission(int settlers, std::string &name)
{
  const char *other = std::getenv("KVBENCH_GAME");
  const std::filesystem::path dir =
      std::filesystem::path(other && *other ? other : KV_GAME_EXE).parent_path() / "missions";
  std::ifstream in(dir / "town.mis");
  std::stringstream text;
  text << in.rdbuf();
  std::string mission = text.str();
  const std::string group = "new SimGroup(TownObjects) {\n";
  const size_t at = mission.find(group);
  if (at == std::string::npos)
    return false;
  std::string added;
  char line[256];
  for (int i = 0; i < settlers - 12; i++) {
    const double a = i * 0.7, r = 10 + i % 50;
    std::snprintf(line, sizeof(line),
                  "      new KVGameObj() { dataBlock = \"SettlerData\"; position = \"%.2f %.2f 0\"; "
                  "rotation = \"0 0 1 0\"; teamNumber = 1; };\n",
                  -256 + r * std::cos(a), -256 + r * std::sin(a));
    added += line;
  }
  mission.insert(at + group.size(), added);
  mission = "StonecutterBuilding.employeeMax = " + std::to_string(settlers) + ";\n" + mission;
  name = "missions/benchTown" + std::to_string(settlers) + ".mis";
  std::ofstream out(dir.parent_path() / name);
  out << mission;
  return bool(out);
}

// Echo "B: settlers <settlers> <with a job> <carrying a load>" (a console
// line holds at most a few hundred characters: one statement a line).
inline const char *kCountSettlers[] = {
    "function B_one(%s) { $B::n++; %c = townComponent(%s, $CID_CHARACTER); "
    "if (isObject(%c) && %c.hasWork()) $B::w++; if (%s.carry) $B::l++; }",
    "$B::n = 0; $B::w = 0; $B::l = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) "
    "if (TownObjects.getObject(%i).getDataBlock().getName() $= \"SettlerData\") B_one(TownObjects.getObject(%i)); "
    "echo(\"B: settlers \" @ $B::n SPC $B::w SPC $B::l);",
};

// Whether the client's connection has a control object: without one the
// view draws no world, only the HUD over black (a town whose ghost-always
// objects outnumber a connection's ghosts leaves the camera without one).
inline bool clientHasControlObject(Game &game)
{
  game.type("echo(\"B: control \" @ ServerConnection.getControlObject());");
  const std::string prefix = "B: control ";
  const std::string line = game.waitFor(prefix);
  return !line.empty() && std::atoi(line.c_str() + prefix.size()) > 0;
}
inline const char *kNoWorldDrawn =
    "the client has no control object, so no world was drawn (more ghost-always objects than a connection ghosts?)";

} // namespace kvbench
