#pragma once

#include "core/ui/UiServices.h"

#include <QList>
#include <QObject>
#include <QStringList>

// Recording fakes of the screen interfaces for logic tests. While one exists
// it is installed in place of the widgets. Screens and views are plain
// QObjects named by objectName; an overlay is a child object named
// "HSProgressView" carrying the properties "tag", "percentage" and "message".
class RecordingUi : public ScreenPlatform, public LoaderOverlayPlatform, public AlertPlatform, public WebDataPlatform
{
public:
    RecordingUi();
    ~RecordingUi() override;

    // A screen presented by presenter (none for a window's content).
    static QObject *makeScreen(const QString &name, QObject *presenter, QObject *parent);

    // Every call, in order: "dismiss:A", "close:root", "controls:A:off",
    // "appear:root", "segue:A:identifier", "cache:minimal", "cache:clear",
    // "cookies:delete".
    QStringList calls;
    QList<AlertRequest> alertRequests;
    // The messages of the recorded alerts, in order.
    QStringList alertMessages() const
    {
        QStringList messages;
        for (const AlertRequest &request : alertRequests)
            messages << request.message;
        return messages;
    }
    int loaderStops = 0;
    QObject *contentView = nullptr;

    // Presses a button of a recorded alert: 1000 or 1001 reaches its handler.
    void answerAlert(int index, int response);

    // ScreenPlatform
    QObject *presentingScreen(QObject *screen) override;
    void dismissFromPresenter(QObject *presenter, QObject *screen) override;
    void closeWindowOfScreen(QObject *screen) override;
    void setControlsEnabled(QObject *screen, bool enabled) override;
    void viewWillAppear(QObject *screen) override;
    void performSegue(QObject *screen, const QString &identifier) override;
    QObject *mainContentView() override { return contentView; }

    // LoaderOverlayPlatform
    QList<QObject *> allHSLoadersForView(QObject *view) override;
    bool isLoaderOverlay(QObject *view) override;
    bool addLoaderOverlay(QObject *host, const QString &message, const QString &percentage) override;
    void setLoaderTexts(QObject *overlay, const QString &percentage, const QString &message) override;
    void removeLoaderOverlay(QObject *overlay) override;
    void updateLayerView(QObject *) override {}

    // AlertPlatform
    void beginAlertSheet(const AlertRequest &request) override;

    // WebDataPlatform
    void useMinimalCache() override { calls << QStringLiteral("cache:minimal"); }
    void clearCachedReplies() override { calls << QStringLiteral("cache:clear"); }
    void deleteAllCookies() override { calls << QStringLiteral("cookies:delete"); }

private:
    ScreenPlatform *m_previousScreens;
    LoaderOverlayPlatform *m_previousLoaders;
    AlertPlatform *m_previousAlerts;
    WebDataPlatform *m_previousWebData;
    std::function<void()> m_previousLoaderStopObserver;
};
