// The mission lighting pass. So far the lighting proxies (one per lit object,
// the terrain's in engine/terrain) and the call of the game's script
// functions; the object shadows are in objectShadows.h.
#pragma once

#include "console/sim/simObject.h"
#include "lightingSystem/objectShadows.h"
#include "lightingSystem/persistInfo.h"
#include "platform/types.h"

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
  };
};
