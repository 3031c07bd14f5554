#pragma once

#include <QPointer>
#include <QWidget>

// A transient popup of the library's filter area, kept at most once for the
// whole process: made with a design type (stored for its maker; nothing
// branches on it) and the view it is meant to show against. The holder lets
// go of it when it closes. It has no content of its own: whoever uses it fills
// it, sizes it and shows it. Main thread only; no screen uses it yet.
class LibraryFilterPopover : public QWidget
{
    Q_OBJECT
public:
    // The shared popover, made (unset up) when the holder is empty.
    static LibraryFilterPopover *sharedInstance();
    // Empties the holder; the popover itself is not closed.
    static void releaseSharedInstance();
    // Closes a shown shared popover, then holds and returns a new one with that
    // type and view (not shown).
    static LibraryFilterPopover *sharedInstanceOfType(qint64 type, QWidget *sourceView);

    QWidget *sourceView() const { return m_sourceView; }
    qint64 popoverDesignType() const { return m_popoverDesignType; }
    // Closing is always allowed.
    bool popoverShouldClose() const { return true; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit LibraryFilterPopover(QWidget *parent = nullptr);
    void initPopoverType(qint64 type, QWidget *sourceView);

    static QPointer<LibraryFilterPopover> s_shared;
    QPointer<QWidget> m_sourceView;
    qint64 m_popoverDesignType = 0;
};
