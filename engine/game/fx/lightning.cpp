/*
 * Runs a thunderstorm from two ends. The server counts ticks and posts its client connections an
 * event that carries little more than two fractions of the storm box. A client turns these into a
 * ground point, scatters its own random bolts above it and queues thunder by distance. From then
 * on advanceTime ages the bolts, deletes spent strikes and counts the thunder down, while
 * renderObject draws what is left. The datablock brings the texture and sounds, and its preload
 * must pack the thunder sounds to the front before playThunder can index them.
 */
#include "game/fx/lightning.h"

#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "collision/collision.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/gameManagers.h"
#include "game/gameConnection.h"
#include "sim/netConnection.h"
#include "platform/platformGL.h"
#include "game/fx/fxCommon.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "math/mMathFn.h"
#include "math/mathUtils.h"

IMPLEMENT_CO_DATABLOCK_V1(LightningData);
IMPLEMENT_CO_NETOBJECT_V1(Lightning);
IMPLEMENT_CO_SERVEREVENT_V1(LightningStrikeEvent);

S32 TypeLightningDataPtr = -1;
static DataBlockPtrType<LightningData> gLightningDataPtrType(&TypeLightningDataPtr, "TypeLightningDataPtr",
                                                             "LightningData");

namespace {
// Ids travel less the first datablock id, so id 10 goes out as 7. Twelve bits hold 0 to 4095,
// which covers ids 3 to 4098; pack and unpack must use the same pair of constants.
constexpr U32 kDataBlockIdBits = 12;
constexpr S32 kFirstDataBlockId = 3;
constexpr U32 kStaticObjectType = 0x1;
constexpr U32 kEnvironmentObjectType = 0x2000;
constexpr U32 kTickMS = 32;
// Static, terrain, water and interior objects take a strike.
constexpr U32 kStrikeMask = 0xE1;
// Both ends of the range count, and the event's pack and unpack must pass the same bound, because
// it sets how many bits are used.
constexpr U32 kGhostIndexMax = 4096;

// Gives each client connection an event of its own, with no target set. Group members that are not
// connections are passed over, and without a client group nothing is sent.
void postToClients(Lightning *lightning, F32 fx, F32 fy)
{
  if (SimGroup *clients = Sim::getClientGroup())
    for (SimObject *member : *clients)
      if (NetConnection *connection = dynamic_cast<NetConnection *>(member))
        connection->postNetEvent(new LightningStrikeEvent(lightning, fx, fy));
}

// The shared generator, not a seeded one: two clients that show the same strike draw different
// bolts, since just the strike point is common to them.
F32 randF() { return gGlobalRandom.randF(); }

Point3F normalised(Point3F v)
{
  v.normalize();
  return v;
}
} // namespace

// ---- LightningData -----------------------------------------------------------------

void LightningData::initPersistFields()
{
  Parent::initPersistFields();
  addField("strikeTextures", TypeString, Offset(strikeTextures, LightningData), MaxTextures);
  addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, LightningData));
  addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, LightningData), MaxThunders);
}

// On a client unpackData has left ids, not pointers, and they are looked up here. On the server
// the ids are still -1, so both lookups are passed over. An id that cannot be found is logged and
// its sound stays null; the block is added all the same.
bool LightningData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  for (S32 i = 0; i < MaxThunders; i++)
    if (!thunderSounds[i] && thunderSoundIds[i] != -1 &&
        !Sim::findObject(SimObjectId(thunderSoundIds[i]), thunderSounds[i]))
      Con::errorf("LightningData::onAdd: Invalid packet, bad datablockId(sound: %d", thunderSoundIds[i]);
  if (!strikeSound && strikeSoundId != -1 && !Sim::findObject(SimObjectId(strikeSoundId), strikeSound))
    Con::errorf("LightningData::onAdd: Invalid packet, bad datablockId(sound: %d", strikeSoundId);
  return true;
}

bool LightningData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // Set sounds first; their number picks the thunder.
  S32 n = 0;
  // Packs in place: {A, null, B} becomes {A, B, null} and numThunders 2. As n never passes i, no
  // sound is overwritten before it has been read.
  for (S32 i = 0; i < MaxThunders; i++)
    if (thunderSounds[i])
      thunderSounds[n++] = thunderSounds[i];
  for (S32 i = n; i < MaxThunders; i++)
    thunderSounds[i] = nullptr;
  numThunders = n;
  if (!server)
    for (S32 i = 0; i < MaxTextures; i++)
      if (strikeTextures[i] && strikeTextures[i][0])
        textures[i] = TextureHandle(strikeTextures[i], TexModel);
  return true;
}

