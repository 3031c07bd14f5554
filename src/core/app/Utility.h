#pragma once

// Utility: the shared class-level helpers. The namespace is split over area
// headers, each in the lowest area its helpers need; this header gathers them
// all for code at the top (core/app and the widget layer).

#include "core/services/UtilityNetwork.h" // connectivity, links, roles, requests
#include "core/state/UtilityFolders.h"    // launch folder, folder emptying
#include "core/ui/UtilityLoaders.h"       // loader overlays
#include "core/ui/UtilityScreens.h"       // presentation stack
#include "core/ui/UtilityWebCache.h"      // web caches
#include "core/util/UtilityHelpers.h"     // text measuring, link and e-mail tests
