#include "core/services/PackageChecks.h"

#include "core/services/TincanOperations.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"

namespace {

PackageChecks defaults()
{
    PackageChecks c;
    // The package area's own checks come from installPackages (core/packages);
    // without them no check runs: NO at once.
    c.getCorvelPlayer = [](PackageChecks::Completion done) {
        if (done)
            done(false);
    };
    c.getAssessmentPlayer = [](PackageChecks::Completion done) {
        if (done)
            done(false);
    };
    // The root installs the reader service's update check; without it: NO at
    // once, the loader shown for it taken down as the service does.
    c.getUpdatedReaderService = [](const QString &, bool, PackageChecks::Completion done) {
        ScreenPlatform *screens = UiServices::screens();
        Utility::stopHSLoaderInView(screens ? screens->mainContentView() : nullptr);
        if (done)
            done(false);
    };
    c.setTinCanForUserLoginAndLogout = [](const QString &actionType) {
        if (TincanOperations *records = TincanOperations::sharedInstance())
            records->setTinCanForUserLoginAndLogout(actionType);
    };
    return c;
}

PackageChecks &storage()
{
    static PackageChecks checks = defaults();
    return checks;
}

} // namespace

PackageChecks &packageChecks()
{
    return storage();
}

void resetPackageChecks()
{
    storage() = defaults();
}