// An unset sound costs one false flag, while the texture names always go out as MaxTextures
// strings, with "" for an unset one. unpackData reads in exactly this order, so a change here
// needs its twin there.
void LightningData::packData(BitStream *stream)
{
  Parent::packData(stream);
  for (AudioProfile *sound : thunderSounds)
    if (stream->writeFlag(sound != nullptr))
      stream->writeInt(S32(sound->getId()) - kFirstDataBlockId, kDataBlockIdBits);
  for (StringTableEntry texture : strikeTextures)
    stream->writeString(texture ? texture : "");
  if (stream->writeFlag(strikeSound != nullptr))
    stream->writeInt(S32(strikeSound->getId()) - kFirstDataBlockId, kDataBlockIdBits);
}

void LightningData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  for (S32 &id : thunderSoundIds)
    id = stream->readFlag() ? stream->readInt(kDataBlockIdBits) + kFirstDataBlockId : -1;
  for (StringTableEntry &texture : strikeTextures)
    texture = stream->readSTString();
  strikeSoundId = stream->readFlag() ? stream->readInt(kDataBlockIdBits) + kFirstDataBlockId : -1;
}

// ---- bolts ---------------------------------------------------------------------------

void BoltNodeSet::scatterNodes(const Point3F &from, const Point3F &to, U32 count, F32 angle)
{
  start = from;
  end = to;
  // Held to 1 up to MaxNodes, the size of the nodes array.
  numNodes = count < 1 ? 1U : (count > U32(MaxNodes) ? U32(MaxNodes) : count);
  maxAngle = angle;
  const Point3F d = end - start;
  // An end within about 0.01 of the start on every axis counts as length zero, so the nodes then
  // lie on top of each other.
  const F32 length = (d.x * d.x <= 0.0001f && d.y * d.y <= 0.0001f && d.z * d.z <= 0.0001f) ? 0.0f : d.len();
  const F32 segment = numNodes > 1 ? length / F32(numNodes - 1) : 0.0f;
  // The longest step is the even step stretched by the turn, so that a turned step can still cover
  // its share of the way. Ten nodes over 300 units give a segment of 33.3 and, at 30 degrees, a
  // longest step of 38.5. The angle has to stay below 90, where the cosine reaches zero.
  const F32 longest = segment / std::cos(mDegToRad(maxAngle));
  const Point3F mainDir = normalised(d);
  nodes[0].point = start;
  nodes[0].dirToEnd = mainDir;
  if (numNodes == 1)
    return;
  // Each inner node leaves the one before it inside a cone around the direction to the end. That
  // direction is taken anew from every node, which keeps pulling the wandering path back to its
  // goal.
  for (U32 i = 1; i + 1 < numNodes; i++) {
    const F32 step = segment + randF() * (longest - segment);
    Point3F dir;
    mRandomDirectionInCone(dir, nodes[i - 1].dirToEnd, 0.0f, maxAngle, 0.0f, 360.0f);
    nodes[i].point = nodes[i - 1].point + dir * step;
    nodes[i].dirToEnd = normalised(end - nodes[i].point);
  }
  // The last node is pinned to the end, whatever the random steps came to, so a bolt meets its
  // target and neighbouring minor sets join without a gap.
  nodes[numNodes - 1].point = end;
  nodes[numNodes - 1].dirToEnd = nodes[numNodes - 2].dirToEnd;
}

void StrikeBolt::build()
{
  majorNodes.scatterNodes(startPoint, endPoint, numMajorNodes, maxMajorAngle);
  rebuildMinorSets();
}

// Puts one finer set between each pair of neighbouring major nodes: 10 major nodes make 9 sets.
// The major path stays as it was, so calling this again makes the bolt flicker without moving it.
void StrikeBolt::rebuildMinorSets()
{
  minorNodes.clear();
  if (majorNodes.numNodes <= 1)
    return;
  for (U32 i = 0; i + 1 < majorNodes.numNodes; i++) {
    BoltNodeSet set;
    set.scatterNodes(majorNodes.nodes[i].point, majorNodes.nodes[i + 1].point, numMinorNodes, maxMinorAngle);
    minorNodes.push_back(set);
  }
}

