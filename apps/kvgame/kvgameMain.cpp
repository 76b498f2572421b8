// The program's entry point: the platform run (the executable's folder as the
// current folder) around the game object's main.
#include "platform/platformWindow.h"

int main(int argc, const char **argv) { return Platform::run(argc, argv); }
