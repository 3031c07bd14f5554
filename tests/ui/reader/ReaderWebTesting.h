#pragma once

#include "core/state/DataFolders.h"
#include "support/LogLines.h"
#include "support/TestSupport.h"
#include "support/ui/PageAnswers.h"
#include "ui/reader/ProductScheme.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>
#include <QWebEnginePage>

#include <gtest/gtest.h>

// Reading the reader page's state from a test.
namespace ReaderWebTesting {

// A book's own page is served through the product scheme, which the web
// engine takes only before it starts (as main() registers it).
inline const bool productSchemeRegistered = [] {
    ProductScheme::registerScheme();
    return true;
}();

// The script's value in the page, once it has run; invalid when the page did not answer in time.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    return PageAnswers::evaluate(page, script);
}

// Runs the main queue until the script gives the text expected (or the deadline passes); its last answer.
inline QString waitForText(QWebEnginePage *page, const QString &script, const QString &expected, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    QString last;
    do {
        last = evaluate(page, script).toString();
        if (last == expected)
            break;
        TestSupport::processMainQueue();
    } while (!deadline.hasExpired());
    return last;
}

// Writes the file, its folder made when missing; a file that cannot be opened fails the test.
inline void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// The screens' log lines ("dodizi.ui", or the category named) while it
// lives: what the reader refused shows only there.
class UiLogLines : public LogLines
{
public:
    explicit UiLogLines(const char *category = "dodizi.ui") : LogLines(category) {}
};

// A file of the test book, product 7.
inline QString book(const char *name)
{
    return DataFolders::shared().productDownloadPath() + QStringLiteral("/7/") + QString::fromUtf8(name);
}

} // namespace ReaderWebTesting
