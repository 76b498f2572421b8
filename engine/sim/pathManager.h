// The path managers of the server and the client: the camera and object
// paths. So far only their creation and destruction by the engine main.
#pragma once

class PathManager {
public:
  // Both managers: the server's and the client's.
  static void create();
  static void destroy();

  explicit PathManager(bool isServer) : mIsServer(isServer) {}
  bool isServer() const { return mIsServer; }

private:
  bool mIsServer;
};

extern PathManager *gServerPathManager;
extern PathManager *gClientPathManager;
