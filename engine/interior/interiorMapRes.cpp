/*
 * Turns the text of a brush map into entities, convex brushes and a list of texture names. Both
 * entry points set up the tokenizer and call parse, which descends from the map through entities
 * and brushes to single planes, then drops the tokenizer, builds the windings and numbers the
 * brushes. The parsing methods share one token position, and the entity, brush and plane readers
 * start with their opening brace or parenthesis as the current token. The notation is settled at
 * the first plane and then holds for the whole map.
 */
#include "interior/interiorMapRes.h"

#include <cmath>
#include <cstdlib>

#include "console/core/console.h"
#include "core/stream.h"
#include "core/tokenizer.h"
#include "platform/platform.h"

namespace {

const char *const QuakeFormatMessage =
    "The latest Quake 3 format is incompatible with this version of brevix. Please use an older format.";

struct KindName {
  const char *name;
  S32 kind;
};
// The numbers match BrushKind in the header, so the two must change together. Brushes of a class
// without an entry are reported by parseEntity and skipped.
const KindName KindNames[] = {{"worldspawn", 0}, {"detail", 1}, {"collision", 2}, {"portal", 3}, {"trigger", 4}};

// The six base axes of the map compilers: normal, s axis, t axis.
const F32 BaseAxes[6][3][3] = {
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
};

} // namespace

const char *InteriorMapResource::Entity::getValue(const char *key) const
{
  for (const auto &p : properties)
    if (dStricmp(p.first, key) == 0)
      return p.second;
  return nullptr;
}

// Defined here because the header only forward declares Tokenizer, and destroying the unique_ptr
// needs the complete type.
InteriorMapResource::InteriorMapResource() = default;
InteriorMapResource::~InteriorMapResource() = default;

ResourceInstance *InteriorMapResource::create(Stream &stream)
{
  // A failed read frees the resource through the unique_ptr; on success release hands it to the
  // caller.
  auto res = std::make_unique<InteriorMapResource>();
  if (!res->read(stream))
    return nullptr;
  return res.release();
}

bool InteriorMapResource::read(Stream &stream)
{
  mTok = std::make_unique<Tokenizer>();
  if (!mTok->openFile(&stream)) {
    Con::errorf("InteriorMapResource::read: the brush map cannot be read.");
    return false;
  }
  return parse();
}

bool InteriorMapResource::readText(const char *text, U32 size)
{
  mTok = std::make_unique<Tokenizer>();
  mTok->openBuffer(text, size);
  return parse();
}

// The later steps run even when parseMap refuses the map, so brushes read up to then also get
// windings and ids. Ids follow the order in the text: three brushes become 0, 1 and 2.
bool InteriorMapResource::parse()
{
  bool parsed = parseMap();
  mTok.reset();
  for (auto &b : brushes)
    b->buildWindings();
  for (auto &b : brushes)
    b->mID = S32(nextBrushId++);
  for (auto &b : brushes)
    if (b->mStatus != ConvexBrush::Good)
      Con::errorf("%s", b->mDebugInfo ? b->mDebugInfo : "A brush could not be built.");
  return parsed;
}

bool InteriorMapResource::advance(bool crossLine)
{
  mTok->advanceToken(crossLine);
  return mTok->getToken()[0] != 0;
}

// Moves on before reading, so the caller must stand on the token before the number. Text that is
// not a number gives 0.
F32 InteriorMapResource::nextFloat()
{
  advance(false);
  return F32(std::atof(mTok->getToken()));
}

// The search ignores case, so "Wall" followed by "WALL" gives one index. New names go at the end,
// which keeps indices already stored in faces valid.
U32 InteriorMapResource::getTextureIndex(const char *name)
{
  S32 i = findTexture(name);
  if (i >= 0)
    return U32(i);
  // The spelling of the map is kept: texture files are looked up by it, and
  // an earlier key or class of another case must not replace it.
  textures.push_back(StringTable->insert(name, true));
  return U32(textures.size() - 1);
}

