#pragma once

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QVariant>
#include <QWebEnginePage>

// Reading the reader page's state from a test.
namespace ReaderWebTesting {

// The script's value in the page, once it has run; invalid when the page did not answer in time.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    TestSupport::runMainUntil([&] { return done; }, 10000);
    return result;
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

} // namespace ReaderWebTesting
