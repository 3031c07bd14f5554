#pragma once

#include "core/bookshelf/LibraryTiles.h"

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

// The application font in the two faces the screens name: "SFUIText-Regular"
// and "SFUIText-Medium" stand for the application's own font.
namespace LibraryFonts {
QFont regular(int pixelSize);
QFont medium(int pixelSize);
} // namespace LibraryFonts

// Where the parts of a tile lie, in the tile's own coordinates: a top box with
// the cover, a middle box with the title and the author line, and a lower box
// with the buttons, which moves up under the cover when titles are hidden.
struct TileLayout
{
    QRect topBox, cover, middleBox, title, author, lowerBox;
    QRect mainButton, updateButton, infoButton, wideButton; // wideButton: set-up, launch, open folder
    QRect ring, spinner, messagePanel;
    bool middleVisible = true;

    static constexpr int kWidth = 150;
    static constexpr int kHeight = 315;
    static constexpr int kHeightWithoutTitles = 225;
    // The arrangement for a title text, with or without titles and authors.
    static TileLayout compute(const QString &title, bool hideTitleAndAuthor);
    // The lines the tile draws of a title: those its height holds, the last
    // one ending in "…" when the title goes on.
    static QStringList titleLines(const QString &title);
    // The setting "HideTitleAndAuthorInfo" read afresh.
    static bool titlesHidden();
    static QSize tileSize();
};

// Paints both tiles (product and folder) from a row's tile state and picture,
// and says which of a tile's parts a point hits. One delegate per grid; no
// widget per item.
class LibraryTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Part { None, Body, MainButton, UpdateButton, InfoButton, ExternalResource, LaunchButton, OpenFolder };
    Q_ENUM(Part)

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The part of a tile in that state under a point in tile coordinates.
    static Part hitTest(const LibraryTiles::TileState &state, const QPoint &point);
    // True when the last paint drew something that moves (spinner, dots).
    bool paintedAnimation() const { return m_paintedAnimation; }
    void resetAnimationFlag() const { m_paintedAnimation = false; }

Q_SIGNALS:
    void partClicked(const QModelIndex &index, LibraryTileDelegate::Part part);

private:
    void paintProduct(QPainter *painter, const QRect &rect, const LibraryTiles::TileState &state,
                      const QImage &picture) const;
    void paintFolder(QPainter *painter, const QRect &rect, const LibraryTiles::TileState &state,
                     const QImage &picture) const;
    mutable bool m_paintedAnimation = false;
};
