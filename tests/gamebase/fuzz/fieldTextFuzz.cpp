// Fuzz target over the field texts of mission (".mis") and interface
// (".gui") objects, set as an object block sets them before the object is
// added: the first input byte picks the class, the rest is lines of
// "<field> <value>". An object that is added reads every field back and is
// deleted again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleObject.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/game.h"
#include "sim/netStringTable.h"
#include "tests/support/fuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    startFuzzEngine(false);
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile);");
    return true;
  }();
  (void)ready;
  static const char *const classes[] = {"MissionMarker", "SpawnSphere", "MissionArea", "SimGroup",
                                        "GuiControl",    "GuiTextCtrl", "GuiScrollCtrl", "GuiBitmapCtrl"};
  if (size < 1)
    return 0;
  ConsoleObject *made = AbstractClassRep::createByName(classes[data[0] % (sizeof(classes) / sizeof(classes[0]))]);
  SimObject *object = dynamic_cast<SimObject *>(made);
  if (!object) {
    delete made;
    return 0;
  }
  std::vector<StringTableEntry> fields;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t blank = line.find(' ');
    if (blank == 0 || blank == std::string::npos || line.find('\0') != std::string::npos)
      continue;
    const StringTableEntry field = StringTable->insert(line.substr(0, blank).c_str());
    object->setDataField(field, nullptr, line.c_str() + blank + 1);
    fields.push_back(field);
  }
  if (!object->registerObject()) {
    delete object;
    return 0;
  }
  for (StringTableEntry field : fields)
    object->getDataField(field, nullptr);
  object->deleteObject();
  return 0;
}
