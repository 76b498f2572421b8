// The system's random source and run-time libraries on Linux.
#include "platform/platformSystem.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace Platform {

// True only when the whole buffer is filled; after false it may be partly written.
bool fillSystemRandom(void *buffer, U32 size)
{
  U8 *out = static_cast<U8 *>(buffer);
  while (size) {
    // May deliver fewer bytes than asked, so out and size track the remainder.
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      // The device then fills only what is still missing.
      break;
    }
    out += got;
    size -= U32(got);
  }
  if (!size)
    return true;
  // Kernels without the call still have the device.
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  while (size) {
    const ssize_t got = ::read(fd, out, size);
    // End of file counts as failure too, or the loop would never finish.
    if (got <= 0) {
      if (got < 0 && errno == EINTR)
        continue;
      break;
    }
    out += got;
    size -= U32(got);
  }
  ::close(fd);
  return size == 0;
}

void *openLibrary(const char *name)
{
  if (!name || !name[0])
    return nullptr;
  // RTLD_NOW makes unresolved functions fail here, not at their first call.
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void *findLibrarySymbol(void *library, const char *name)
{
  if (!library || !name)
    return nullptr;
  return dlsym(library, name);
}

void closeLibrary(void *library)
{
  if (library)
    dlclose(library);
}

} // namespace Platform
