#include "game/badWordFilter.h"

BadWordFilter *gBadWordFilter = nullptr;

void BadWordFilter::create()
{
  if (!gBadWordFilter)
    gBadWordFilter = new BadWordFilter;
}

void BadWordFilter::destroy()
{
  delete gBadWordFilter;
  gBadWordFilter = nullptr;
}
