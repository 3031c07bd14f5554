#include "ui/shell/WebReadyWindow.h"

#include <QOpenGLContext>
#include <QtOpenGLWidgets/QOpenGLWidget>

namespace WebReadyWindow {

void prepare(QWidget *window)
{
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_WState_Created))
        return;
    // The web engine's views share this context; without a valid one no web view draws through OpenGL.
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!shared || !shared->isValid())
        return;
    const QString name = QStringLiteral("webReadySurface");
    if (window->findChild<QOpenGLWidget *>(name, Qt::FindDirectChildrenOnly))
        return;
    // Never shown: it never makes a GL context of its own, it only marks the window.
    auto *surface = new QOpenGLWidget(window);
    surface->setObjectName(name);
    surface->setFixedSize(0, 0);
    surface->hide();
}

} // namespace WebReadyWindow
