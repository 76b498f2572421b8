// The game-level glue between the main loop and the game objects: the
// server and client halves of a frame, the camera query and the world
// rendering of the 3-D views, the full-screen colour filters, the camera's
// field-of-view zoom and the game's preference variables.
#pragma once

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

#include "gui/core/guiTSControl.h"

namespace GameInit {
// Binds the game's preference and frame variables.
void consoleInit();
} // namespace GameInit

// The halves of a frame (delta in milliseconds); true when that side's
// connections may send.
bool serverProcess(U32 delta);
// True while the server side has objects: a mission runs on a server here.
bool serverRuns();
bool clientProcess(U32 delta);

// False without a game connection or a camera.
bool processCameraQuery(CameraQuery *query);
bool getCameraTransform(MatrixF *transform, Point3F *velocity);
void renderWorld(const RectI &viewport);
void renderPortraitObjects(const RectI &viewport);
// The damage flash, white-out, black-out and liquid tints over the frame.
void renderFilters(const CameraQuery &query);
void renderDebugBox(const Point3F &scale, const Point3F &centre);

// Once per rendered frame of the 3-D view: moves the FOV toward its target.
void updateCameraFov();
void setCameraFovImmediate(F32 fov);
// The zoom's present and target FOV (degrees) and speed (milliseconds).
F32 getCurrentCameraFov();
F32 getTargetCameraFov();
S32 getCameraZoomSpeed();

// Set during the frame by the water block the camera is under.
void setCameraInLiquid(S32 liquidType);
bool isCameraInLiquid();
