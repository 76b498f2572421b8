/*
 * Runs a storm on both sides of the network. The server's processTick counts time up to the strike
 * period and posts an event with two fractions to each client connection; on arrival the event
 * calls applyStrike, which builds the bolt and queues its thunder. From then on advanceTime ages
 * both lists and renderObject draws the bolts still listed. The datablock supplies textures and
 * sounds: its unpacked ids become pointers in onAdd, and preload closes the gaps in its arrays so
 * that they can be indexed by count.
 */
#include "game/fx/weatherLightning.h"

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/gameManagers.h"
#include "game/fx/lightning.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"

IMPLEMENT_CO_DATABLOCK_V1(WeatherLightningData);
IMPLEMENT_CO_NETOBJECT_V1(WeatherLightning);
IMPLEMENT_CO_SERVEREVENT_V1(WeatherLightningStrikeEvent);

S32 TypeWeatherLightningDataPtr = -1;
static DataBlockPtrType<WeatherLightningData> gWeatherLightningDataPtrType(&TypeWeatherLightningDataPtr,
                                                                           "TypeWeatherLightningDataPtr",
                                                                           "WeatherLightningData");

namespace {
constexpr U32 kDataBlockIdBits = 12;
constexpr S32 kFirstDataBlockId = 3;
constexpr U32 kStaticObjectType = 0x1;
constexpr U32 kEnvironmentObjectType = 0x2000;
constexpr U32 kTickMS = 32;
constexpr U32 kStrikeMask = 0xE1;
constexpr U32 kGhostIndexMax = 4096;

// A block's id goes out less 3 in 12 bits after a presence flag, so ids 3 to 4098 fit: id 10
// travels as 7. A null block costs the flag alone, and readId gives -1 for it.
void writeId(BitStream *stream, const SimObject *block)
{
  if (stream->writeFlag(block != nullptr))
    stream->writeInt(S32(block->getId()) - kFirstDataBlockId, kDataBlockIdBits);
}

S32 readId(BitStream *stream)
{
  return stream->readFlag() ? stream->readInt(kDataBlockIdBits) + kFirstDataBlockId : -1;
}

// Names first in case-insensitive order, empty names last; loads them on a
// client up to the first empty one and gives their number.
S32 sortAndLoad(StringTableEntry *names, TextureHandle *textures, S32 count, bool load)
{
  // Two empty names compare as equal and a null counts as empty, which keeps the ordering
  // consistent for the sort. {"b", "", "A"} becomes {"A", "b", ""} with a count of 2; the server
  // gets the same count without loading a texture.
  std::stable_sort(names, names + count, [](StringTableEntry a, StringTableEntry b) {
    const bool ea = !a || !a[0], eb = !b || !b[0];
    if (ea != eb)
      return eb;
    return !ea && dStricmp(a, b) < 0;
  });
  S32 n = 0;
  while (n < count && names[n] && names[n][0]) {
    if (load)
      textures[n] = TextureHandle(names[n], TexModel);
    n++;
  }
  return n;
}

// ceil(f x count) - 1: -1 when the group is empty.
S32 pick(MRandomLCG &random, S32 count) { return S32(std::ceil(random.randF() * F32(count))) - 1; }

GLuint textureOf(const TextureHandle *textures, S32 index)
{
  return index >= 0 ? textures[index].getGLTexture() : 0;
}
} // namespace

// ---- WeatherLightningData --------------------------------------------------------------

void WeatherLightningData::initPersistFields()
{
  Parent::initPersistFields();
  addField("strikeTextures", TypeFilename, Offset(strikeTextureNames, WeatherLightningData), MaxStrikeTextures);
  addField("flashTextures", TypeFilename, Offset(flashTextureNames, WeatherLightningData), MaxFlashTextures);
  addField("fuzzyTextures", TypeFilename, Offset(fuzzyTextureNames, WeatherLightningData), MaxFuzzyTextures);
  addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, WeatherLightningData));
  addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, WeatherLightningData), MaxThunders);
}

