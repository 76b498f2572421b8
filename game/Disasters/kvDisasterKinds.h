// The disaster kinds, one row each in type order (the row's place is the
// type id, kept in saved games and scripts), each with its own header and
// source (its block, classes and disaster; see kvDisasterScenario.h):
//   X(ID, Name, what, dataField, dataHelp, rateField, rateHelp, slot, slotField)
// ID makes KVG::DT_<ID>; Name the script constant "$Disaster::<Name>", the
// map scenario's "has<Name>Scenario"/"get<Name>Scenario" and its rate field
// "disaster<Name>Rate"; what names the kind in the load error and the
// scenario's help; dataField/rateField (with their help) are the disaster
// settings' fields; slot is the kind's place in the map scenario (its field
// order and saved order), slotField its datablock field there.
#pragma once

#define KV_RATE_HELP(what)                                                                         \
  "This is used to set the frequency that " what " disaster is created and how often the disaster can respawn " \
  "(frequency, respawning time)."

#define KVG_DISASTER_KINDS(X)                                                                       \
  X(PLAGUE, Plague, "plague", "plagueData", "This field is used to set the plague disaster datablock.", "plague", \
    KV_RATE_HELP("a plague"), 6, "Plague")                                                          \
  X(FAMINE, Famine, "famine", "famineData", "This field is used to set the famine disaster datablock.", "famine", \
    KV_RATE_HELP("a famine"), 4, "Famine")                                                          \
  X(DROUGHT, Drought, "drought", "droughtData", "This field is used to set the drought disaster datablock.", \
    "drought", KV_RATE_HELP("a drought"), 2, "Drought")                                             \
  X(BANDIT, Bandit, "bandit attack", "banditData",                                                  \
    "This field is used to set the bandit attack disaster datablock.", "bandit", KV_RATE_HELP("a bandit attack"), \
    1, "Bandit")                                                                                    \
  X(ANIMAL, Animal, "animal attack", "animalData",                                                  \
    "This field is used to set the animal attack disaster datablock.", "animal", KV_RATE_HELP("a animal attack"), \
    0, "Animal")                                                                                    \
  X(TORNADO, Tornado, "tornado", "tornadoData", "This field is used to set the tornado disaster datablock.", \
    "tornado", KV_RATE_HELP("a tornado"), 7, "Tornado")                                             \
  X(FIRE, Fire, "fire", "fireData", "This field is used to set the fire disaster datablock.", "fire", \
    KV_RATE_HELP("a fire"), 5, "Fire")                                                              \
  X(EARTHQUAKE, Earthquake, "earthquake", "earthquakeData",                                         \
    "This field is used to set the earthquake disaster datablock.", "earthquake", KV_RATE_HELP("a earthquake"), \
    3, "Earthquake")                                                                                \
  X(ILLNESS, Illness, "illness", "illnessData", "This field is used to set the illness disaster datablock.", \
    "illness", KV_RATE_HELP("an illness"), 8, "Illness")                                            \
  X(MAGICCURSE, MagicCurse, "magic curse", "magicCurseData",                                        \
    "This field is used to set the magic curse disaster datablock.", "magiccurse",                  \
    KV_RATE_HELP("a magic curse"), 9, "MagicCurse")                                                 \
  X(CAVEIN, CaveIn, "cave-in", "caveInData", "This field is used to set the cave-in disaster datablock.", \
    "caveIn",                                                                                       \
    "This is used to set the frequency that a save-in disaster is create and how often the disaster can " \
    "respawn (frequency, respawning time).",                                                        \
    10, "Cavein")                                                                                   \
  X(TRAINHEIST, TrainHeist, "train heist", "trainHeistData",                                        \
    "This field is used to set the train heist disaster datablock.", "trainHeist", KV_RATE_HELP("a scenario"), \
    11, "TrainHeist")                                                                               \
  X(REPAIRRAIL, RepairRail, "repair rail", "repairRailData",                                        \
    "This fiels is used to set the repair railroad disaster datablock.", "repairRail",              \
    KV_RATE_HELP("a scenario"), 12, "RepairRail")

namespace KVG {

// Disaster type ids.
enum DisasterType {
#define KVG_DISASTER_ENUM(id, name, what, dataField, dataHelp, rateField, rateHelp, slot, slotField) \
  DT_##id,
  KVG_DISASTER_KINDS(KVG_DISASTER_ENUM)
#undef KVG_DISASTER_ENUM
  DT_COUNT,
  DT_NONE = 14,
};
static_assert(DT_COUNT == 13, "disaster types are saved as numbers");

// Sets "$Disaster::None" and "$Disaster::<Name>" of every kind (game start-up).
void RegisterDisasterConstants();

} // namespace KVG
