// The mission lighting pass: one SceneLighting object while a pass runs,
// cutting the work into steps it posts to itself so the canvas keeps
// repainting; the lighting proxies (one per lit object, the terrain's in
// engine/terrain); the cache file loaded when valid and written when lit.
#pragma once

#include "console/sim/simObject.h"
#include "lightingSystem/objectShadows.h"
#include "lightingSystem/persistInfo.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class LightInfo;
class SimGroup;

class SceneLighting : public SimObject {
  using Parent = SimObject;

public:
  enum Mode { Normal = 0, ForceAlways = 1, ForceWritable = 2, CacheOnly = 4 };

  // One object of the pass: lit by the lights offered to it, or restored
  // from its chunk of the cache file. Every operation does nothing once the
  // object is gone.
  class ObjectProxy {
  public:
    explicit ObjectProxy(SimObject *object) : mObj(object) {}
    virtual ~ObjectProxy() = default;
    virtual bool loadResources() { return true; }
    virtual void initLighting() {}
    virtual bool acceptLight(LightInfo *) { return false; }
    virtual void applyLight(LightInfo *) {}
    virtual void finishLighting(bool) {}
    virtual U32 computeValidationCRC() = 0;
    // The polygons through which the object shadows the terrain from a
    // vector light of that (unit) direction: world-space windings, each with
    // its plane facing away from the light.
    struct ShadowPolygon {
      std::vector<Point3F> winding;
      PlaneF plane;
    };
    virtual void getShadowPolygons(const Point3F &, std::vector<ShadowPolygon> &) {}
    virtual bool restoreFromChunk(PersistInfo::PersistChunk *chunk)
    {
      mChunkCRC = chunk->mChunkCRC;
      return true;
    }
    virtual bool storeToChunk(PersistInfo::PersistChunk *chunk)
    {
      chunk->mChunkCRC = mChunkCRC;
      return true;
    }

    SimObjectPtr<SimObject> mObj;
    U32 mChunkCRC = 0;
    bool mIsTerrain = false;  // terrain proxies take vector lights in their own sub-pass
    bool mIsInterior = false; // listed, not lit, in the vector sub-pass
  };
  using ProxyList = std::vector<std::unique_ptr<ObjectProxy>>;

  // What the pass takes from the layers above, filled at start-up. Without
  // collectProxies there is nothing to light.
  struct Hooks {
    // The static lights of the client scene (no duplicates).
    void (*collectLights)(std::vector<LightInfo *> &lights) = nullptr;
    // One proxy per interior and terrain of the client scene, in container
    // order; false when there is no client scene.
    bool (*collectProxies)(ProxyList &proxies) = nullptr;
    U32 (*missionCRC)() = nullptr; // of the server connection
    // The client's connection to the server, which holds the pass object.
    SimGroup *(*serverConnection)() = nullptr;
    void (*repaint)() = nullptr; // paints one frame of the canvas
    // The interior light-map manager: release the light-map textures (keeping
    // their bitmaps), clear one instance's, and restore them at the end.
    void (*releaseInteriorTextures)() = nullptr;
    void (*clearInteriorLightMaps)(SimObject *instance) = nullptr;
    void (*restoreInteriorTextures)(bool vertexLighting) = nullptr;
    const char *(*interiorFile)(SimObject *instance) = nullptr;
  };
  static Hooks &hooks();

  SceneLighting();
  ~SceneLighting() override;
  DECLARE_CONOBJECT(SceneLighting);

  // Starts a pass (stopping one that runs). True while it runs, the callback
  // (a script function) being called at its end; false when it ended at once
  // (cache loaded, nothing to light: the callback has run) or could not start.
  static bool lightScene(StringTableEntry callback, S32 mode);
  static bool isLighting();
  // $pref::Interior::VertexLighting as it stood when the running pass began
  // (its value now when none runs).
  static bool passVertexLighting();
  static SceneLighting *current();

  // The whole pass over the given lights and proxies within this call (no
  // events): the cache file when valid (unless forced), else the two
  // sub-passes and the cache written. True when the scene was lit afresh.
  static bool runPass(const std::vector<LightInfo *> &lights, ProxyList &proxies, const std::string &cacheFile,
                      U32 missionCrc, S32 mode);
  static bool saveLightingCache(const char *path, ProxyList &proxies, U32 missionCrc);
  static bool loadLightingCache(const char *path, ProxyList &proxies, U32 missionCrc);

  // The step codes of the posted events.
  enum Step {
    StartLighting = 0, Finish = 1, StartKitPass = 2, KitLightObject = 3, KitObjectDone = 4,
    KitApplyLights = 5, StartVectorPass = 6, VectorNextLight = 7, VectorLightDone = 8, VectorLightObject = 9
  };
  void processStep(S32 step, S32 light, S32 object);

  ProxyList mProxies;
  std::vector<ObjectProxy *> mLitObjects; // the working set of the sub-pass
  std::vector<LightInfo *> mLights;

private:
  bool setUp(S32 mode);
  // Cache, writability and initLighting once mProxies and the name are set;
  // true when the lighting steps start.
  bool prepare(S32 mode);
  void post(S32 step, S32 light, S32 object);
  void repaint();
  void startLighting();
  void startVectorPass();
  void vectorNextLight(S32 light);
  void vectorLightObject(S32 light, S32 object);
  void vectorLightDone(S32 light);
  void startKitPass();
  void kitLightObject(S32 object);
  void kitApplyLights(S32 light, S32 object);
  void kitObjectDone(S32 object);
  void light();
  void completed(bool restoreTextures);
  void purge();
  void restoreTextures();
  void printObjectLine(const char *indent, S32 object);
  bool rebuildWorkingSet(const char *missing);

  U32 mStartTime = 0, mObjectStartTime = 0, mSetupTime = 0;
  std::string mCacheFileName;
  U32 mMissionCRC = 0xFFFFFFFFu;
  StringTableEntry mCallback = nullptr;
  bool mVertexLighting = false;
  bool mLitAfresh = false;
  bool mDone = false;
  // Steps of a pass run within one call (runPass), in posting order.
  bool mInline = false;
  std::deque<S32> mInlineSteps;
};
