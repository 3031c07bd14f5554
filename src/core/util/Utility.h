#pragma once

// Utility: the shared class-level helpers, one header per area. Each area
// header declares its functions in namespace Utility.

#include "core/util/UtilityNetwork.h"

#include "core/util/UtilityHelpers.h"
#include "core/util/UtilityLoaders.h"
#include "core/util/UtilityScreens.h"
