/*
 * Fills two shared slots with lambdas that capture nothing; a service is obtained through create()
 * only when a slot is called, and is handed the completion.
 */
#include "core/packages/PackagesInstall.h"

#include "core/packages/AssessmentPlayerService.h"
#include "core/packages/CorvelPlayerService.h"
#include "core/services/PackageChecks.h"

void installPackages()
{
    PackageChecks &checks = packageChecks();
    checks.getAssessmentPlayer = [](PackageChecks::Completion done) {
        AssessmentPlayerService::create()->getAssessmentPlayerWithCompletionBlock(std::move(done));
    };
    checks.getCorvelPlayer = [](PackageChecks::Completion done) {
        CorvelPlayerService::create()->getCorvelPlayerWithCompletionBlock(std::move(done));
    };
}