S32 InteriorMapResource::findTexture(const char *name) const
{
  for (size_t i = 0; i < textures.size(); i++)
    if (dStricmp(textures[i], name) == 0)
      return S32(i);
  return -1;
}

bool InteriorMapResource::parseMap()
{
  mTok->reset();
  while (advance(true)) {
    if (mTok->getToken()[0] != '{')
      continue;
    parseEntity();
    // The return value of parseEntity is not used; a refusal is seen from the notation that
    // parsePlane has set.
    if (notation == BrushDef) {
      Con::errorf("%s", QuakeFormatMessage);
      return false;
    }
    while (mTok->getToken()[0] != '}' && advance(true)) {
    }
  }
  // Ensures that worldspawn is set whenever true is returned. geometryScale keeps its initial 1,
  // in step with the default property.
  if (!worldspawn) {
    auto e = std::make_unique<Entity>();
    e->className = StringTable->insert("worldspawn");
    const char *defaults[][2] = {{"classname", "worldspawn"},   {"detail_number", "0"},
                                 {"min_pixels", "250"},         {"geometry_scale", "1.0"},
                                 {"light_geometry_scale", "32.0"}, {"ambient_color", "0 0 0"},
                                 {"emergency_ambient_color", "0 0 0"}, {"mapversion", "220"}};
    for (auto &d : defaults)
      e->properties.emplace_back(StringTable->insert(d[0]), StringTable->insert(d[1]));
    worldspawn = e.get();
    entities.push_back(std::move(e));
  }
  return true;
}

// Tracks the brace depth: 1 is inside the entity, where tokens come as key and value, 2 is a brush
// or patch, and 0 ends the entity. For an entity with one brush it goes 1, 2, 1, 0. Running out of
// text also returns true.
bool InteriorMapResource::parseEntity()
{
  if (mTok->getToken()[0] != '{') {
    Con::errorf("InteriorMapResource::parseEntity() not at the beginning of an entity - token is %s line %d",
                mTok->getToken(), mTok->getCurrentLine());
    return false;
  }
  entities.push_back(std::make_unique<Entity>());
  Entity &entity = *entities.back();
  entity.className = StringTable->insert("unknown");
  entity.line = mTok->getTokenLine();
  S32 depth = 1;
  for (;;) {
    if (!advance(true))
      return true;
    const char *tok = mTok->getToken();
    if (tok[0] == '{')
      depth++;
    else if (tok[0] == '}')
      depth--;
    if (depth == 1) {
      if (tok[0] == '}')
        continue;
      StringTableEntry key = StringTable->insert(tok);
      entity.propertyLines.push_back(mTok->getTokenLine());
      advance(false);
      StringTableEntry value = StringTable->insert(mTok->getToken());
      entity.properties.emplace_back(key, value);
      if (dStricmp(key, "classname") == 0)
        entity.className = value;
    } else if (depth == 2 && tok[0] == '{') {
      // Looks at the token after the brace to tell a patch from a brush, then steps back, because
      // parseBrush records the line of the brace.
      advance(true);
      bool patch = mTok->tokenICmp("patchDef2");
      if (!patch && !mTok->tokenICmp("brushDef") && mTok->getToken()[0] != '(')
        Con::errorf("InteriorMapResource::parseEntity() unknown brush entity - token is %s line %d", mTok->getToken(),
                    mTok->getCurrentLine());
      mTok->regressToken(true);
      if (mTok->getToken()[0] != '{') {
        Con::errorf("InteriorMapResource::parseEntity() failed to return to the beginning of a subobject - token "
                    "is %s line %d",
                    mTok->getToken(), mTok->getCurrentLine());
        continue;
      }
      if (patch)
        skipBlock();
      else {
        // The class name is "unknown" until the classname pair has been read, so that pair must
        // come before the entity's brushes.
        S32 kind = -1;
        for (const KindName &k : KindNames)
          if (dStricmp(entity.className, k.name) == 0)
            kind = k.kind;
        if (kind >= 0)
          parseBrush(kind);
        else {
          Con::errorf("InteriorMapResource::parseEntity() unknown entity %s with brushes", entity.className);
        }
        if (notation == BrushDef)
          return false;
      }
      while (mTok->getToken()[0] != '}' && advance(true)) {
      }
      // The closing brace was already consumed while reading the subobject, so the depth is set
      // back by hand.
      if (mTok->getToken()[0] == '}')
        depth = 1;
      else {
        Con::errorf("InteriorMapResource::parseEntity() failure to parse to the end of a subobject");
        Con::errorf("InteriorMapResource::parseEntity() entity is %s token is %s line %d", entity.className,
                    mTok->getToken(), mTok->getCurrentLine());
        return true;
      }
    } else if (depth == 0) {
      // Decided at the closing brace, when the properties have been read. If several entities are
      // worldspawn, the last one wins.
      if (dStricmp(entity.className, "worldspawn") == 0) {
        worldspawn = &entity;
        if (const char *scale = entity.getValue("geometry_scale"))
          geometryScale = F32(std::atof(scale));
      }
      return true;
    }
  }
}