bool WeatherLightningData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // After unpackData only the ids are known, so they are looked up here. A pointer that is already
  // set, or an id of -1, is left alone, and a failed lookup is logged without failing the add.
  if (!strikeSound && strikeSoundId != -1 && !Sim::findObject(SimObjectId(strikeSoundId), strikeSound))
    Con::errorf("WeatherLightningData::onAdd: Invalid packet, bad datablockId(sound: %d", strikeSoundId);
  for (S32 i = 0; i < MaxThunders; i++)
    if (!thunderSounds[i] && thunderSoundIds[i] != -1 &&
        !Sim::findObject(SimObjectId(thunderSoundIds[i]), thunderSounds[i]))
      Con::errorf("WeahterLightningData::onAdd: Invalid packet, bad datablockId(sound: %d", thunderSoundIds[i]);
  return true;
}

bool WeatherLightningData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  numStrikeTextures = sortAndLoad(strikeTextureNames, strikeTextures, MaxStrikeTextures, !server);
  numFlashTextures = sortAndLoad(flashTextureNames, flashTextures, MaxFlashTextures, !server);
  numFuzzyTextures = sortAndLoad(fuzzyTextureNames, fuzzyTextures, MaxFuzzyTextures, !server);
  // Closes the gaps so that pick can index the first numThunders entries: {null, A, null, B}
  // becomes {A, B, null, null} with a count of 2. n never passes i, so no sound is overwritten
  // before it is read.
  S32 n = 0;
  for (S32 i = 0; i < MaxThunders; i++)
    if (thunderSounds[i])
      thunderSounds[n++] = thunderSounds[i];
  for (S32 i = n; i < MaxThunders; i++)
    thunderSounds[i] = nullptr;
  numThunders = n;
  return true;
}

void WeatherLightningData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Every slot is written, an empty one as an empty string, because no count is sent: unpackData
  // reads the same fixed number of names and ids in the same order.
  for (StringTableEntry name : strikeTextureNames)
    stream->writeString(name ? name : "");
  for (StringTableEntry name : flashTextureNames)
    stream->writeString(name ? name : "");
  for (StringTableEntry name : fuzzyTextureNames)
    stream->writeString(name ? name : "");
  writeId(stream, strikeSound);
  for (AudioProfile *sound : thunderSounds)
    writeId(stream, sound);
}

void WeatherLightningData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  for (StringTableEntry &name : strikeTextureNames)
    name = stream->readSTString();
  for (StringTableEntry &name : flashTextureNames)
    name = stream->readSTString();
  for (StringTableEntry &name : fuzzyTextureNames)
    name = stream->readSTString();
  strikeSoundId = readId(stream);
  for (S32 &id : thunderSoundIds)
    id = readId(stream);
}

// ---- WeatherLightning ----------------------------------------------------------------

WeatherLightning::WeatherLightning()
{
  addNetFlags(Ghostable | ScopeAlways);
  mTypeMask |= kStaticObjectType | kEnvironmentObjectType;
  allowBlocklessGhost();
}

void WeatherLightning::initPersistFields()
{
  Parent::initPersistFields();
  addField("strikesPerMinute", TypeS32, Offset(strikesPerMinute, WeatherLightning));
  addField("boltDeathAge", TypeF32, Offset(boltDeathAge, WeatherLightning));
}

void WeatherLightning::checkFields()
{
  if (strikesPerMinute < 1) {
    Con::warnf("WeatherLightning(%s): strikesPerMinute must be at least 1", getName() ? getName() : "");
    strikesPerMinute = 1;
  }
  // The negated test also catches a value that is not a number; 0, -1 and 61 all become 1.5.
  if (!(boltDeathAge > 0.0f) || boltDeathAge > 60.0f)
    boltDeathAge = 1.5f;
}

