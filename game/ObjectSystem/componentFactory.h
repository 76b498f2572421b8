// The create and destroy functions that a component type hands the object
// manager (ObjectMan::RegisterComponentType): made with its data block when
// one is given and the type takes one, registered, and placed in the root
// group; destroyed only when the component is of the type's id.
#pragma once

#include "console/sim/simBase.h"
#include "game/ObjectSystem/iComponent.h"

namespace KVG {

template <class T> IComponent *CreateComponentOf(IDataComponentData *dataBlock)
{
  T *component = new T;
  if constexpr (requires { component->setDataBlock(dataBlock); })
    if (dataBlock)
      component->setDataBlock(dataBlock);
  if (!component->registerObject()) {
    delete component;
    return nullptr;
  }
  if (SimGroup *root = Sim::getRootGroup())
    root->addObject(component);
  return component;
}

template <S32 Cid> void DestroyComponentOf(IComponent *component)
{
  if (component && component->GetComponentId() == Cid)
    if (SimObject *object = component->GetSimObject())
      object->deleteObject();
}

} // namespace KVG
