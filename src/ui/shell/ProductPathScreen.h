#pragma once

#include <QString>

// A screen that shows one local file of a product (the media and web product
// screen): the library, folder and detail screens hand it the launch
// context's path in their segue preparation without naming its class, which
// lives in a library of its own. Reached with dynamic_cast.
class ProductPathScreen
{
public:
    virtual ~ProductPathScreen() = default;
    virtual QString productPath() const = 0;
    // Before the screen's view loads.
    virtual void setProductPath(const QString &path) = 0;
};
