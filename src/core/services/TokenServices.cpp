#include "core/services/TokenServices.h"

void TokenServices::validateTokenWithBlock(const Completion &completion)
{
    // Filled in by the service core; until then there is no token to validate.
    if (completion)
        completion(false, 115);
}
