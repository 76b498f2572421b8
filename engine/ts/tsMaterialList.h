// TSMaterialList: a shape's material list, the base names and textures plus
// the per-material flags and auxiliary-map links that shape rendering reads.
#pragma once

#include "dgl/materialList.h"

class TSMaterialList : public MaterialList {
  typedef MaterialList Parent;

public:
  enum Flags : U32 {
    WrapS = 0x1,
    WrapT = 0x2,
    Translucent = 0x4,
    Additive = 0x8,
    Subtractive = 0x10,
    SelfIlluminating = 0x20,
    NeverEnvMap = 0x40,
    NoMipMap = 0x80,
    ZeroBorderMipMap = 0x100,
    IflMaterial = 0x08000000,
    IflFrame = 0x10000000,
    DetailMapOnly = 0x20000000,
    BumpMapOnly = 0x40000000,
    ReflectanceMapOnly = 0x80000000,
    AuxiliaryMap = DetailMapOnly | BumpMapOnly | ReflectanceMapOnly,
  };

  TSMaterialList() = default;
  TSMaterialList(const TSMaterialList &other);
  ~TSMaterialList() override;

  U32 getFlags(U32 index) const { return index < U32(mFlags.size()) ? mFlags[index] : 0; }
  void setFlags(U32 index, U32 value)
  {
    if (index < U32(mFlags.size()))
      mFlags[index] = value;
  }
  // A reflectance map of -1 becomes the new entry's own index.
  void push(const char *name, U32 flags, S32 reflectanceMap = -1, S32 bumpMap = -1, S32 detailMap = -1,
            F32 detailScale = 1.0f, F32 reflectionAmount = 1.0f);
  // Slot takes the texture (with a lock) and the name of source.
  void remap(U32 slot, U32 source);
  void setSize(U32 count);

  // The shape file form for the shape version being read or written.
  bool read(Stream &stream, S32 shapeVersion);
  bool write(Stream &stream) const;

  void loadMaterial(U32 index, const char *folder = nullptr) override;
  void free() override;

  Vector<U32> mFlags;
  Vector<S32> mReflectanceMaps;
  Vector<S32> mBumpMaps;
  Vector<S32> mDetailMaps;
  Vector<F32> mDetailScales;
  Vector<F32> mReflectionAmounts;

private:
  Vector<bool> mSharedName; // names borrowed from another slot by remap
};
