// The mission lighting pass. So far the lighting proxies (one per lit object,
// the terrain's in engine/terrain) and the call of the game's script
// functions; the object shadows are in objectShadows.h.
#pragma once

#include "console/sim/simObject.h"
#include "lightingSystem/objectShadows.h"
#include "lightingSystem/persistInfo.h"
#include "platform/types.h"

#include <memory>
#include <string>
#include <vector>

class LightInfo;

class SceneLighting {
public:
  enum Mode { Normal = 0, ForceAlways = 1, ForceWritable = 2 };
  // Starts the lighting pass; the callback (a script function) runs when it
  // ends. False when it cannot start.
  static bool lightScene(StringTableEntry callback, S32 mode);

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
    bool mIsTerrain = false; // terrain proxies take vector lights in their own sub-pass
  };
  using ProxyList = std::vector<std::unique_ptr<ObjectProxy>>;

  // What the pass takes from the layers above, filled at start-up. Without
  // collectProxies there is no pass.
  struct Hooks {
    // The static lights of the client scene (no duplicates).
    void (*collectLights)(std::vector<LightInfo *> &lights) = nullptr;
    // One proxy per interior and terrain of the client scene, in container order.
    void (*collectProxies)(ProxyList &proxies) = nullptr;
    U32 (*missionCRC)() = nullptr;    // of the server connection
    const char *(*missionFile)() = nullptr; // else $Client::MissionFile
  };
  static Hooks &hooks();

  // The pass over the given lights and proxies: the cache file when it is
  // valid (unless forced), else vector lights on the terrain, every light on
  // every object, and the cache written. True when the scene was lit afresh.
  static bool runPass(const std::vector<LightInfo *> &lights, ProxyList &proxies, const std::string &cacheFile,
                      U32 missionCrc, S32 mode);
  static bool saveLightingCache(const char *path, ProxyList &proxies, U32 missionCrc);
  static bool loadLightingCache(const char *path, ProxyList &proxies, U32 missionCrc);
};