bool WeatherLightning::onNewDataBlock(GameBaseData *dataBlock)
{
  mWeatherData = dynamic_cast<WeatherLightningData *>(dataBlock);
  if (!mWeatherData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

bool WeatherLightning::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A ghost without its datablock is registered but not added to the scene here; the strike event
  // checks for the same state and ignores it.
  if (isBlocklessGhost())
    return true;
  checkFields();
  addStormToScene(this);
  return true;
}

void WeatherLightning::onRemove()
{
  mStrikes.clear();
  mThunders.clear();
  removeFromScene();
  Parent::onRemove();
}

U32 WeatherLightning::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & (InitialUpdateMask | ExtendedInfoBit))) {
    const Point3F position = getPosition();
    // The rate and the bolts' age stay on the server: clients keep their
    // defaults.
    for (F32 v : {position.x, position.y, position.z, mObjScale.x, mObjScale.y, mObjScale.z})
      stream->write(v);
  }
  return retMask;
}

void WeatherLightning::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  Point3F position;
  for (F32 *v : {&position.x, &position.y, &position.z, &mObjScale.x, &mObjScale.y, &mObjScale.z})
    stream->read(v);
  checkFields();
  setPosition(position);
}

void WeatherLightning::processTick(const Move *move)
{
  Parent::processTick(move);
  // No strike while the game is paused: the timer stands.
  if (!isServerObject() || EngineMain::isGamePaused())
    return;
  mStrikeTimer += kTickMS;
  // At 9 strikes a minute the period is 6666 ms. From 0 the timer reaches 6688 on tick 209,
  // strikes and keeps the 22 ms left over, so rounding to whole ticks does not slow the average
  // rate.
  const U32 period = U32(60.0f / F32(strikesPerMinute) * 1000.0f);
  if (mStrikeTimer > period) {
    strikeRandomPoint();
    mStrikeTimer -= period;
  }
}

void WeatherLightning::strikeRandomPoint()
{
  if (!isServerObject())
    return;
  const F32 fx = mRandom.randF();
  const F32 fy = mRandom.randF();
  // The strike counts even when nobody is connected. Each connection gets an event of its own, and
  // the fractions leave the client to place the strike in its own copy of the box.
  mServerStrikes++;
  if (SimGroup *clients = Sim::getClientGroup())
    for (SimObject *member : *clients)
      if (NetConnection *connection = dynamic_cast<NetConnection *>(member))
        connection->postNetEvent(new WeatherLightningStrikeEvent(this, fx, fy));
}

Point3F WeatherLightning::nearestPoint(const Point3F &start, const Point3F &end, const Point3F &p)
{
  Point3F axis = start - end;
  const F32 length = axis.len();
  if (length <= 0.0f)
    return end;
  axis /= length;
  // along is the distance of p's foot from end, measured up the segment. With end at height 0,
  // start at 100 and p at height 30 the result lies at 30; a p below 0 or above 100 gives the
  // nearer end.
  const F32 along = mDot(p - end, axis);
  if (along <= 0.0f)
    return end;
  if (along >= length)
    return start;
  return end + axis * along;
}

void WeatherLightning::applyStrike(F32 fx, F32 fy, const Point3F &listener)
{
  const Point3F position = getPosition();
  // The box is centred on the position: with x 100, a width of 200 and fx 0.25 the strike falls at
  // 50, a quarter of the way from the edge at 0.
  const F32 x = position.x + fx * mObjScale.x - mObjScale.x / 2.0f;
  const F32 y = position.y + fy * mObjScale.y - mObjScale.y / 2.0f;
  const F32 top = position.z + mObjScale.z / 2.0f, bottom = position.z - mObjScale.z / 2.0f;
  F32 ground = bottom;
  RayHit hit;
  if (gClientContainer.castRay(Point3F(x, y, top), Point3F(x, y, bottom), kStrikeMask, &hit))
    ground = hit.point.z;
  Strike strike;
  strike.start.set(x, y, top);
  strike.end.set(x, y, ground);
  strike.deathAge = boltDeathAge;
  if (mWeatherData) {
    strike.strikeTexture = pick(mRandom, mWeatherData->numStrikeTextures);
    strike.flashTexture = pick(mRandom, mWeatherData->numFlashTextures);
    strike.fuzzyTexture = pick(mRandom, mWeatherData->numFuzzyTextures);
  }
  mStrikes.push_back(strike);

  Thunder thunder;
  thunder.position = nearestPoint(strike.start, strike.end, listener);
  // The sound travels 330 units a second.
  thunder.delay = thunderDelay((listener - thunder.position).len());
  // delay is counted down by advanceTime, while wait keeps the full value for the log. A listener
  // 660 units away hears the thunder after about 2 seconds.
  thunder.wait = thunder.delay;
  const S32 count = mWeatherData ? mWeatherData->numThunders : 0;
  const S32 index = pick(mRandom, count);
  thunder.sound = index >= 0 && mWeatherData->thunderSounds[index] ? index : -1;
  mThunders.push_back(thunder);

  if (mWeatherData && mWeatherData->strikeSound) {
    MatrixF at(true);
    at.setColumn(3, strike.end);
    alxPlayProfile(mWeatherData->strikeSound, &at);
  }
}

