#include "sim/sceneObject.h"

IMPLEMENT_CONOBJECT(SceneObject);

Container gServerContainer;
Container gClientContainer;

SceneObject::SceneObject() = default;

SceneObject::~SceneObject()
{
  if (mContainer)
    mContainer->removeObject(this);
}

void SceneObject::setTransform(const MatrixF &transform)
{
  mObjToWorld = transform;
  resetWorldBox();
}

Point3F SceneObject::getPosition() const
{
  Point3F position;
  mObjToWorld.getColumn(3, position);
  return position;
}

void SceneObject::resetWorldBox()
{
  Box3F box(mObjBox.min.x * mObjScale.x, mObjBox.min.y * mObjScale.y, mObjBox.min.z * mObjScale.z,
            mObjBox.max.x * mObjScale.x, mObjBox.max.y * mObjScale.y, mObjBox.max.z * mObjScale.z);
  mObjToWorld.mul(box);
  mWorldBox = box;
}

Container::~Container()
{
  for (SceneObject *object : mObjects)
    object->mContainer = nullptr;
}

bool Container::addObject(SceneObject *object)
{
  if (!object || object->mContainer)
    return false;
  object->mContainer = this;
  mObjects.push_back(object);
  return true;
}

bool Container::removeObject(SceneObject *object)
{
  for (S32 i = 0; i < mObjects.size(); ++i) {
    if (mObjects[i] == object) {
      mObjects.erase(i);
      object->mContainer = nullptr;
      return true;
    }
  }
  return false;
}

void Container::findObjects(const Box3F &box, U32 mask, FindCallback callback, void *key)
{
  for (SceneObject *object : mObjects) {
    if ((object->getTypeMask() & mask) && object->getWorldBox().isOverlapped(box))
      callback(object, key);
  }
}
