#pragma once

#include <QListView>
#include <QTimer>

class LibraryTileDelegate;

// The tile grid: a wrapping list of same-size tiles, moved through with the
// arrows, Home/End and Page Up/Down. Enter opens the current tile as a click
// on it does; Escape or Alt+Left asks to leave (a folder screen goes back).
class LibraryGridView : public QListView
{
    Q_OBJECT
public:
    explicit LibraryGridView(QWidget *parent = nullptr);

    void setTileDelegate(LibraryTileDelegate *delegate);
    // The first and last rows in view (-1 when none).
    std::pair<int, int> visibleRows() const;
    // Item layouts and geometry updates done so far (tests, benchmarks: a
    // tile's repaint must cause neither).
    int relayouts() const { return m_relayouts; }
    void doItemsLayout() override;

Q_SIGNALS:
    void openRequested(const QModelIndex &index);
    void leaveRequested();
    // Space: the current tile's main button.
    void mainButtonRequested(const QModelIndex &index);
    // The menu key or Shift+F10: the current tile's menu.
    void menuRequested(const QModelIndex &index);
    // The rows in view changed (scroll, resize, reset).
    void visibleRowsChanged(int first, int last);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void announceVisibleRows();
    LibraryTileDelegate *m_delegate = nullptr;
    QTimer m_animation;
    int m_relayouts = 0;
};
