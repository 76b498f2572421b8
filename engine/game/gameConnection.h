// GameConnection: the client's connection to the server, through which the
// client sees the object it controls and that object's camera.
//
// So far only the camera and screen-effect queries the game's frame code
// makes; there is no connection yet, so the server connection is null
// unless one is set (the connection will set itself when it connects). The
// queries answer as for a connection without a control object.
#pragma once

#include "math/mMatrix.h"
#include "math/mPoint.h"

class GameBase;

class GameConnection {
public:
  GameConnection() = default;
  virtual ~GameConnection();
  GameConnection(const GameConnection &) = delete;
  GameConnection &operator=(const GameConnection &) = delete;

  // The client's connection to the server, or null.
  static GameConnection *getConnectionToServer() { return smConnectionToServer; }
  static void setConnectionToServer(GameConnection *connection) { smConnectionToServer = connection; }

  virtual GameBase *getControlObject() { return nullptr; }
  // The camera's transform dt seconds ahead.
  virtual bool getControlCameraTransform(F32 dt, MatrixF *transform) { return false; }
  virtual bool getControlCameraVelocity(Point3F *velocity) { return false; }
  // Degrees.
  virtual bool getControlCameraFov(F32 *fov) { return false; }
  // Clamped to 1 to 179 degrees.
  virtual bool setControlCameraFov(F32 fov) { return false; }
  virtual bool isValidControlCameraFov(F32 fov) { return false; }
  // 0 to 1.
  virtual F32 getBlackOut() { return 0.0f; }
  virtual F32 getDamageFlash() const { return 0.0f; }
  virtual F32 getWhiteOut() const { return 0.0f; }
  virtual void updateLagIcon() {}

private:
  static GameConnection *smConnectionToServer;
};