// Needs build first, as it walks the major nodes. About three in ten segments try to grow a branch
// from their first node, 20 to 40 degrees off the segment and 0.5 to 1.5 times as long.
void StrikeBolt::seedBranches()
{
  for (U32 i = 0; i + 1 < majorNodes.numNodes; i++) {
    if (randF() > 0.3f)
      continue;
    const Point3F &from = majorNodes.nodes[i].point;
    const Point3F d = majorNodes.nodes[i + 1].point - from;
    Point3F dir;
    mRandomDirectionInCone(dir, normalised(d), 20.0f, 40.0f, 0.0f, 360.0f);
    const Point3F to = from + dir * (randF() + 0.5f) * d.len();
    addBranch(from, to, 4, width * 0.3f);
  }
}

// Adds a branch and tries two more from its tip, each at one level less. Every call can stop by
// chance, and depth 4 bounds the growth at 1 + 2 + 4 + 8 = 15 branches for one seeded segment.
void StrikeBolt::addBranch(const Point3F &from, const Point3F &to, S32 depth, F32 branchWidth)
{
  if (depth <= 0 || randF() > 0.7f)
    return;
  // The floor keeps deep branches from thinning away: a bolt of width 2.5 seeds branches of 0.75,
  // and their children would otherwise get 0.225.
  branchWidth = getMax(branchWidth, 0.75f);
  StrikeBolt branch;
  branch.startPoint = from;
  branch.endPoint = to;
  branch.width = branchWidth;
  branch.numMajorNodes = 3;
  branch.maxMajorAngle = 30.0f;
  branch.numMinorNodes = 3;
  branch.maxMinorAngle = 10.0f;
  // Branches are never advanced, so they are made visible from the start. They still appear with
  // their bolt, because draw returns before reaching them while the bolt itself is hidden.
  branch.isRendered = true;
  branch.build();
  // The recursion runs on the same object, so branches of branches land in this one flat list and
  // not inside the branch they grow from.
  branches.push_back(branch);
  const Point3F d = to - from;
  for (S32 k = 0; k < 2; k++) {
    Point3F dir;
    mRandomDirectionInCone(dir, normalised(d), 10.0f, 45.0f, 0.0f, 360.0f);
    addBranch(to, to + dir * (randF() + 0.5f) * d.len(), depth - 1, branchWidth * 0.3f);
  }
}

void StrikeBolt::advance(F32 dt)
{
  elapsed += dt;
  // Once shown, a bolt keeps its full colour for fadeTime and then fades. With 0.2 and a lifetime
  // of 1, fadePercent starts near 0.4 and reaches 1 when elapsed is 0.8.
  if (elapsed > fadeTime) {
    fading = true;
    fadePercent = (elapsed + fadeTime) / lifetime;
  }
  // The bolt stays hidden for renderTime, then its clock starts again. A wait of 0.24 s outlasts a
  // fadeTime of 0.2 and has already set fading, so that is cleared here and the bolt still begins
  // in full colour.
  if (elapsed > renderTime && !isRendered) {
    isRendered = true;
    fading = false;
    elapsed = 0.0f;
  }
}

namespace {
// While a fogged storm draws: the state whose fog amount each vertex
// carries as its fog coordinate.
const SceneState *gFogState = nullptr;

// One node set's vertex pairs; the last node of all but the last set is
// left for the next set's first.
void emitNodeSet(const BoltNodeSet &set, bool last, const Point3F &camera, F32 width)
{
  for (U32 i = 0; i < set.numNodes; i++) {
    const bool end = i + 1 == set.numNodes;
    if (end && !last)
      break;
    const Point3F &node = set.nodes[i].point;
    // The last node has no successor, so it takes the direction of the segment that leads to it.
    Point3F dir = end ? node - set.nodes[i > 0 ? i - 1 : 0].point : set.nodes[i + 1].point - node;
    // The cross product of the view line and the bolt's direction is square to both, which turns
    // the ribbon's flat side to the camera. Half the width goes to either side of the node.
    Point3F offset = mCross(node - camera, dir);
    offset.normalize();
    offset *= width / 2.0f;
    const Point3F a = node - offset, b = node + offset;
    if (gFogState)
      glFogCoordfEXT(gFogState->computeFogFactor((node - camera).len(), node.z - camera.z));
    glTexCoord2f(F32(i), 1.0f);
    glVertex3f(a.x, a.y, a.z);
    glTexCoord2f(F32(i), 0.0f);
    glVertex3f(b.x, b.y, b.z);
  }
}
} // namespace