// Stops on the brace that matches the current opening one, so the caller's search for a closing
// brace ends at once.
void InteriorMapResource::skipBlock()
{
  S32 depth = 1;
  while (depth > 0 && advance(true)) {
    if (mTok->getToken()[0] == '{')
      depth++;
    else if (mTok->getToken()[0] == '}')
      depth--;
  }
}

// The brush is listed before its planes are read, because parsePlane works on the last brush. The
// three vectors filled here share one index.
bool InteriorMapResource::parseBrush(S32 kind)
{
  auto brush = std::make_unique<ConvexBrush>();
  brush->mType = kind;
  brush->mOwnerEntity = entities.back()->className;
  brushes.push_back(std::move(brush));
  brushEntity.push_back(U32(entities.size() - 1));
  brushLines.push_back(mTok->getTokenLine());
  S32 depth = 1;
  while (depth > 0) {
    if (!advance(true))
      return true;
    char first = mTok->getToken()[0];
    if (first == '(')
      parsePlane();
    else if (first == '{')
      depth++;
    else if (first == '}')
      depth--;
    if (notation == BrushDef)
      return false;
  }
  return true;
}

bool InteriorMapResource::parsePlane()
{
  Point3F p[3];
  for (int i = 0; i < 3; i++) {
    p[i].x = nextFloat();
    p[i].y = nextFloat();
    p[i].z = nextFloat();
    advance(false); // ")"
    if (i < 2)
      advance(true); // "("
  }
  ConvexBrush &brush = *brushes.back();
  PlaneF plane(1, 0, 0, 0);
  // The product is zero when points coincide or lie on one line: (0,0,0), (1,0,0), (2,0,0) give
  // (-1,0,0) x (1,0,0) = 0. The face is still read and added with the default plane, which keeps
  // the tokens in step.
  Point3F cross = mCross(p[0] - p[1], p[2] - p[1]);
  if (cross.lenSquared() > 0.0f)
    plane.set(p[0], p[1], p[2]);
  else {
    brush.mStatus = ConvexBrush::Malformed;
    brush.mDebugInfo = StringTable->insert("This brush was exported improperly with badly formed plane points. Please "
                                           "validate the brushes in your modelling tool before export.");
  }
  // A parenthesis in place of the texture name means BrushDef. Any other token is put back for
  // parseTexGen.
  if (notation == Unknown) {
    advance(false);
    if (mTok->getToken()[0] == '(')
      notation = BrushDef;
    mTok->regressToken(true);
    if (notation == BrushDef)
      return false;
  }
  PlaneF s, t;
  F32 sx = 1, sy = 1;
  U32 texture = 0;
  parseTexGen(s, t, sx, sy, texture, plane);
  for (const Point3F &q : p)
    brush.mPlanePoints.push_back(q);
  brush.addFace(plane, s, t, sx, sy, textures.empty() ? "" : textures[texture], texture);
  return true;
}

