// The application's identity on the desktop: its windows carry the name of the
// desktop entry that the installation puts in place, so the desktop matches
// window, menu entry and metainfo.
#include "app/ApplicationStartup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

TEST(ApplicationIdentity, WindowsNameTheInstalledDesktopEntry)
{
    ApplicationStartup::nameApplication();
    const QString id = QGuiApplication::desktopFileName();
    ASSERT_FALSE(id.isEmpty());

    const QDir desktop(QStringLiteral(DODIZI_DESKTOP_SOURCE_DIR));
    EXPECT_TRUE(desktop.exists(id + QStringLiteral(".desktop"))) << id.toStdString();
    EXPECT_TRUE(desktop.exists(QStringLiteral("icons/") + id + QStringLiteral(".svg"))) << id.toStdString();
    QFile metainfo(desktop.filePath(id + QStringLiteral(".metainfo.xml.in")));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly)) << id.toStdString();
    const QString text = QString::fromUtf8(metainfo.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<id>") + id + QStringLiteral("</id>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<launchable type=\"desktop-id\">") + id +
                              QStringLiteral(".desktop</launchable>")));
}