void StrikeBolt::draw(const Point3F &camera, bool parentFading)
{
  if (!isRendered)
    return;
  // Branches learn of the fade through this flag alone, and from then on they too keep their last
  // minor sets.
  if (parentFading)
    fading = true;
  if (!fading)
    rebuildMinorSets();
  // The sets share one strip, which works because emitNodeSet drops the node that two neighbouring
  // sets have in common.
  glBegin(GL_TRIANGLE_STRIP);
  for (S32 k = 0; k < S32(minorNodes.size()); k++)
    emitNodeSet(minorNodes[U32(k)], k + 1 == S32(minorNodes.size()), camera, width);
  glEnd();
  for (StrikeBolt &branch : branches)
    branch.draw(camera, fading);
}

U32 StrikeBolt::countBolts() const
{
  U32 n = 1;
  for (const StrikeBolt &branch : branches)
    n += branch.countBolts();
  return n;
}

void addStormToScene(SceneObject *storm)
{
  storm->setObjBox(Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f)));
  storm->resetWorldBox();
  // Strikes reach from the clouds to the ground: the storm is in every view.
  storm->setGlobalBounds(true);
  storm->addToScene();
}

// Returns false whether or not an image was queued; the image itself is handed over by
// insertRenderImage. A pass already taken or a storm not rendered in this state queues nothing.
bool prepStormRenderImage(SceneObject *storm, SceneState *state, U32, bool takesPass)
{
  if (!takesPass || !state->isObjectRendered(storm))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = storm;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::End;
  state->insertRenderImage(image);
  return false;
}

// ---- Lightning -------------------------------------------------------------------------

Lightning::Lightning()
{
  addNetFlags(Ghostable | ScopeAlways);
  allowBlocklessGhost();
  mTypeMask |= kStaticObjectType | kEnvironmentObjectType;
  mObjScale.set(512.0f, 512.0f, 300.0f);
  mObjBox.min.set(-0.5f, -0.5f, -0.5f);
  mObjBox.max.set(0.5f, 0.5f, 0.5f);
}

void Lightning::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Strikes");
  addField("strikesPerMinute", TypeS32, Offset(strikesPerMinute, Lightning));
  addField("strikeWidth", TypeF32, Offset(strikeWidth, Lightning));
  addField("strikeRadius", TypeF32, Offset(strikeRadius, Lightning));
  endGroup("Strikes");
  addGroup("Colors");
  addField("color", TypeColorF, Offset(color, Lightning));
  addField("fadeColor", TypeColorF, Offset(fadeColor, Lightning));
  endGroup("Colors");
  addGroup("Bolts");
  addField("chanceToHitTarget", TypeF32, Offset(chanceToHitTarget, Lightning));
  addField("boltStartRadius", TypeF32, Offset(boltStartRadius, Lightning));
  addField("useFog", TypeBool, Offset(useFog, Lightning));
  endGroup("Bolts");
}

void Lightning::checkFields()
{
  // The strike period divides by the rate.
  if (strikesPerMinute < 1) {
    Con::warnf("Lightning(%s): strikesPerMinute must be at least 1", getName() ? getName() : "");
    strikesPerMinute = 1;
  }
}

// A block of another class is refused and leaves mLightningData null. The drawing, strike and
// thunder code checks for that null.
bool Lightning::onNewDataBlock(GameBaseData *dataBlock)
{
  mLightningData = dynamic_cast<LightningData *>(dataBlock);
  if (!mLightningData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

bool Lightning::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A ghost that has no datablock yet is accepted but stays out of the scene, and the strike
  // event's process passes it over as well.
  if (isBlocklessGhost())
    return true;
  checkFields();
  addStormToScene(this);
  return true;
}

bool Lightning::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  return prepStormRenderImage(this, state, stateKey, takeRenderPass(state, stateKey));
}

