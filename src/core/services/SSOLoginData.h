#pragma once

#include <QVariantMap>

// The saved single-sign-on data of the signed-in user.
class SSOLoginData
{
public:
    static SSOLoginData *sharedInstance();
    // Restores the cached data and sign-on type from the settings entry
    // "SavedSSOLoginData"; nothing stored leaves both empty.
    void loadSSODataFromSandBox();

private:
    SSOLoginData() = default;
};
