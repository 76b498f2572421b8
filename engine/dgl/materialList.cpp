/*
 * Fills, loads and saves two parallel vectors: entry i of the names, which are heap copies owned
 * by the list, belongs to entry i of the texture handles. Whatever adds a name here also pushes a
 * handle, and free empties both together, so size can count the names alone. Reading adds names
 * with empty handles; load or loadMaterial then fetches the textures. A failed read keeps the
 * names added before the failure.
 */
#include "dgl/materialList.h"

#include "console/core/console.h"
#include "core/stream.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

namespace {

constexpr U32 c_maxPath = 512;

// What follows the last "/" or "\".
const char *withoutFolders(const char *name)
{
  // Either kind of slash may come last, so the later of the two wins: "a/b\c" gives "c".
  const char *slash = dStrrchr(name, '/');
  const char *back = dStrrchr(name, '\\');
  if (back && (!slash || back > slash))
    slash = back;
  return slash ? slash + 1 : name;
}

char *copyName(const char *name) { return name ? dStrdup(name) : nullptr; }

enum class LineResult { Line, End, TooLong, ZeroByte };

// One line of at most c_maxLineLength characters into buffer (which holds one
// more); carriage returns are dropped and a line feed or the end ends it.
LineResult readTextLine(Stream &stream, char *buffer, U32 length)
{
  U8 c;
  // Characters already in the buffer count as a line, and so does a last line without a line feed;
  // End means that nothing at all was read.
  bool any = length > 0;
  while (stream.read(&c)) {
    any = true;
    if (c == '\n')
      break;
    if (c == '\r')
      continue;
    if (c == 0)
      return LineResult::ZeroByte;
    // Tested only for a character about to be stored, so 1024 characters followed by a line feed
    // still fit, and the terminating zero keeps its place.
    if (length == MaterialList::c_maxLineLength)
      return LineResult::TooLong;
    buffer[length++] = char(c);
  }
  buffer[length] = 0;
  return any ? LineResult::Line : LineResult::End;
}

} // namespace

MaterialList::MaterialList() = default;

MaterialList::MaterialList(const MaterialList &other)
    : ResourceInstance(), mClamp(other.mClamp), mTextureKind(other.mTextureKind)
{
  for (U32 i = 0; i < other.size(); i++) {
    // Each list frees its own names, so they are duplicated; the copied handle refers to the same
    // texture record.
    mMaterialNames.push_back(copyName(other.mMaterialNames[i]));
    mMaterials.push_back(other.mMaterials[i]);
  }
}

MaterialList::MaterialList(U32 count, const char **names)
{
  for (U32 i = 0; i < count; i++) {
    mMaterialNames.push_back(copyName(names[i]));
    mMaterials.push_back(TextureHandle());
  }
}

MaterialList::~MaterialList() { MaterialList::free(); }

void MaterialList::free()
{
  for (char *name : mMaterialNames)
    dFree(name);
  mMaterialNames.clear();
  mMaterials.clear();
}

U32 MaterialList::addMaterial(const char *name)
{
  mMaterialNames.push_back(copyName(name));
  mMaterials.push_back(TextureHandle());
  return size() - 1;
}

void MaterialList::loadMaterial(U32 index, const char *folder)
{
  if (index >= size())
    return;
  TextureHandle &handle = mMaterials[index];
  if (handle.getBitmap())
    return;
  const char *name = mMaterialNames[index];
  if (!name || !*name)
    return;
  char path[c_maxPath];
  if (folder) {
    // The 1 is for the slash, and >= leaves room for the terminating zero: a path of 511
    // characters passes, one of 512 does not.
    if (dStrlen(folder) + 1 + dStrlen(name) >= c_maxPath) {
      Con::errorf("MaterialList: the path of %s is too long.", name);
      return;
    }
    dSprintf(path, sizeof(path), "%s/%s", folder, name);
  }
  handle.assignTexture(folder ? path : name, mTextureKind, mClamp);
}

bool MaterialList::load(const char *folder)
{
  bool all = true;
  for (U32 i = 0; i < size(); i++) {
    loadMaterial(i, folder);
    const char *name = mMaterialNames[i];
    if (name && *name && !mMaterials[i].isValid())
      all = false;
  }
  return all;
}

bool MaterialList::read(Stream &stream)
{
  free();
  U8 version;
  const bool gotVersion = stream.read(&version);
  // The byte just read is the first character of a text list, so it is handed on rather than lost.
  if (gotVersion && version != 1)
    return readText(stream, version);

  U32 count;
  if (!gotVersion || !stream.read(&count))
    return false;
  // Every name takes at least two bytes: a damaged count cannot ask for more.
  const U32 left = stream.getStreamSize() - stream.getPosition();
  // With 10 bytes left, at most 5 names pass. The test comes before reserve, so no memory is
  // claimed for an impossible count.
  if (count > left / 2) {
    Con::errorf("MaterialList: %u names cannot fit in the %u bytes left.", count, left);
    return false;
  }
  mMaterialNames.reserve(count);
  mMaterials.reserve(count);
  for (U32 i = 0; i < count; i++) {
    // The length byte allows 255 characters at most, so 256 bytes hold the name and its zero.
    char name[256];
    stream.readString(name);
    if (!name[0])
      return false;
    addMaterial(withoutFolders(name));
  }
  return stream.getStatus() == Stream::Ok;
}

bool MaterialList::readText(Stream &stream, U8 first)
{
  free();
  if (first == 0)
    return stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS;
  char line[c_maxLineLength + 1];
  line[0] = char(first);
  U32 length = 1;
  for (U32 number = 1;; number++, length = 0) {
    const LineResult result = readTextLine(stream, line, length);
    if (result == LineResult::TooLong) {
      Con::errorf("MaterialList: line %u is longer than %u characters.", number, c_maxLineLength);
      return false;
    }
    if (result == LineResult::ZeroByte) {
      Con::errorf("MaterialList: line %u holds a zero byte; this is no text list.", number);
      return false;
    }
    // A line holding only a carriage return is empty too, since readTextLine drops it.
    if (result == LineResult::End || !line[0])
      break;
    addMaterial(withoutFolders(line));
  }
  return stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS;
}

bool MaterialList::write(Stream &stream) const
{
  // All names are checked before the first byte goes out, so a refused list leaves the stream
  // untouched.
  for (const char *name : mMaterialNames) {
    if (!name || !*name || dStrlen(name) > 255)
      return false;
  }
  stream.write(U8(1));
  stream.write(size());
  for (const char *name : mMaterialNames)
    stream.writeString(name);
  return stream.getStatus() == Stream::Ok;
}

bool MaterialList::writeText(Stream &stream) const
{
  for (const char *name : mMaterialNames) {
    if (!name || !*name || dStrlen(name) > c_maxLineLength)
      return false;
  }
  for (const char *name : mMaterialNames)
    stream.writeLine(name);
  return stream.getStatus() == Stream::Ok;
}

ResourceInstance *materialListLoader(Stream &stream)
{
  // Starts at 0 so that an empty stream reaches readText as "no character" and gives an empty
  // list.
  U8 first = 0;
  if (stream.read(&first) && first == 0) {
    Con::errorf("materialListLoader: the list starts with a zero byte; this is no text list.");
    return nullptr;
  }
  MaterialList *list = new MaterialList;
  if (!list->readText(stream, first)) {
    Con::errorf("materialListLoader: the material list could not be read.");
    delete list;
    return nullptr;
  }
  return list;
}
