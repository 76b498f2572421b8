/*
 * Writes a shape's lighting options and light-group ghost ids into an update and reads them back,
 * and supplies the terrain's ground-light sampler. The two update functions share one field order
 * and one set of bit widths, so a change to either needs the same change in the other. The sampler
 * is not called from here: a static initializer places it in the shared hook table.
 */
#include "game/objectLighting.h"

#include "core/bitStream.h"
#include "sim/groundLight.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"

namespace {

// A light-map texel's three 5-bit channels (0 to 31).
ColorI lightMapTexel(void *map, U32 x, U32 y)
{
  // Rows are 512 texels long and bit 0 is skipped: texel 0x0042 gives 1, 1 and 0.
  const U16 texel = static_cast<const U16 *>(map)[y * 512 + x];
  return ColorI(U8((texel >> 1) & 31), U8((texel >> 6) & 31), U8((texel >> 11) & 31), 255);
}

// The ground light of a terrain block: its light map under the point.
bool terrainGroundLight(SceneObject *object, const Point3F &c, ColorF &out)
{
  TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(object);
  if (!terrain || !terrain->getLightMap())
    return false;
  out = GroundLight::terrainSample(F32(terrain->getSquareSizeField()), terrain->getPosition(), c, lightMapTexel,
                                   terrain->getLightMap());
  return true;
}

const bool gGroundLightInstalled = (groundLightHooks().terrainSample = terrainGroundLight, true);

} // namespace

namespace ObjectLighting {

void pack(SceneObject &object, const Vector<S32> &lightIds, NetConnection *connection, BitStream *stream)
{
  stream->writeFlag(object.receiveSunLight);
  stream->writeFlag(object.useAdaptiveSelfIllumination);
  stream->writeFlag(object.useCustomAmbientLighting);
  stream->writeFlag(object.customAmbientSelfIllumination);
  const ColorF &c = object.customAmbientLighting;
  // Clamped, then cut rather than rounded: 0.5 is sent as 127 and comes back as about 0.498.
  for (F32 channel : {c.red, c.green, c.blue, c.alpha})
    stream->write(U8(mClampF(channel, 0.0f, 1.0f) * 255.0f));
  stream->writeFlag(object.receiveLMLighting);
  if (object.isServerObject())
    object.resolveLightGroupGhosts(connection);
  // Counted after the resolve above, which can rebuild the list behind lightIds. The cap of 7 is
  // the largest count that 3 bits hold.
  const U32 count = getMin(U32(lightIds.size()), U32(MaxLightGroups));
  stream->writeInt(S32(count), 3);
  for (U32 i = 0; i < count; i++)
    stream->writeInt(lightIds[i], NetConnection::GhostIndexBitSize);
}

void unpack(SceneObject &object, Vector<S32> &lightIds, BitStream *stream)
{
  object.receiveSunLight = stream->readFlag();
  object.useAdaptiveSelfIllumination = stream->readFlag();
  object.useCustomAmbientLighting = stream->readFlag();
  object.customAmbientSelfIllumination = stream->readFlag();
  U8 channels[4];
  for (U8 &channel : channels)
    stream->read(&channel);
  object.customAmbientLighting =
      ColorF(channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f);
  object.receiveLMLighting = stream->readFlag();
  lightIds.clear();
  const S32 count = stream->readInt(3);
  for (S32 i = 0; i < count; i++)
    lightIds.push_back(stream->readInt(NetConnection::GhostIndexBitSize));
}

} // namespace ObjectLighting
