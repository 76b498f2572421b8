// InteriorMapResource: a brush map (".map" text in the standard or the
// texture-axis notation): its entities with their properties, the convex
// brushes of the entities that carry geometry, and the texture names the
// brush faces use. Patches are skipped; the brush-definition notation is
// refused and fails the resource.
#pragma once

#include <memory>
#include <vector>

#include "collision/convexBrush.h"
#include "core/resManager.h"
#include "core/stringTable.h"

class Stream;
class Tokenizer;

class InteriorMapResource : public ResourceInstance {
public:
  enum Notation { Unknown = 0, TextureAxis = 1, Standard = 2, BrushDef = 3 };
  enum BrushKind { Structural = 0, Detail = 1, Collision = 2, PortalBrush = 3, TriggerBrush = 4 };

  struct Entity {
    StringTableEntry className;
    std::vector<std::pair<StringTableEntry, StringTableEntry>> properties;
    std::vector<U32> propertyLines; // per property, its line in the text
    U32 line = 0;                   // the line of the entity's opening brace
    // The value of the first property of that key (any case), or null.
    const char *getValue(const char *key) const;
  };

  InteriorMapResource();
  ~InteriorMapResource() override;

  // The ".map" loader: a new resource, or null when it cannot be read.
  static ResourceInstance *create(Stream &stream);
  // False when the stream cannot be read or the notation is refused.
  bool read(Stream &stream);
  bool readText(const char *text, U32 size);

  U32 getTextureIndex(const char *name);
  S32 findTexture(const char *name) const;

  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<StringTableEntry> textures;
  std::vector<std::unique_ptr<ConvexBrush>> brushes;
  std::vector<U32> brushEntity; // per brush, its entity's index
  std::vector<U32> brushLines;  // per brush, the line of its opening brace
  S32 notation = Unknown;
  F32 geometryScale = 1.0f;
  bool texturesPrepared = false;
  // The geometry scale is applied to the shared brushes once (InteriorMap).
  bool brushesScaled = false;
  U32 nextBrushId = 0;
  Entity *worldspawn = nullptr;

private:
  bool parse();
  bool parseMap();
  bool parseEntity();
  bool parseBrush(S32 kind);
  bool parsePlane();
  bool parseTexGen(PlaneF &s, PlaneF &t, F32 &sx, F32 &sy, U32 &texture, const Point3F &normal);
  bool parseAxisTexGen(PlaneF &s, PlaneF &t, F32 &sx, F32 &sy);
  bool parseQuakeTexGen(PlaneF &s, PlaneF &t, F32 &sx, F32 &sy, const Point3F &normal);
  void skipBlock();
  bool advance(bool crossLine);
  F32 nextFloat();

  std::unique_ptr<Tokenizer> mTok;
};
