#include "tests/internals/internals.h"

// Which level the twin was compiled for, so a white-box test knows it tests the right build.
TOV_INTERNAL_EXPORT int internalLevel() { return static_cast<int>(tov::kLevel); }
