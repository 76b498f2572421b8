// Material lists (".dml"): the texture names of a shape or an interior. So
// far only the resource loader the engine main registers.
#pragma once

class ResourceInstance;
class Stream;

// A new material list read from the stream, or null.
ResourceInstance *materialListLoader(Stream &stream);
