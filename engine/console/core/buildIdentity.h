// The identity of the task scripts this program runs: the shipped scripts
// pass the same 21 characters to validateBuild, and the game's start-up
// publishes it as "$BuildVersion".
#pragma once

#ifndef KV_BUILD_IDENTITY
#define KV_BUILD_IDENTITY "KV-TOWN-SCRIPTS-00001"
#endif
static_assert(sizeof(KV_BUILD_IDENTITY) == 22, "the build identity has 21 characters");
