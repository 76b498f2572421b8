// MaterialPropertyMap: the surface properties of the materials (a sound
// number, two colours, a detail map and an environment map with its factor),
// one object named "MaterialPropertyMap" made by the game's start-up and
// filled by the script function addMaterialMapping. The subsystems that read
// an entry decide what its values mean.
#pragma once

#include "console/sim/simObject.h"
#include "core/tVector.h"
#include "math/mColor.h"

class MaterialPropertyMap : public SimObject {
  typedef SimObject Parent;

public:
  struct MaterialPropertyEntry {
    StringTableEntry name = nullptr;
    StringTableEntry detailMapName = nullptr;
    StringTableEntry environMapName = nullptr;
    F32 environFactor = 0.0f;
    S32 sound = -1;
    ColorF colors[2] = {ColorF(0, 0, 0, 1), ColorF(0, 0, 0, 1)};
  };

  DECLARE_CONOBJECT(MaterialPropertyMap);
  MaterialPropertyMap();
  ~MaterialPropertyMap() override;

  // The entry of a material name, any letter case; null when there is none.
  const MaterialPropertyEntry *getMapEntry(const char *name) const;
  S32 getIndexFromName(const char *name) const;
  U32 getEntryCount() const { return U32(mEntries.size()); }

  // argv[0] is the material name, the rest "detail:", "environment:",
  // "color:" and "sound:" properties. Always true.
  bool addMapping(S32 argc, const char **argv);

private:
  Vector<MaterialPropertyEntry> mEntries;
};
