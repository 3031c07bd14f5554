#pragma once

// Pictures of what a test shows, saved when DODIZI_SCREENSHOT_DIR names a
// folder (tools/screenshot-library-faults.sh runs the tests on a virtual screen).
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

inline void saveScreenshot(QWidget *window, const char *name)
{
    const QString dir = qEnvironmentVariable("DODIZI_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window)
        return;
    window->repaint();
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + QLatin1String(name)));
}
