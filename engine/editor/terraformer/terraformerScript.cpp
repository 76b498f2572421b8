// Script methods of Terraformer.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "editor/terraformer/terraformer.h"

#include <sstream>
#include <string>
#include <vector>

IMPLEMENT_CONOBJECT(Terraformer);

ConsoleMethod(Terraformer, setTerrainInfo, void, 7, 7, "")
{
  if (!object->setTerrainInfo(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]),
                              dAtof(argv[6])))
    Con::errorf("Terraformer::setTerrainInfo: the size %s is not a power of two", argv[2]);
}

ConsoleMethod(Terraformer, setShift, void, 4, 4, "") { object->setShift(dAtof(argv[2]), dAtof(argv[3])); }

ConsoleMethod(Terraformer, generateSeed, S32, 2, 2, "") { return object->generateSeed(); }

ConsoleMethod(Terraformer, clearRegister, void, 3, 3, "") { object->clearRegister(dAtoi(argv[2])); }

ConsoleMethod(Terraformer, fBm, void, 7, 7, "")
{
  object->fBm(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), argv[5], dAtoi(argv[6]));
}

ConsoleMethod(Terraformer, rigidMultiFractal, void, 7, 7, "")
{
  object->rigidMultiFractal(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), argv[5], dAtoi(argv[6]));
}

ConsoleMethod(Terraformer, canyon, bool, 6, 6, "")
{
  return object->canyon(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtoi(argv[5]));
}

ConsoleMethod(Terraformer, scale, bool, 6, 6, "")
{
  return object->scale(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
}

ConsoleMethod(Terraformer, smooth, bool, 6, 6, "")
{
  return object->smooth(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtoi(argv[5]));
}

ConsoleMethod(Terraformer, smoothWater, bool, 6, 6, "")
{
  return object->smoothWater(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtoi(argv[5]));
}

ConsoleMethod(Terraformer, smoothRidges, bool, 6, 6, "")
{
  return object->smoothRidges(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtoi(argv[5]), 0.01f);
}

ConsoleMethod(Terraformer, blend, bool, 7, 7, "")
{
  return object->blend(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtof(argv[5]), argv[6]);
}

ConsoleMethod(Terraformer, turbulence, bool, 6, 6, "")
{
  return object->turbulence(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
}

ConsoleMethod(Terraformer, erodeThermal, bool, 7, 7, "")
{
  return object->erodeThermal(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtof(argv[5]), dAtoi(argv[6]));
}

ConsoleMethod(Terraformer, maskWater, bool, 6, 6, "")
{
  return object->maskWater(dAtoi(argv[2]), dAtoi(argv[3]), dAtob(argv[4]), dAtoi(argv[5]));
}

// The curve argument is taken and not used.
ConsoleMethod(Terraformer, erodeHydraulic, bool, 6, 6, "")
{
  return object->erodeHydraulic(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]));
}

// The sources are one blank-separated list of register numbers.
ConsoleMethod(Terraformer, mergeMasks, bool, 4, 4, "")
{
  std::vector<S32> sources;
  std::istringstream words(argv[2]);
  for (std::string word; words >> word;)
    sources.push_back(dAtoi(word.c_str()));
  return object->mergeMasks(sources, dAtoi(argv[3]));
}
