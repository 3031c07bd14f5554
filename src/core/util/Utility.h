#pragma once

// Utility: the shared class-level helpers, one header per area. Each area
// header declares its functions in namespace Utility.

#include "core/util/UtilityNetwork.h"
