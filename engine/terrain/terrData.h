// Terrain files (".ter"). So far only the resource loader the engine main
// registers.
#pragma once

class ResourceInstance;
class Stream;

// A new terrain resource read from the stream, or null.
ResourceInstance *terrainFileLoader(Stream &stream);
