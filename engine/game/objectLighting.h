// The lighting options a placed shape carries (StaticShape, TSStatic): the
// "Lighting" console fields on SceneObject's members, and their update form:
// four flags, the ambient colour in four 8-bit channels, the light-map flag,
// then up to seven light-group ghosts (3-bit count, 12 bits each).
#pragma once

#include "console/core/consoleObject.h"
#include "console/core/consoleTypes.h"
#include "sim/sceneObject.h"

class BitStream;
class NetConnection;

namespace ObjectLighting {

enum { MaxLightGroups = 7 };

// The "Lighting" field group of class T (a SceneObject).
template <class T> void addFields()
{
  ConsoleObject::addGroup("Lighting");
  ConsoleObject::addField("receiveSunLight", TypeBool, Offset(receiveSunLight, T));
  ConsoleObject::addField("receiveLMLighting", TypeBool, Offset(receiveLMLighting, T));
  ConsoleObject::addField("useAdaptiveSelfIllumination", TypeBool, Offset(useAdaptiveSelfIllumination, T));
  ConsoleObject::addField("useCustomAmbientLighting", TypeBool, Offset(useCustomAmbientLighting, T));
  ConsoleObject::addField("customAmbientSelfIllumination", TypeBool, Offset(customAmbientSelfIllumination, T));
  ConsoleObject::addField("customAmbientLighting", TypeColorF, Offset(customAmbientLighting, T));
  ConsoleObject::addField("lightGroupName", TypeString, Offset(lightGroupName, T));
  ConsoleObject::endGroup("Lighting");
}

// The server first rebuilds lightIds from the light group's name.
void pack(SceneObject &object, const Vector<S32> &lightIds, NetConnection *connection, BitStream *stream);
void unpack(SceneObject &object, Vector<S32> &lightIds, BitStream *stream);

} // namespace ObjectLighting
