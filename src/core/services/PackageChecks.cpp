#include "core/services/PackageChecks.h"

namespace {

PackageChecks defaults()
{
    PackageChecks c;
    c.getCorvelPlayer = [](PackageChecks::Completion done) {
        if (done)
            done(false);
    };
    c.getAssessmentPlayer = [](PackageChecks::Completion done) {
        if (done)
            done(false);
    };
    c.getUpdatedReaderService = [](const QString &, bool, PackageChecks::Completion done) {
        if (done)
            done(false);
    };
    c.setTinCanForUserLoginAndLogout = [](const QString &) {};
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
