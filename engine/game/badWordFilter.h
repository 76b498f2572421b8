// BadWordFilter: the filter of offensive words in typed texts. So far only
// the one global filter the engine main makes and frees.
#pragma once

class BadWordFilter {
public:
  static void create();
  static void destroy();
};

// The global filter, null outside the game's lifetime.
extern BadWordFilter *gBadWordFilter;
