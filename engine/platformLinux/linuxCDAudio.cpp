// CD audio on Linux: there is no CD-audio device to drive, so none is
// installed and the redbook functions report that no device can be found.
#include "platform/platformRedBook.h"

void installRedBookDevices() {}
