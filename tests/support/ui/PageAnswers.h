#pragma once

#include "support/TestSupport.h"

#include <QString>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

// A web page's answers to a test. The engine keeps a callback it has not answered yet and runs it when the page
// goes, however late: the answer lands in state the callback shares, never in a test's frame that has returned
// (a wait that ran out on a busy machine, a polled text whose last call was never answered).
namespace PageAnswers {

template <typename T> struct Answer
{
    T value{};
    bool done = false;
};

// The script's value in the page once it has run; invalid when the page did not answer within the time.
// `answered`, when given, says whether it did.
inline QVariant evaluate(QWebEnginePage *page, const QString &script, int timeoutMs = 10000, bool *answered = nullptr)
{
    auto answer = std::make_shared<Answer<QVariant>>();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    const bool done = TestSupport::runMainUntil([&] { return answer->done; }, timeoutMs);
    if (answered)
        *answered = done;
    return answer->value;
}

// The page's text once the engine has given it; empty when it did not within the time.
inline QString plainText(QWebEnginePage *page, int timeoutMs = 10000)
{
    auto answer = std::make_shared<Answer<QString>>();
    page->toPlainText([answer](const QString &text) {
        answer->value = text;
        answer->done = true;
    });
    TestSupport::runMainUntil([&] { return answer->done; }, timeoutMs);
    return answer->value;
}

} // namespace PageAnswers
