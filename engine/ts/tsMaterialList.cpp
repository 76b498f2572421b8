/*
 * Holds each material's flags, auxiliary-map indices and scales in vectors that run parallel to
 * the base class's names and textures, so one index means the same material in each. Entries
 * arrive through push or read, and remap can then make a slot borrow another slot's texture and
 * name. Borrowed names are marked, because free must clear them before the base class takes over.
 * When a texture is loaded, the entry's flags pick the texture kind and the base class does the
 * rest.
 */
#include "ts/tsMaterialList.h"

#include "core/stream.h"
#include "platform/platform.h"

TSMaterialList::TSMaterialList(const TSMaterialList &other)
    : MaterialList(other), mFlags(other.mFlags), mReflectanceMaps(other.mReflectanceMaps),
      mBumpMaps(other.mBumpMaps), mDetailMaps(other.mDetailMaps), mDetailScales(other.mDetailScales),
      mReflectionAmounts(other.mReflectionAmounts)
{
  // The marks are not taken from other: each slot starts as owner of its name, which relies on the
  // base copy giving it one.
  mSharedName.setSize(size());
  for (U32 i = 0; i < size(); i++)
    mSharedName[i] = false;
}

// Inside a destructor the call resolves to this class's free, so borrowed names are cleared before
// the base destructor runs.
TSMaterialList::~TSMaterialList() { free(); }

void TSMaterialList::push(const char *name, U32 flags, S32 reflectanceMap, S32 bumpMap, S32 detailMap,
                          F32 detailScale, F32 reflectionAmount)
{
  U32 index = addMaterial(name);
  mFlags.push_back(flags);
  mReflectanceMaps.push_back(reflectanceMap == -1 ? S32(index) : reflectanceMap);
  mBumpMaps.push_back(bumpMap);
  mDetailMaps.push_back(detailMap);
  mDetailScales.push_back(detailScale);
  mReflectionAmounts.push_back(reflectionAmount);
  mSharedName.push_back(false);
}

void TSMaterialList::remap(U32 slot, U32 source)
{
  // Mapping a slot to itself would free the name and then keep the dead pointer.
  if (slot >= size() || source >= size() || slot == source)
    return;
  mMaterials[slot] = mMaterials[source];
  if (!mSharedName[slot])
    dFree(mMaterialNames[slot]);
  mMaterialNames[slot] = mMaterialNames[source];
  mSharedName[slot] = true;
}

// Resizes only this class's vectors, not the names or textures, so read calls it after the base
// class has its entries.
void TSMaterialList::setSize(U32 count)
{
  mFlags.setSize(count);
  mReflectanceMaps.setSize(count);
  mBumpMaps.setSize(count);
  mDetailMaps.setSize(count);
  mDetailScales.setSize(count);
  mReflectionAmounts.setSize(count);
  mSharedName.setSize(count);
}

static bool endsWithIfl(const char *name)
{
  const char *dot = name ? dStrrchr(name, '.') : nullptr;
  return dot && dStricmp(dot, ".ifl") == 0;
}

bool TSMaterialList::read(Stream &stream, S32 v)
{
  if (!Parent::read(stream))
    return false;
  const U32 n = size();
  setSize(n);
  // Defaults go in first because older files lack some sections: a version 12 file supplies detail
  // scales but keeps a reflection amount of 1.
  for (U32 i = 0; i < n; i++) {
    mSharedName[i] = false;
    mFlags[i] = WrapS | WrapT;
    mReflectanceMaps[i] = S32(i);
    mBumpMaps[i] = -1;
    mDetailMaps[i] = -1;
    mDetailScales[i] = 1.0f;
    mReflectionAmounts[i] = 1.0f;
  }
  if (v >= 2)
    for (U32 i = 0; i < n; i++)
      stream.read(&mFlags[i]);
  if (v >= 5) {
    for (U32 i = 0; i < n; i++)
      stream.read(&mReflectanceMaps[i]);
    for (U32 i = 0; i < n; i++)
      stream.read(&mBumpMaps[i]);
    for (U32 i = 0; i < n; i++)
      stream.read(&mDetailMaps[i]);
  }
  if (v >= 12)
    for (U32 i = 0; i < n; i++)
      stream.read(&mDetailScales[i]);
  if (v >= 21)
    for (U32 i = 0; i < n; i++)
      stream.read(&mReflectionAmounts[i]);
  for (U32 i = 0; i < n; i++) {
    if (v < 16 && (mFlags[i] & Translucent))
      mFlags[i] |= NeverEnvMap;
    // Before version 6 only the name's extension tells an IFL entry; from then on the flag
    // decides.
    if ((mFlags[i] & IflMaterial) || (v < 6 && endsWithIfl(mMaterialNames[i]))) {
      dFree(mMaterialNames[i]);
      mMaterialNames[i] = nullptr;
    }
  }
  return stream.getStatus() == Stream::Ok;
}

bool TSMaterialList::write(Stream &stream) const
{
  // Every section is written whatever the version, so the result suits a reader at version 21 or
  // later.
  stream.write(U8(1));
  stream.write(U32(size()));
  for (U32 i = 0; i < size(); i++) {
    // A name the reader drops (IFL entries) still needs a placeholder.
    const char *name = mMaterialNames[i] ? mMaterialNames[i] : "ifl";
    stream.writeString(name);
  }
  for (U32 i = 0; i < size(); i++)
    stream.write(mFlags[i]);
  for (U32 i = 0; i < size(); i++)
    stream.write(mReflectanceMaps[i]);
  for (U32 i = 0; i < size(); i++)
    stream.write(mBumpMaps[i]);
  for (U32 i = 0; i < size(); i++)
    stream.write(mDetailMaps[i]);
  for (U32 i = 0; i < size(); i++)
    stream.write(mDetailScales[i]);
  for (U32 i = 0; i < size(); i++)
    stream.write(mReflectionAmounts[i]);
  return stream.getStatus() == Stream::Ok;
}

void TSMaterialList::loadMaterial(U32 index, const char *folder)
{
  if (index >= size())
    return;
  U32 flags = mFlags[index];
  // NoMipMap wins when both mipmap flags are set.
  setTextureKind((flags & NoMipMap) ? TexPlain : (flags & ZeroBorderMipMap) ? TexZeroBorder : TexModel);
  Parent::loadMaterial(index, folder);
}

void TSMaterialList::free()
{
  for (U32 i = 0; i < size(); i++)
    if ((i < U32(mFlags.size()) && (mFlags[i] & IflMaterial)) || (i < U32(mSharedName.size()) && mSharedName[i]))
      mMaterialNames[i] = nullptr;
  mFlags.clear();
  mReflectanceMaps.clear();
  mBumpMaps.clear();
  mDetailMaps.clear();
  mDetailScales.clear();
  mReflectionAmounts.clear();
  mSharedName.clear();
  Parent::free();
}
