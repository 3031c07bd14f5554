/*
 * Turns each bookshelf event a screen receives into one line of text appended to events, so a test
 * can compare the calls and their order as plain strings. The event methods leave products and
 * shownProduct alone.
 */
#include "RecordingScreens.h"

RecordingScreen::RecordingScreen(ScreenKind kind, const QString &selectedProductId, QObject *parent)
    : QObject(parent), shownProduct(selectedProductId), m_kind(kind)
{
}

void RecordingScreen::populateViewWithProducts(const QStringList &ids, bool force)
{
    // Ids 1 and 2 with force give "populate:1,2:force"; without force the line keeps its last
    // colon, "populate:1,2:".
    events << QStringLiteral("populate:%1:%2")
                  .arg(ids.join(QLatin1Char(',')), force ? QStringLiteral("force") : QString());
}

void RecordingScreen::updateCellAtIndexPath(int item, const QString &productId)
{
    events << QStringLiteral("cell:%1:%2").arg(item).arg(productId);
}

void RecordingScreen::updateBookShelfOnDownloadOfProduct(const QString &productId)
{
    events << QStringLiteral("finished:") + productId;
}

void RecordingScreen::updateMessageViewWithIndex(const QString &productId)
{
    events << QStringLiteral("message:") + productId;
}

void RecordingScreen::reloadViewForTheme(const QString &themeId)
{
    events << QStringLiteral("theme:") + themeId;
}

void RecordingScreen::updateProgressBar(float fraction, const QString &productId)
{
    // Two decimals are kept, so 0.501 and 0.502 for one product give the same line.
    events << QStringLiteral("progress:%1:%2").arg(productId).arg(double(fraction), 0, 'f', 2);
}

void RecordingScreen::hideBookDownloadingProgressAndArchive(const QString &productId)
{
    events << QStringLiteral("hide:") + productId;
}
