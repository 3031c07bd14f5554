#pragma once

#include <QString>

#include <functional>

// The learning records of an opened product: the attempt and the time spent
// in it. Reached through sharedInstance(), which gives none while no user is
// signed in. Main queue.
class TincanOperations
{
public:
    // None without a user name in the settings (SettingsKeys::kUserName).
    static TincanOperations *sharedInstance();

    // The time-spent count starts again from 0.
    void initializeTinCanForTimeSpentOnProduct();
    // The time-spent count ends and its record is written.
    void setTinCanForTimeSpentOnProduct();
    // The attempt record of the product.
    void setTinCanForAttemptingProduct(const QString &productId);

private:
    TincanOperations() = default;
};

// Where the three operations go: the operation's name and its argument (the
// product id, or empty). Tests replace it with a recording one.
struct TincanHooks
{
    std::function<void(const QString &operation, const QString &argument)> record;
};

TincanHooks &tincanHooks();
// Back to the default (tests).
void resetTincanHooks();