void WeatherLightning::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  // Bolts and pending thunder wait with the paused game.
  if (EngineMain::isGamePaused())
    return;
  for (S32 i = 0; i < S32(mStrikes.size());) {
    Strike &strike = mStrikes[U32(i)];
    strike.age += dt;
    // The last strike takes the place of the dead one and i stays put, so the moved strike is aged
    // in this pass too. The order of the list is not kept.
    if (strike.age > strike.deathAge) {
      mStrikes[U32(i)] = mStrikes.last();
      mStrikes.pop_back();
      continue;
    }
    i++;
  }
  for (S32 i = 0; i < S32(mThunders.size());) {
    Thunder &thunder = mThunders[U32(i)];
    thunder.delay -= dt;
    if (thunder.delay <= 0.0f) {
      if (thunder.sound != -1 && mWeatherData && mWeatherData->thunderSounds[thunder.sound]) {
        MatrixF at(true);
        at.setColumn(3, thunder.position);
        alxPlayProfile(mWeatherData->thunderSounds[thunder.sound], &at);
        mThundersPlayed++;
        Con::printf("WeatherLightning: thunder %.2f s after its strike", thunder.wait);
      }
      mThunders[U32(i)] = mThunders.last();
      mThunders.pop_back();
      continue;
    }
    i++;
  }
}

bool WeatherLightning::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  return prepStormRenderImage(this, state, stateKey, takeRenderPass(state, stateKey));
}

// Over the flash duration d the bolt rises, holds and falls in thirds. The cube root makes the
// rise steep: an eighth of the way through the first third already gives 0.5. For a t beyond d the
// result is negative, which OpenGL clamps to 0 when it draws.
F32 WeatherLightning::boltAlpha(F32 t, F32 d)
{
  if (t < d / 3.0f)
    return std::pow(t / (d / 3.0f), 1.0f / 3.0f);
  if (t < 2.0f * d / 3.0f)
    return 1.0f;
  return 1.0f - (t - 2.0f * d / 3.0f) / (d / 3.0f);
}

// Rises evenly until half of d, then drops to 0 at two thirds. For d = 0.36 the peak of 1 is at
// 0.18, 0.21 gives 0.5 and from 0.24 on the glow is gone.
F32 WeatherLightning::glowAlpha(F32 t, F32 d)
{
  if (t < d / 2.0f)
    return t / (d / 2.0f);
  if (t < 2.0f * d / 3.0f)
    return 1.0f - (t - d / 2.0f) / (d / 6.0f);
  return 0.0f;
}

void WeatherLightning::renderObject(SceneState *state, SceneRenderImage *)
{
  if (mStrikes.empty())
    return;
  const RectI viewport = state->beginObjectProjection(this);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (const Strike &strike : mStrikes)
    renderStrike(strike, state->getCameraPosition());
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  state->endObjectProjection(viewport);
}