bool InteriorMapResource::parseTexGen(PlaneF &s, PlaneF &t, F32 &sx, F32 &sy, U32 &texture, const Point3F &normal)
{
  advance(false);
  texture = getTextureIndex(mTok->getToken());
  if (notation == Unknown) {
    advance(false);
    notation = mTok->getToken()[0] == '[' ? TextureAxis : Standard;
    mTok->regressToken(true);
  }
  if (notation == TextureAxis)
    return parseAxisTexGen(s, t, sx, sy);
  return parseQuakeTexGen(s, t, sx, sy, normal);
}

// The rotation is read and dropped. The scale divides the axis but not the offset: axis (1,0,0),
// offset 16 and scale 0.5 give (2,0,0,16), which is 32 at x = 8. A zero scale leaves the axis as
// read.
bool InteriorMapResource::parseAxisTexGen(PlaneF &s, PlaneF &t, F32 &sx, F32 &sy)
{
  advance(false); // "["
  s.x = nextFloat(), s.y = nextFloat(), s.z = nextFloat(), s.d = nextFloat();
  advance(false); // "]"
  advance(false); // "["
  t.x = nextFloat(), t.y = nextFloat(), t.z = nextFloat(), t.d = nextFloat();
  advance(false); // "]"
  advance(false); // rotation
  sx = nextFloat();
  sy = nextFloat();
  if (sx != 0.0f)
    s.x /= sx, s.y /= sx, s.z /= sx;
  if (sy != 0.0f)
    t.x /= sy, t.y /= sy, t.z /= sy;
  return true;
}

bool InteriorMapResource::parseQuakeTexGen(PlaneF &s, PlaneF &t, F32 &sx, F32 &sy, const Point3F &normal)
{
  F32 xOffset = nextFloat(), yOffset = nextFloat(), rotation = nextFloat();
  sx = nextFloat();
  sy = nextFloat();
  Point3F n = normal;
  n.normalize();
  // Picks the base axis closest to the normal. The comparison is strict, so a tie goes to the
  // earlier entry: a normal halfway between +z and +x takes +z.
  U32 best = 0;
  F32 bestDot = 0.0f;
  for (U32 i = 0; i < 6; i++) {
    F32 d = n.x * BaseAxes[i][0][0] + n.y * BaseAxes[i][0][1] + n.z * BaseAxes[i][0][2];
    if (d > bestDot) {
      bestDot = d;
      best = i;
    }
  }
  F32 axis[2][3];
  for (int v = 0; v < 2; v++)
    for (int c = 0; c < 3; c++)
      axis[v][c] = BaseAxes[best][v + 1][c];
  auto firstNonZero = [](const F32 *v) { return v[0] != 0.0f ? 0 : (v[1] != 0.0f ? 1 : 2); };
  // Each base axis has one non-zero component, so a and b are the two coordinates to rotate in.
  // For an upward face, s (1,0,0) and t (0,-1,0) give 0 and 1, and 90 degrees turns s into (0,1,0)
  // and t into (1,0,0).
  int a = firstNonZero(axis[0]), b = firstNonZero(axis[1]);
  F32 angle = rotation * 0.0055555557f * F32(M_PI);
  F32 c = std::cos(angle), si = std::sin(angle);
  for (auto &v : axis) {
    F32 va = v[a], vb = v[b];
    v[a] = c * va - si * vb;
    v[b] = si * va + c * vb;
  }
  // A zero scale counts as 1 here, and the offsets are stored unscaled.
  F32 isx = sx != 0.0f ? 1.0f / sx : 1.0f, isy = sy != 0.0f ? 1.0f / sy : 1.0f;
  s = PlaneF(axis[0][0] * isx, axis[0][1] * isx, axis[0][2] * isx, xOffset);
  t = PlaneF(axis[1][0] * isy, axis[1][1] * isy, axis[1][2] * isy, yOffset);
  return true;
}
