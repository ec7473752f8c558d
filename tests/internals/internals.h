// Test-only exports of the internal functions, compiled into each deliverable's twin
// (tovi<code>) with the deliverable's own flags. Never part of a deliverable.
#pragma once

#include "frame/level.h"

#ifdef _WIN32
#define TOV_INTERNAL_EXPORT extern "C" __declspec(dllexport)
#else
#define TOV_INTERNAL_EXPORT extern "C" __attribute__((visibility("default")))
#endif