void Lightning::renderObject(SceneState *state, SceneRenderImage *)
{
  // Leaves before any projection or GL state is touched, so there is nothing to put back.
  if (mStrikes.empty())
    return;
  const RectI viewport = state->beginObjectProjection(this);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  // Additive blending: bolts brighten what lies behind them and can be drawn in any order among
  // themselves. Depth writes are off for the same reason, as one ribbon must not hide another.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthMask(GL_FALSE);
  constexpr GLenum FogCoordinateSource = 0x8450, FogCoordinate = 0x8451, FragmentDepth = 0x8452;
  const bool fog = useFog && dglGLPrefs().multitexture && dglGLPrefs().fogCoord;
  if (fog) {
    // Linear over the vertices' fog amounts: 0 clear, 1 the fog colour.
    const ColorF &c = state->getFogColor();
    const GLfloat colour[4] = {c.red, c.green, c.blue, 0.5f};
    glEnable(GL_FOG);
    glFogi(FogCoordinateSource, GLint(FogCoordinate));
    // With start 0 and end 1 the linear formula keeps 1 - f of the bolt's colour, so a vertex with
    // fog amount 0.25 keeps three quarters of it.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glFogfv(GL_FOG_COLOR, colour);
    gFogState = state;
  }
  const Point3F &camera = state->getCameraPosition();
  for (Strike *strike : mStrikes) {
    glBindTexture(GL_TEXTURE_2D, mLightningData ? mLightningData->textures[0].getGLTexture() : 0);
    for (StrikeBolt &bolt : strike->bolts) {
      // The colour is set once per bolt and its branches inherit it. A fading bolt's alpha falls
      // from about 0.6 to 0 and is held there, since fadePercent goes on growing past 1.
      if (bolt.fading)
        glColor4f(fadeColor.red, fadeColor.green, fadeColor.blue, getMax(0.0f, 1.0f - bolt.fadePercent));
      else
        glColor4f(color.red, color.green, color.blue, color.alpha);
      bolt.draw(camera);
    }
  }
  if (fog) {
    // The pointer must not outlive this draw, as emitNodeSet would read the state through it. The
    // fog source goes back to fragment depth for whatever fog is drawn next.
    gFogState = nullptr;
    glFogi(FogCoordinateSource, GLint(FragmentDepth));
    glDisable(GL_FOG);
  }
  glDepthMask(GL_TRUE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  state->endObjectProjection(viewport);
}

void Lightning::onRemove()
{
  removeFromScene();
  Parent::onRemove();
  // The storm owns its strikes, so those still fading are deleted here, and thunder not yet played
  // is dropped.
  for (Strike *strike : mStrikes)
    delete strike;
  mStrikes.clear();
  mThunders.clear();
}

U32 Lightning::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & (InitialUpdateMask | ExtendedInfoBit))) {
    const Point3F position = getPosition();
    // Sixteen floats, then the flag and the rate, which unpackUpdate must read in the same order.
    // The alphas of the two colours are not sent, so a ghost uses its own.
    for (F32 v : {position.x, position.y, position.z, mObjScale.x, mObjScale.y, mObjScale.z, strikeWidth,
                  chanceToHitTarget, strikeRadius, boltStartRadius, color.red, color.green, color.blue,
                  fadeColor.red, fadeColor.green, fadeColor.blue})
      stream->write(v);
    stream->write(useFog);
    stream->write(strikesPerMinute);
  }
  return retMask;
}

void Lightning::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  Point3F position;
  for (F32 *v : {&position.x, &position.y, &position.z, &mObjScale.x, &mObjScale.y, &mObjScale.z, &strikeWidth,
                 &chanceToHitTarget, &strikeRadius, &boltStartRadius, &color.red, &color.green, &color.blue,
                 &fadeColor.red, &fadeColor.green, &fadeColor.blue})
    stream->read(v);
  stream->read(&useFog);
  stream->read(&strikesPerMinute);
  // The received rate gets the same floor of 1 that onAdd applies.
  checkFields();
  setPosition(position);
}

void Lightning::processTick(const Move *move)
{
  Parent::processTick(move);
  // No strike while the game is paused: the timer stands.
  if (!isServerObject() || EngineMain::isGamePaused())
    return;
  mStrikeTimer += kTickMS;
  const U32 period = U32(60.0f / F32(strikesPerMinute) * 1000.0f);
  // At 12 strikes a minute the period is 5000 ms. The timer first passes it on tick 157, at 5024
  // ms, and the 24 ms left over count toward the next strike, so the mean rate holds. One tick
  // starts one strike at most.
  if (mStrikeTimer > period) {
    strikeRandomPoint();
    mStrikeTimer -= period;
  }
}

