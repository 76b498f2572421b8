// The program's entry point: the game fills the engine main's table of its
// managers, then the platform run (the executable's folder as the current
// folder) goes around the game object's main.
#include "game/Main/installManagers.h"
#include "platform/platformWindow.h"

int main(int argc, const char **argv)
{
  KVG::InstallGameManagers();
  return Platform::run(argc, argv);
}
