#pragma once

#include "platform/Sqlite.h"

#include <QStringList>

#include <functional>

// While it lives the test is past start-up, and what platform/Sqlite reports
// of a connection used on the main thread is written down instead of failing
// the test (release builds; a debug build stops at its assertion).
class MainThreadDatabaseWatch
{
public:
    MainThreadDatabaseWatch() : m_wasDone(Sqlite::isStartupDone())
    {
        uses().clear();
        Sqlite::setStartupDone(true);
        m_previous = Sqlite::setMainThreadUseObserverForTesting(
            [](const char *use, const QString &) { uses() << QString::fromLatin1(use); });
    }
    ~MainThreadDatabaseWatch()
    {
        Sqlite::setMainThreadUseObserverForTesting(m_previous);
        Sqlite::setStartupDone(m_wasDone);
    }
    MainThreadDatabaseWatch(const MainThreadDatabaseWatch &) = delete;
    MainThreadDatabaseWatch &operator=(const MainThreadDatabaseWatch &) = delete;

    // The uses reported so far ("open", "execute", "prepare").
    QStringList reported() const { return uses(); }

private:
    static QStringList &uses()
    {
        static QStringList all;
        return all;
    }
    bool m_wasDone;
    std::function<void(const char *, const QString &)> m_previous;
};
