// Card profiling: tunes the rendering preferences for the graphics card the
// OpenGL device meets. The shipped card-profile scripts describe known cards
// through addCardProfile and addOSCardProfile; a pass applies the matching
// card's settings or the defaults and, once per card, runs a profile script
// chosen by the card or by a score of the detected extensions and the
// processor clock, and sets which display devices the user may have.
#pragma once

#include "platform/types.h"

struct GLCaps;

namespace CardProfile {

// One profiling pass for the card's vendor and renderer strings.
void profileSystem(const char *vendor, const char *renderer);

// ((multitexture + 1) x 5 + vertex array range x 2 + compiled vertex arrays
// x 3 + FXT1 + S3TC + texture compression + packed pixels + env combine) x 5,
// from 25 to 100.
U32 openGLScore(const GLCaps &caps);
// 0 below 400 MHz, 5 below 600, 10 below 800, else 15.
U32 processorPoints(U32 mhz);
// "LowProfile.cs" up to 33, "MediumProfile.cs" up to 66, else "HighProfile.cs".
const char *scriptForScore(U32 score);

// Reads the whole file and hands its text to the script function "eval";
// a file that does not open does nothing.
void execScriptFile(const char *fileName);

// The profiles the scripts added during the running pass.
U32 getCardProfileCount();
U32 getOSCardProfileCount();

} // namespace CardProfile