void WeatherLightning::renderStrike(const Strike &strike, const Point3F &camera)
{
  const Point3F &a = strike.start, &b = strike.end;
  // right is at right angles to both the bolt and the line to the camera, so the bolt and glow
  // quads turn about the bolt's length to face the viewer; toward is square to both and points to
  // the camera's side.
  Point3F right = mCross(a - b, camera - b);
  right.normalize();
  Point3F toward = mCross(right, a - b);
  toward.normalize();
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  const F32 bolt = boltAlpha(strike.age, strike.flashDuration);
  // Half the bolt's width is an eighth of its height: 80 units high gives a bolt 20 wide and a
  // glow 80 wide.
  const F32 e = (a.z - b.z) * 0.125f;
  auto quad = [&](F32 halfWidth) {
    const Point3F r = right * halfWidth;
    const Point3F v[4] = {a - r, a + r, b + r, b - r};
    const F32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    glBegin(GL_TRIANGLE_FAN);
    for (S32 k = 0; k < 4; k++) {
      glTexCoord2f(uv[k][0], uv[k][1]);
      glVertex3f(v[k].x, v[k].y, v[k].z);
    }
    glEnd();
  };
  const WeatherLightningData *data = mWeatherData;
  glColor4f(1, 1, 1, bolt);
  glBindTexture(GL_TEXTURE_2D, data ? textureOf(data->strikeTextures, strike.strikeTexture) : 0);
  quad(e);
  const F32 glow = glowAlpha(strike.age, strike.flashDuration);
  if (glow != 0.0f) {
    glColor4f(1, 1, 1, glow);
    glBindTexture(GL_TEXTURE_2D, data ? textureOf(data->fuzzyTextures, strike.fuzzyTexture) : 0);
    quad(4.0f * e);
    glDepthMask(GL_TRUE);
  }
  glColor4f(1, 1, 1, bolt);
  glBindTexture(GL_TEXTURE_2D, data ? textureOf(data->flashTextures, strike.flashTexture) : 0);
  const Point3F r = right * (4.0f * e), t = toward * (4.0f * e);
  // This square lies across the bolt at its upper end: its sides follow right and toward, each 8 *
  // e long, and not the bolt's length.
  const Point3F v[4] = {a - r + t, a - r - t, a + r - t, a + r + t};
  const F32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  glBegin(GL_TRIANGLE_FAN);
  for (S32 k = 0; k < 4; k++) {
    glTexCoord2f(uv[k][0], uv[k][1]);
    glVertex3f(v[k].x, v[k].y, v[k].z);
  }
  glEnd();
  glDepthMask(GL_TRUE);
}

// ---- the strike event ----------------------------------------------------------------

void WeatherLightningStrikeEvent::pack(NetConnection *connection, BitStream *stream)
{
  // The object is named by its ghost index on this connection, as a pointer means nothing to the
  // client. With no ghost there, a lone false flag goes out and process then does nothing.
  const S32 index = mLightning ? connection->getGhostIndex(mLightning) : -1;
  if (!stream->writeFlag(index >= 0 && index <= S32(kGhostIndexMax)))
    return;
  stream->writeRangedU32(U32(index), 0, kGhostIndexMax);
  stream->writeFloat(mClampF(mX, 0.0f, 1.0f), 10);
  stream->writeFloat(mClampF(mY, 0.0f, 1.0f), 10);
}

void WeatherLightningStrikeEvent::unpack(NetConnection *connection, BitStream *stream)
{
  if (!stream->readFlag())
    return;
  // The index range must match the one in pack, or the bits that follow are read out of step.
  mLightning =
      dynamic_cast<WeatherLightning *>(connection->resolveGhost(S32(stream->readRangedU32(0, kGhostIndexMax))));
  mX = stream->readFloat(10);
  mY = stream->readFloat(10);
}

void WeatherLightningStrikeEvent::process(NetConnection *)
{
  if (!mLightning || mLightning->isBlocklessGhost())
    return;
  // The listener is sampled once, on arrival: moving afterwards changes neither the thunder's
  // place nor its delay.
  Point3F listener;
  alxGetListenerPosition(&listener.x, &listener.y, &listener.z);
  mLightning->applyStrike(mX, mY, listener);
}
