#include "ui/bookshelf/filter/LibraryFilterPopover.h"

#include "core/ui/UiLog.h"

#include <QCloseEvent>

QPointer<LibraryFilterPopover> LibraryFilterPopover::s_shared;

LibraryFilterPopover::LibraryFilterPopover(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("LibraryFilterPopover"));
    // A closed popover is done with: it goes with its closing.
    setAttribute(Qt::WA_DeleteOnClose);
}

LibraryFilterPopover *LibraryFilterPopover::sharedInstance()
{
    if (!s_shared)
        s_shared = new LibraryFilterPopover;
    return s_shared;
}

void LibraryFilterPopover::releaseSharedInstance()
{
    s_shared = nullptr;
}

LibraryFilterPopover *LibraryFilterPopover::sharedInstanceOfType(qint64 type, QWidget *sourceView)
{
    if (LibraryFilterPopover *old = s_shared) {
        releaseSharedInstance();
        if (old->isVisible())
            old->close();
        else if (!old->parentWidget())
            old->deleteLater(); // unshown and owned by nobody
    }
    // Owned by the view it shows against, so an unshown one goes with it.
    auto *popover = new LibraryFilterPopover(sourceView);
    popover->setWindowFlags(Qt::Popup);
    popover->initPopoverType(type, sourceView);
    s_shared = popover;
    return popover;
}

void LibraryFilterPopover::initPopoverType(qint64 type, QWidget *sourceView)
{
    m_sourceView = sourceView;
    m_popoverDesignType = type;
}

void LibraryFilterPopover::closeEvent(QCloseEvent *event)
{
    qCDebug(lcUi) << "shared filter popover closes";
    if (s_shared == this)
        releaseSharedInstance();
    event->accept();
}
