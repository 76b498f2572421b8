#include "interior/interiorSubObject.h"

#include "console/core/console.h"
#include "core/stream.h"

bool InteriorSubObject::readFields(Stream &stream) { return stream.getStatus() == Stream::Ok; }
bool InteriorSubObject::writeFields(Stream &stream) const { return stream.getStatus() == Stream::Ok; }

std::unique_ptr<InteriorSubObject> InteriorSubObject::readSubObject(Stream &stream)
{
  U32 key = 0;
  if (!stream.read(&key))
    return nullptr;
  if (key != MirrorSubObject::StreamKey) {
    Con::errorf("Bad key in subObject stream!");
    return nullptr;
  }
  auto mirror = std::make_unique<MirrorSubObject>();
  if (!mirror->readFields(stream))
    return nullptr;
  return mirror;
}

bool InteriorSubObject::writeSubObject(Stream &stream) const
{
  return stream.write(getStreamKey()) && writeFields(stream);
}

bool MirrorSubObject::readFields(Stream &stream)
{
  return stream.read(&detailLevel) && stream.read(&zone) && stream.read(&opacity) && stream.read(&surfaceCount) &&
         stream.read(&surfaceStart) && stream.read(&centroid.x) && stream.read(&centroid.y) &&
         stream.read(&centroid.z);
}

bool MirrorSubObject::writeFields(Stream &stream) const
{
  return stream.write(detailLevel) && stream.write(zone) && stream.write(opacity) && stream.write(surfaceCount) &&
         stream.write(surfaceStart) && stream.write(centroid.x) && stream.write(centroid.y) && stream.write(centroid.z);
}
