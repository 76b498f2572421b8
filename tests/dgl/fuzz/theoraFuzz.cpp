// Fuzz target over the Ogg/Theora reading path of the video texture: the
// header phases, the page and packet pump, the frame decoding and the
// conversion of the picture rectangle. The page checksums of each input are
// made valid first, so that changed bytes reach the decoders.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gTexManager.h"
#include "dgl/theoraPlayer.h"
#include "fuzzSupport.h"
#include "tests/dgl/oggPages.h"

namespace {
U32 fixedTicks() { return 0; }
std::string gPath;
void removeInputFile() { std::remove(gPath.c_str()); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzRun run;
  static const std::string path = [] {
    // The texture goes to the manager over the silent OpenGL stubs.
    Con::init();
    ResManager::create();
    TextureManager::create();
    TheoraTexture::smTickSource = fixedTicks;
    gPath = "/tmp/fuzz_theora_" + std::to_string(getpid()) + ".ogv";
    atexit(removeInputFile);
    return gPath;
  }();

  std::vector<uint8_t> bytes(data, data + size);
  fixOggCrcs(bytes);
  {
    FileStream out;
    if (!out.open(path.c_str(), File::Write))
      return 0;
    if (!bytes.empty())
      out.write(U32(bytes.size()), bytes.data());
  }

  TheoraTexture video;
  if (video.setFile(path.c_str(), false)) {
    // A clock held at 0 shows every frame; the count bounds a long input.
    for (int frames = 0; frames < 64 && video.getNextFrame(0.0f); ++frames) {
      video.convertFrame();
      video.refreshTexture();
    }
  }
  return 0;
}
