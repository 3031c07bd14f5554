/*
 * Decides whether the assessment icon shows: only for an individual user, and only if at least one
 * product record has the type "assessment", in whatever letter case.
 */
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/UtilityNetwork.h"

bool BookshelfManager::shouldShowAssesmentIconToTeacherTypeUser()
{
    if (Utility::UserType() != UserRoleIndividualUser)
        return false;
    const auto records = bookShelfProductsData().get();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it.value()
                .value(QStringLiteral("productType"))
                .toString()
                .compare(QLatin1String("assessment"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
