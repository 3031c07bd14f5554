#pragma once

// Stand-ins for what the reader bridge needs of the reader screen: a page
// that records the scripts it is asked to run, and a host that records what
// the bridge asks of the screen.
#include "core/reader/ReaderBridge.h"
#include "core/reader/ReaderPageReply.h"

#include <QString>
#include <QStringList>

#include <optional>

class RecordingPageCaller : public ReaderPageCaller
{
public:
    void runPageScript(const QString &script) override { scripts << script; }
    QStringList scripts;
};

class RecordingBridgeHost : public ReaderBridgeHost
{
public:
    bool isEnginePage() const override { return enginePage; }
    void closeReader() override { events << QStringLiteral("close"); }
    void openLookUp(const QString &title, const QString &address) override
    {
        events << QString(QStringLiteral("lookup:") + title + QLatin1Char(' ') + address);
    }
    void openDocument(const QString &filePath) override { events << QString(QStringLiteral("document:") + filePath); }
    void openFinderToChooseFile(const QString &kind, const QString &responseFunction) override
    {
        pickers << QString(kind + QLatin1Char(' ') + responseFunction);
        events << QString(QStringLiteral("picker:") + kind + QLatin1Char(' ') + responseFunction);
    }
    // The user the test names, else the signed-in one.
    QString attachmentUserName() const override { return user ? *user : ReaderBridgeHost::attachmentUserName(); }

    bool enginePage = true;
    std::optional<QString> user;
    QStringList events;
    QStringList pickers;
};
