// Script methods of SceneObject.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "math/mQuat.h"
#include "sim/sceneObject.h"

#include <cstdio>

namespace {

// Prints into a 256-byte console return buffer, so a longer result is cut to fit instead of
// running past the end. The format attribute lets the compiler check the arguments against the
// format string.
char *formatReturn(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *formatReturn(const char *format, ...)
{
  char *buffer = Con::getReturnBuffer(256);
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, 256, format, args);
  va_end(args);
  return buffer;
}

} // namespace

// Position, rotation axis and angle, in the same order in which setTransform reads them back.
ConsoleMethod(SceneObject, getTransform, const char *, 2, 2, "")
{
  const MatrixF &mat = object->getTransform();
  const Point3F pos = mat.getPosition();
  AngAxisF aa;
  aa.setFromMatrix(mat);
  return formatReturn("%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
}

ConsoleMethod(SceneObject, getPosition, const char *, 2, 2, "")
{
  const Point3F pos = object->getPosition();
  return formatReturn("%g %g %g", pos.x, pos.y, pos.z);
}

// Column 1 of the transform is the object's y axis in world space.
ConsoleMethod(SceneObject, getForwardVector, const char *, 2, 2, "")
{
  Point3F forward;
  object->getTransform().getColumn(1, forward);
  return formatReturn("%g %g %g", forward.x, forward.y, forward.z);
}

// Starts from the current position and rotation, so numbers missing from the end of the string
// keep their present values: "10 20 30" moves the object without turning it.
ConsoleMethod(SceneObject, setTransform, void, 3, 3, "")
{
  Point3F pos = object->getPosition();
  AngAxisF aa;
  aa.setFromMatrix(object->getTransform());
  dSscanf(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
  MatrixF mat;
  aa.setMatrix(mat);
  mat.setColumn(3, pos);
  object->setTransform(mat);
}

ConsoleMethod(SceneObject, getScale, const char *, 2, 2, "")
{
  const Point3F &scale = object->getScale();
  return formatReturn("%g %g %g", scale.x, scale.y, scale.z);
}

// Missing numbers count as 0 here, unlike in setTransform, so a uniform scale of 2 must be given
// as "2 2 2".
ConsoleMethod(SceneObject, setScale, void, 3, 3, "")
{
  Point3F scale(0.0f, 0.0f, 0.0f);
  dSscanf(argv[2], "%g %g %g", &scale.x, &scale.y, &scale.z);
  object->setScale(scale);
}

ConsoleMethod(SceneObject, getWorldBox, const char *, 2, 2, "")
{
  const Box3F &box = object->getWorldBox();
  return formatReturn("%g %g %g %g %g %g", box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
}

ConsoleMethod(SceneObject, getWorldBoxCenter, const char *, 2, 2, "")
{
  const Point3F centre = object->getWorldBox().getCenter();
  return formatReturn("%g %g %g", centre.x, centre.y, centre.z);
}

ConsoleMethod(SceneObject, getObjectBox, const char *, 2, 2, "")
{
  const Box3F &box = object->getObjBox();
  return formatReturn("%g %g %g %g %g %g", box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
}

// Takes three separate arguments, where setTransform and setScale take one string.
ConsoleMethod(SceneObject, setPosition, void, 5, 5, "")
{
  object->setPosition(Point3F(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4])));
}

ConsoleMethod(SceneObject, enableCollision, void, 2, 2, "") { object->enableCollision(); }

ConsoleMethod(SceneObject, disableCollision, void, 2, 2, "") { object->disableCollision(); }

// True only while the object's collision count is 0.
ConsoleMethod(SceneObject, isCollisionEnabled, bool, 2, 2, "") { return object->isCollisionEnabled(); }

// Without an argument this reports the state. With one it sets the state and returns true, even
// when the mesh was just hidden.
ConsoleMethod(SceneObject, showMesh, bool, 2, 3, "")
{
  if (argc > 2) {
    object->setMeshShown(dAtob(argv[2]));
    return true;
  }
  return object->isMeshShown();
}
