#pragma once

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The log lines written while it lives, of one category or of every one, from any thread (the queues log
// too), each passed on to the handler before it. One at a time.
class LogLines
{
public:
    explicit LogLines(const char *category = nullptr)
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        kept() = category ? QByteArray(category) : QByteArray();
        previous() = qInstallMessageHandler(capture);
    }
    ~LogLines()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous());
    }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    // The lines so far that contain the text, and how many there are.
    QStringList matching(const QString &text) const
    {
        QMutexLocker lock(&mutex());
        return lines().filter(text);
    }
    QStringList matching(const char *text) const { return matching(QString::fromUtf8(text)); }
    qsizetype count(const QString &text) const { return matching(text).size(); }

private:
    static QMutex &mutex()
    {
        static QMutex held;
        return held;
    }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    static QByteArray &kept()
    {
        static QByteArray category;
        return category;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler next = nullptr;
        {
            QMutexLocker lock(&mutex());
            if (kept().isEmpty() || (context.category && kept() == context.category))
                lines().append(message);
            next = previous();
        }
        if (next)
            next(type, context, message);
    }
};
