// Interior resources (".dif") and brush-map interiors (".map"). So far only
// the resource loaders the engine main registers.
#pragma once

class ResourceInstance;
class Stream;

// A new interior resource read from the stream, or null.
ResourceInstance *interiorResourceLoader(Stream &stream);
// A new interior resource built from a brush map, or null.
ResourceInstance *brushMapLoader(Stream &stream);