void Lightning::interpolateTick(F32 delta) { Parent::interpolateTick(delta); }

void Lightning::strikeRandomPoint()
{
  if (!isServerObject())
    return;
  const F32 fx = randF();
  const F32 fy = randF();
  mServerStrikes++;
  postToClients(this, fx, fy);
}

void Lightning::receiveStrike(F32 fx, F32 fy, SceneObject *target)
{
  const Point3F position = getPosition();
  F32 groundZ = 0.0f;
  if (target) {
    // The centre of the target's box is scaled first and transformed second, which takes it from
    // object space to the world.
    Point3F centre = target->getObjBox().getCenter();
    centre.convolve(target->getScale());
    target->getTransform().mulP(centre);
    // The inverse of the sum in applyStrike. With the storm at x 0 and 512 wide, a target at 128
    // gives (128 + 256) / 512 = 0.75, and applyStrike turns 0.75 back into 128.
    fx = (centre.x - position.x + mObjScale.x / 2.0f) / mObjScale.x;
    fy = (centre.y - position.y + mObjScale.y / 2.0f) / mObjScale.y;
    groundZ = centre.z;
  } else {
    const F32 x = position.x + fx * mObjScale.x - mObjScale.x / 2.0f;
    const F32 y = position.y + fy * mObjScale.y - mObjScale.y / 2.0f;
    RayHit hit;
    // The first ray runs from the top of the storm box to its bottom and takes the nearest object
    // of the strike mask. If both rays miss, the ground height stays 0.
    if (gClientContainer.castRay(Point3F(x, y, position.z + mObjScale.z / 2.0f),
                                 Point3F(x, y, position.z - mObjScale.z / 2.0f), kStrikeMask, &hit))
      groundZ = hit.point.z;
    else if (gClientContainer.castRay(Point3F(x, y, position.z + mObjScale.z / 2.0f), Point3F(x, y, -1.0e4f),
                                      FxTypes::TerrainObjectType, &hit))
      // Below the box: the terrain's height there.
      groundZ = hit.point.z;
  }
  Point3F camera;
  bool heard = false;
  if (GameConnection *connection = GameConnection::getConnectionToServer()) {
    MatrixF eye;
    // Without a server connection or a camera the strike is still shown and its own sound still
    // played, but no thunder follows.
    if (connection->getControlCameraTransform(0.0f, &eye)) {
      eye.getColumn(3, camera);
      heard = true;
    }
  }
  applyStrike(fx, fy, groundZ, heard ? &camera : nullptr);
}

void LightningStrikeEvent::pack(NetConnection *connection, BitStream *stream)
{
  const S32 index = mLightning ? connection->getGhostIndex(mLightning) : -1;
  // A client that has no ghost of the storm gets a lone false flag; unpack then leaves mLightning
  // null and process does nothing.
  if (!stream->writeFlag(index >= 0 && index <= S32(kGhostIndexMax)))
    return;
  stream->writeRangedU32(U32(index), 0, kGhostIndexMax);
  // Ten bits over a side of 512 units place the strike to about half a unit.
  stream->writeFloat(mClampF(mX, 0.0f, 1.0f), 10);
  stream->writeFloat(mClampF(mY, 0.0f, 1.0f), 10);
  const S32 target = mTarget ? connection->getGhostIndex(mTarget) : -1;
  if (stream->writeFlag(target >= 0 && target <= S32(kGhostIndexMax)))
    stream->writeRangedU32(U32(target), 0, kGhostIndexMax);
}

void LightningStrikeEvent::unpack(NetConnection *connection, BitStream *stream)
{
  if (!stream->readFlag())
    return;
  mLightning = dynamic_cast<Lightning *>(connection->resolveGhost(S32(stream->readRangedU32(0, kGhostIndexMax))));
  mX = stream->readFloat(10);
  mY = stream->readFloat(10);
  if (stream->readFlag()) {
    mTarget = dynamic_cast<SceneObject *>(connection->resolveGhost(S32(stream->readRangedU32(0, kGhostIndexMax))));
    if (!mTarget)
      Con::errorf("LightningStrikeEvent::unpack: could not resolve target ghost properly");
  }
}

void LightningStrikeEvent::process(NetConnection *)
{
  if (mLightning && !mLightning->isBlocklessGhost())
    mLightning->receiveStrike(mX, mY, mTarget);
}

