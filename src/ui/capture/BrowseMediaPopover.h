#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class BrowseMedia_VC;

// The shared media picker's view in a transient popover (a Qt::Popup) under a
// view of the caller: a click outside, Escape or a chosen option closes it,
// and it deletes itself then. Closing it leaves the picker in its slot.
class BrowseMediaPopover : public QWidget
{
    Q_OBJECT
public:
    // Shows the shared picker's view under the source view; the caller then
    // sets the picker's delegate. None without a source view.
    static BrowseMediaPopover *initWithLocation(QWidget *sourceView);

    QWidget *sourceView() const { return m_sourceView; }
    std::shared_ptr<BrowseMedia_VC> picker() const { return m_picker; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    BrowseMediaPopover(QWidget *sourceView, std::shared_ptr<BrowseMedia_VC> picker);

    QPointer<QWidget> m_sourceView;
    std::shared_ptr<BrowseMedia_VC> m_picker;
    QPointer<QWidget> m_content;
};
