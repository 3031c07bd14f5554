#pragma once

#include <functional>

// The token service: validates the saved token and renews an expired one.
class TokenServices
{
public:
    using Completion = std::function<void(bool success, int resultCode)>;
    // Blocks for a synchronous request: call it off the main queue.
    static void validateTokenWithBlock(const Completion &completion);
};
