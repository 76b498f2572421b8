// MaterialList: an ordered list of material names, each with the texture it
// loads to (with the list's texture kind and clamp flag, relative to a
// folder). Shapes, interiors, the sky and terrain materials keep their
// textures in one; ".dml" files are lists in the text form.
//
// Stream forms: binary, a version byte 1, a U32 count and the names as
// stream strings (a length byte, then the characters); text, one name per
// line up to an empty line or the end. Names are kept without their folders.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"

class Stream;

class MaterialList : public ResourceInstance {
public:
  // The longest text line kept whole.
  static constexpr U32 c_maxLineLength = 1024;

  MaterialList();
  MaterialList(const MaterialList &other);
  MaterialList(U32 count, const char **names);
  ~MaterialList() override;
  MaterialList &operator=(const MaterialList &) = delete;

  // Loads the texture of one material from the folder (or none); a texture
  // that keeps its bitmap is left as it is.
  virtual void loadMaterial(U32 index, const char *folder = nullptr);
  // Every name and texture goes.
  virtual void free();

  U32 addMaterial(const char *name);
  // True when every material with a name has a texture.
  bool load(const char *folder = nullptr);

  // The binary form, or the text form when the first byte is not 1.
  bool read(Stream &stream);
  // The text form, its first character already read (0: none).
  bool readText(Stream &stream, U8 first);
  // False for a name the form cannot hold (empty, or longer than a stream
  // string in the binary form, or than a line in the text form).
  bool write(Stream &stream) const;
  bool writeText(Stream &stream) const;

  U32 size() const { return U32(mMaterialNames.size()); }
  // The name at an index; null for a null entry.
  const char *getMaterialName(U32 index) const { return mMaterialNames[index]; }
  TextureHandle &getMaterial(U32 index) { return mMaterials[index]; }
  const TextureHandle &getMaterial(U32 index) const { return mMaterials[index]; }

  void setTextureKind(U32 kind) { mTextureKind = kind; }
  U32 getTextureKind() const { return mTextureKind; }
  void setClamp(bool clamp) { mClamp = clamp; }
  bool getClamp() const { return mClamp; }

protected:
  Vector<char *> mMaterialNames;
  Vector<TextureHandle> mMaterials;
  bool mClamp = false;
  U32 mTextureKind = TexPlain;
};

// The ".dml" loader: a new list read in the text form, or null (reported).
ResourceInstance *materialListLoader(Stream &stream);
