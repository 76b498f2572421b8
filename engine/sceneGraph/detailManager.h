// DetailManager: chooses the detail levels of the shapes in view within a
// polygon budget. So far only the one manager the engine main makes.
#pragma once

class DetailManager {
public:
  DetailManager();
  ~DetailManager();
  DetailManager(const DetailManager &) = delete;
  DetailManager &operator=(const DetailManager &) = delete;

  // A new manager becomes the global one.
  static void create();
  static DetailManager *get() { return smDetailManager; }

private:
  static DetailManager *smDetailManager;
};
