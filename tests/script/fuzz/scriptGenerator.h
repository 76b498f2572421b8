// Random scripts of the main syntax for the differential checks of the
// interpreter: any bytes make a program that ends (loops have constant
// bounds, functions call only those defined before them) and prints what it
// computes with echo. It uses the local named object FzObject (made by the
// caller) and the globals $fzG0 to $fzG2 and $fzArr0 to $fzArr7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string generateScript(const uint8_t *data, size_t size);

// The console transcript of the script, run on the plain instruction form or
// on the translated one; the console and the sim must be running.
std::string scriptTranscript(const std::string &script, bool plain);
