#pragma once

#include <QString>

#include <functional>

// The runtime-package checks and the learning-record sign-in event that the
// sign-in runs, as the runtime-package and learning-record areas provide them.
// Until those areas install their services the checks end at once with NO and
// the event is not sent; the reader check also takes down its loader, as the
// reader service does.
struct PackageChecks
{
    using Completion = std::function<void(bool success)>;

    // Corvel player modules: calls the completion once when the check ends.
    std::function<void(Completion)> getCorvelPlayer;
    // Assessment player: YES after a new player was installed, else NO.
    std::function<void(Completion)> getAssessmentPlayer;
    // Reader engine update check for the engine name, with existing content.
    std::function<void(const QString &engine, bool existingData, Completion)> getUpdatedReaderService;
    // Learning-record event ("login"); absent without a signed-in user.
    std::function<void(const QString &actionType)> setTinCanForUserLoginAndLogout;
};

PackageChecks &packageChecks();
void resetPackageChecks();
