// The string table and the console come up once for the whole binary, with
// the framework's core started on them.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "vfx/vfx.h"

namespace {

class VfxEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    _StringTable::create();
    Con::init();
    vfx::init();
  }
  void TearDown() override
  {
    vfx::shutdown();
    Con::shutdown();
  }
};
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new VfxEnvironment);

} // namespace
