/*
 * Reaches the filter holder through AppState, which owns it.
 */
#include "core/state/FilterState.h"

#include "core/state/AppState.h"

FilterState &FilterState::shared()
{
    return AppState::shared().filters();
}
