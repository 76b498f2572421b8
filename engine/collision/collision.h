// The records collision queries hand back: RayHit (one ray-cast hit),
// Collision and CollisionList (the earliest contacts of a swept volume) and
// CollisionTreeNode (a plane-split tree an object builds over a box).
#pragma once

#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;

struct RayHit {
  SceneObject *object = nullptr;
  Point3F point{0.0f, 0.0f, 0.0f};  // world space, filled by the container
  Point3F normal{0.0f, 0.0f, 0.0f}; // object space from a castRay, world space from Container::castRay
  U32 material = 0;
  S32 face = -1;         // surface index where the object has one
  U32 words[2] = {0, 0}; // filled by some objects' casts, copied along
  F32 t = 0.0f;          // fraction along the segment
};

struct Collision {
  SceneObject *object = nullptr; // owner of the polygon hit
  Point3F point{0.0f, 0.0f, 0.0f};
  Point3F normal{0.0f, 0.0f, 0.0f}; // of the polygon hit
  U32 material = 0;
  S32 face = 0;       // swept face that made the contact
  F32 faceDot = 0.0f; // -(face normal . polygon normal)
};

struct CollisionList {
  enum { MaxCollisions = 64 };
  S32 count = 0;
  Collision collision[MaxCollisions];
  F32 t = 2.0f; // 2 while there is no contact
  F32 maxHeight = 0.0f;
};

// A node with neither child is a solid leaf.
struct CollisionTreeNode {
  S32 material = 0;
  PlaneF plane{0.0f, 0.0f, 1.0f, 0.0f};
  CollisionTreeNode *front = nullptr;
  CollisionTreeNode *back = nullptr;
};
