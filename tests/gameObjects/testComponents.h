// Create and destroy functions for the tests' own component classes, which
// carry their component id in `mId`: made with the data block when one is
// given, registered, and placed in the root group.
#pragma once

#include "console/sim/simBase.h"
#include "game/ObjectSystem/iComponent.h"

template <class T, S32 Id> KVG::IComponent *CreateTestComponent(KVG::IDataComponentData *data)
{
  T *component = new T;
  component->mId = Id;
  if (data)
    component->setDataBlock(data);
  if (!component->registerObject()) {
    delete component;
    return nullptr;
  }
  Sim::getRootGroup()->addObject(component);
  return component;
}

inline void DestroyTestComponent(KVG::IComponent *component)
{
  if (component && component->GetSimObject())
    component->GetSimObject()->deleteObject();
}
