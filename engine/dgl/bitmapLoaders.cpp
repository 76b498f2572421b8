// The bitmap resource loaders by extension, and loading by name with the
// extension and folder fall-backs.
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

namespace {

template <bool (GBitmap::*Read)(Stream &)> GBitmap *createWith(Stream &stream)
{
  GBitmap *bitmap = new GBitmap;
  if ((bitmap->*Read)(stream))
    return bitmap;
  delete bitmap;
  return nullptr;
}

// ORDER: the order in which the resource manager registers them.
const GBitmap::Loader c_loaders[] = {
    {".jpg", createWith<&GBitmap::readJPEG>}, {".png", createWith<&GBitmap::readPNG>},
    {".gif", createWith<&GBitmap::readGIF>},  {".dbm", createWith<&GBitmap::read>},
    {".bmp", createWith<&GBitmap::readBMP>},  {".bm8", createWith<&GBitmap::readBM8>},
};

// Extensions tried by load, in order; "" takes the name as it is.
const char *const c_loadExtensions[] = {"", ".jpg", ".png", ".gif", ".bmp"};

constexpr U32 c_maxPath = 512;

} // namespace

const GBitmap::Loader *GBitmap::findLoader(const char *fileName)
{
  const char *dot = fileName ? dStrrchr(fileName, '.') : nullptr;
  if (!dot || dStrchr(dot, '/'))
    return nullptr;
  for (const Loader &loader : c_loaders) {
    if (dStricmp(dot, loader.extension) == 0)
      return &loader;
  }
  return nullptr;
}

void GBitmap::registerLoaders(void (*registerExtension)(const char *extension, CreateFn create))
{
  for (const Loader &loader : c_loaders)
    registerExtension(loader.extension, loader.create);
}

GBitmap *GBitmap::loadFile(const char *fileName)
{
  const Loader *loader = findLoader(fileName);
  if (!loader)
    return nullptr;
  FileStream stream;
  if (!stream.open(fileName, File::Read))
    return nullptr;
  return loader->create(stream);
}

GBitmap *GBitmap::load(const char *path)
{
  if (!path)
    return nullptr;
  char base[c_maxPath];
  // The longest extension must fit behind the path.
  if (dStrlen(path) + 4 >= c_maxPath)
    return nullptr;
  dStrcpy(base, path);
  for (;;) {
    for (const char *ext : c_loadExtensions) {
      char name[c_maxPath];
      dSprintf(name, sizeof(name), "%s%s", base, ext);
      if (Platform::isFile(name))
        return loadFile(name);
    }
    // a/b/c/name -> a/b/name
    char *last = dStrrchr(base, '/');
    if (!last)
      return nullptr;
    *last = 0;
    char *previous = dStrrchr(base, '/');
    if (!previous)
      return nullptr;
    dMemmove(previous + 1, last + 1, dStrlen(last + 1) + 1);
  }
}
