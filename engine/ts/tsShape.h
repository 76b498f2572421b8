// TSShape: a shape resource (".dts"). So far only the resource loader the
// engine main registers.
#pragma once

class ResourceInstance;
class Stream;

class TSShape {
public:
  // A new shape resource read from the stream, or null.
  static ResourceInstance *createFromStream(Stream &stream);
};
