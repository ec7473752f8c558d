// MMSE front ends: not built yet; each entry reports an error and touches nothing.
#include "frame/entries.h"

TOV_ENTRY Status mmseFrontEnd1X2(TOV_MMSE_ARGS) { return kStatusBadSize; }
TOV_ENTRY Status mmseFrontEnd1X4(TOV_MMSE_ARGS) { return kStatusBadSize; }
TOV_ENTRY Status mmseFrontEnd2X2(TOV_MMSE_ARGS) { return kStatusBadSize; }
TOV_ENTRY Status mmseFrontEnd2X4(TOV_MMSE_ARGS) { return kStatusBadSize; }
