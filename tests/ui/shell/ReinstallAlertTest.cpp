// A product database newer than the application at start: the reinstall alert
// comes up over the start-up window. With DODIZI_SCREENSHOT set (under Xvfb,
// tools/screenshot-upgrade.sh) the screen is saved there.
#include "StartupFixture.h"

#include "core/state/SessionState.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Bundle.h"
#include "platform/Sqlite.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

namespace {

using UpgradeAtStart = StartupFixture;

TEST_F(UpgradeAtStart, ANewerProductDatabaseBringsTheReinstallAlertOverTheStartWindow)
{
    const QString productDb = TestSupport::dataFolder() + QStringLiteral("/Dodizi.sqlite");
    ASSERT_TRUE(QDir().mkpath(TestSupport::dataFolder()));
    ASSERT_TRUE(QFile::copy(Bundle::pathForResource(QStringLiteral("Dodizi"), QStringLiteral("sqlite")), productDb));
    QFile::setPermissions(productDb, QFile::ReadOwner | QFile::WriteOwner);
    {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection connection;
        ASSERT_TRUE(connection.open(productDb, Sqlite::OpenMode::ReadWrite));
        ASSERT_TRUE(connection.execute(QStringLiteral("PRAGMA user_version = 2001")));
    }

    runStartUp();
    showFirstScene();
    window->setWindowTitle(QStringLiteral("Dodizi"));
    window->resize(1180, 760);
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        alert = window->findChild<QMessageBox *>(QStringLiteral("KLAlert"));
        return alert && alert->isVisible() && alert->windowHandle() && alert->windowHandle()->isExposed() &&
               window->windowHandle()->isExposed();
    }));
    EXPECT_EQ(alert->informativeText(), CustomLocalizedString("ID_ERROR_REINSTALL"));
    EXPECT_NE(alert->informativeText(), QStringLiteral("ID_ERROR_REINSTALL"));
    EXPECT_EQ(alert->text(), SessionState::shared().strAppName());
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // Over the start-up window, whose first scene is up beneath it.
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->isVisible());
    EXPECT_TRUE(window->frameGeometry().contains(alert->geometry()));
    // Nothing was lowered.
    {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection connection;
        ASSERT_TRUE(connection.open(productDb, Sqlite::OpenMode::ReadOnly));
        Sqlite::Statement version = connection.prepare(QStringLiteral("PRAGMA user_version"));
        ASSERT_TRUE(version.next());
        EXPECT_EQ(version.intValue(0), 2001);
    }

    const QString path = qEnvironmentVariable("DODIZI_SCREENSHOT");
    if (!path.isEmpty()) {
        // Both windows painted, then the whole screen as the user sees it.
        alert->repaint();
        window->repaint();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(path));
    }
    alert->close();
}

} // namespace