void Lightning::applyStrike(F32 fx, F32 fy, F32 groundZ, const Point3F *camera)
{
  const Point3F position = getPosition();
  const F32 x = position.x + fx * mObjScale.x - mObjScale.x / 2.0f;
  const F32 y = position.y + fy * mObjScale.y - mObjScale.y / 2.0f;
  const Point3F target(x, y, groundZ);
  Strike *strike = new Strike;
  strike->x = x;
  strike->y = y;
  for (StrikeBolt &bolt : strike->bolts) {
    // The three bolts start at different points of a square of side 2 * boltStartRadius at the top
    // of the box and meet in one target.
    bolt.startPoint.set(x + (randF() * 2.0f - 1.0f) * boltStartRadius, y + (randF() * 2.0f - 1.0f) * boltStartRadius,
                        position.z + mObjScale.z / 2.0f);
    bolt.endPoint = target;
    bolt.width = strikeWidth;
    bolt.numMajorNodes = 10;
    bolt.maxMajorAngle = 30.0f;
    bolt.numMinorNodes = 4;
    bolt.maxMinorAngle = 15.0f;
    bolt.build();
    bolt.seedBranches();
    // Set after build, which does not use them. The random wait of up to a quarter of a second
    // keeps the three bolts from flashing in step.
    bolt.lifetime = 1.0f;
    bolt.fadeTime = 0.2f;
    bolt.renderTime = randF() * 0.25f;
  }
  mStrikes.push_front(strike);

  if (mLightningData && mLightningData->strikeSound) {
    MatrixF at(true);
    at.setPosition(target);
    alxPlayProfile(mLightningData->strikeSound, &at);
    mStrikeSoundsPlayed++;
  }
  if (!mLightningData || mLightningData->numThunders == 0 || !camera)
    return;
  const F32 dx = camera->x - x, dy = camera->y - y;
  // Horizontal distance alone counts: 330 units make one second. Below roughly 10 units the delay
  // is under 0.03 s and the thunder is played at once instead of being queued.
  const F32 delay = thunderDelay(std::sqrt(dx * dx + dy * dy));
  if (delay <= 0.03f)
    playThunder();
  else
    mThunders.push_back(delay);
}

void Lightning::playThunder()
{
  if (!mLightningData || mLightningData->numThunders == 0)
    return;
  // The cast to unsigned keeps the remainder from being negative. preload has packed the sounds,
  // so an index below numThunders finds one that is set.
  const S32 index = S32(U32(mThunderRandom.randI()) % U32(mLightningData->numThunders));
  alxPlayProfile(mLightningData->thunderSounds[index]);
  mThundersPlayed++;
}

void Lightning::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  // Bolts and pending thunder wait with the paused game.
  if (EngineMain::isGamePaused())
    return;
  for (S32 i = 0; i < S32(mStrikes.size());) {
    Strike *strike = mStrikes[U32(i)];
    for (StrikeBolt &bolt : strike->bolts)
      bolt.advance(dt);
    strike->currentAge += dt;
    // The longest wait of 0.25 s and the 0.8 s until a bolt is fully faded end well before
    // deathAge 1.6, so a strike is already invisible when it is deleted. After an erase the index
    // stays, because the next strike has moved into its place.
    if (strike->currentAge > strike->deathAge) {
      delete strike;
      mStrikes.erase(U32(i));
      continue;
    }
    i++;
  }
  for (S32 i = 0; i < S32(mThunders.size());) {
    mThunders[U32(i)] -= dt;
    if (mThunders[U32(i)] <= 0.0f) {
      // Removed before it is played, and the index stays for the entry that moves up.
      mThunders.erase(U32(i));
      playThunder();
      continue;
    }
    i++;
  }
}

ConsoleMethod(Lightning, warningFlashes, void, 2, 2, "")
{
  (void)argc;
  (void)argv;
  // A flash over the middle of the storm, so that its fractions are defined.
  if (object->isServerObject())
    postToClients(object, 0.5f, 0.5f);
}

ConsoleMethod(Lightning, strikeRandomPoint, void, 2, 2, "")
{
  (void)argc;
  (void)argv;
  // On a client object this does nothing, as strikeRandomPoint returns at once there.
  object->strikeRandomPoint();
}

ConsoleMethod(Lightning, strikeObject, void, 3, 3, "")
{
  (void)argc;
  // Looks the object up and does nothing else.
  (void)Sim::findObject(argv[2]);
  (void)object;
}
