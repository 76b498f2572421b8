// InteriorResource: the loaded ".dif" file. It owns the Interior of every
// detail level, the sub-interiors that pathed parts move, trigger volumes,
// pathed-part descriptions, force fields, named special nodes and game
// entities. Read field by field; any damage fails the whole resource with a
// console line. write gives the same form back (used by tools/kvinterior).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/resManager.h"
#include "interior/forceField.h"
#include "interior/interior.h"
#include "math/mQuat.h"

class Stream;

// Name and value pairs; each side holds at most 31 characters.
class InteriorDictionary {
public:
  static constexpr U32 MaxLength = 31;
  struct Entry {
    char name[MaxLength + 1];
    char value[MaxLength + 1];
  };
  bool read(class DifReader &in);
  void write(class DifWriter &out) const;
  void add(const char *name, const char *value);
  std::vector<Entry> entries;
};

class InteriorResource : public ResourceInstance {
public:
  static constexpr U32 FileVersion = 44;

  struct TriggerRecord {
    std::string name;
    StringTableEntry dataBlock = nullptr;
    InteriorDictionary dictionary;
    Point3F offset{0, 0, 0};
    std::vector<Point3F> points;
    std::vector<PlaneF> planes;
    struct Edge {
      U32 words[4];
    };
    std::vector<Edge> edges;
  };
  struct WayPoint {
    Point3F position{0, 0, 0};
    QuatF rotation{0, 0, 0, 1};
    U32 msToNext = 0;
    U32 smoothingType = 0;
  };
  struct PathedPartRecord {
    StringTableEntry name = nullptr;
    StringTableEntry dataBlock = nullptr;
    U32 interiorIndex = 0;
    U32 spare = 0; // not stored; always 0
    Point3F offset{0, 0, 0};
    std::vector<U32> triggerIds;
    std::vector<WayPoint> wayPoints;
    U32 totalTime = 0;
    InteriorDictionary dictionary;
  };
  struct SpecialNode {
    StringTableEntry name = nullptr;
    Point3F position{0, 0, 0};
  };
  struct GameEntity {
    StringTableEntry dataBlock = nullptr;
    StringTableEntry gameClass = nullptr;
    Point3F position{0, 0, 0};
    InteriorDictionary dictionary;
  };

  // The ".dif" loader: a new resource, or null when the file is damaged.
  static ResourceInstance *create(Stream &stream);

  bool read(Stream &stream);
  bool write(Stream &stream) const;

  std::vector<std::unique_ptr<Interior>> detailLevels;
  std::vector<std::unique_ptr<Interior>> subInteriors;
  std::vector<std::unique_ptr<TriggerRecord>> triggers;
  std::vector<std::unique_ptr<PathedPartRecord>> pathedParts;
  std::vector<std::unique_ptr<ForceField>> forceFields;
  std::vector<std::unique_ptr<SpecialNode>> specialNodes;
  std::vector<std::unique_ptr<GameEntity>> gameEntities;
  bool hasEntities = false; // written with the entity flag 2
};

// The loaders the engine main registers for ".dif" and ".map".
ResourceInstance *interiorResourceLoader(Stream &stream);
ResourceInstance *brushMapLoader(Stream &stream);
