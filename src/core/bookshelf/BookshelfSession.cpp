// The shelf's view state that depends on the signed-in user: the header's
// assessment button test and the sign-out reset.
#include "core/bookshelf/BookshelfManager.h"

#include "core/services/SessionDependencies.h"
#include "core/services/UtilityNetwork.h"
#include "core/util/ValueText.h"

bool BookshelfManager::shouldShowAssesmentIconToTeacherTypeUser()
{
    if (Utility::UserType() != UserRoleIndividualUser)
        return false;
    const QString productType = QString::fromLatin1(ProductRecordKeys::kProductType);
    return m_stores.records.bookShelfProductsData().read([&](const QMap<QString, ProductRecord> &records) {
        for (const ProductRecord &record : records) {
            if (ValueText::textForm(record.value(productType))
                    .compare(QLatin1String("assessment"), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    });
}

void BookshelfManager::setPreProcessingSessionIDs(quint64 id)
{
    const std::shared_ptr<BookshelfManager> bookshelf = singletonInstance();
    bookshelf->setPrimaryPreProcessingSessionID(id);
    bookshelf->setSecondryPreProcessingSessionID(id);
}

void BookshelfManager::clearPreviousUserSettings()
{
    SessionReset::markSignedOut();
    // Before the user's values go: the record names the user.
    sessionDependencies().setTinCanForUserLogout();

    const std::shared_ptr<BookshelfManager> bookshelf = singletonInstance();
    // Lists are walked as copies: each cancel may change them.
    for (const QString &productId : bookshelf->arrBooksDownloading().get()) {
        bookshelf->cancelDownloadZipFile(productId, QStringLiteral("MANUAL"));
        bookshelf->arrBooksDownloading().modify([&](QStringList &ids) { ids.removeAll(productId); });
        bookshelf->removeProductDownloadCounter(productId);
    }
    for (const QString &themeId : bookshelf->arrReaderThemesDownloading().get()) {
        bookshelf->cancelDownloadReaderThemeZipFile(themeId);
        bookshelf->arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.removeAll(themeId); });
    }

    SessionReset::clearUserValuesAndFilters();
    // Memory only: the product table keeps the user's products.
    bookshelf->bookShelfProductsData().set({});
    bookshelf->dicPreprocessingMessage().set({});
    SessionReset::showTitlesAndSaveSettings();
}
