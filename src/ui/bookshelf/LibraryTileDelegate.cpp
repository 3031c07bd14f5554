/*
 * Draws the bookshelf's product and folder tiles and tells which part of a tile a click hit.
 * Painting and hit testing both take their rectangles from the same layout computation, so what is
 * drawn and what reacts stay in step; a row's state and picture are fetched from the model each
 * time. Titles are measured and wrapped once, then served from a cache guarded by a mutex. Moving
 * parts take their phase from one shared clock and raise a flag, which has to be reset before a
 * paint and read after it.
 */
#include "ui/bookshelf/LibraryTileDelegate.h"

#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/UtilityHelpers.h"
#include "core/util/ValueText.h"
#include "ui/bookshelf/LibraryGridModel.h"
#include "ui/common/LibraryImages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

using LibraryTiles::TileState;

namespace LibraryFonts {

QFont regular(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

QFont medium(int pixelSize)
{
    QFont font = regular(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace LibraryFonts

namespace {

const QColor kBorder(224, 224, 224);
const QColor kTitleColour(76, 76, 76);
const QColor kAuthorColour(135, 135, 135);
const QColor kBlue(51, 83, 173);
// These heights must add up to the tile heights in TileLayout: 180 + 90 + 45 = 315 with titles and
// 180 + 45 = 225 without. The size hint uses those totals while the layout uses these parts, so
// change them together.
constexpr int kTopHeight = 180;
constexpr int kMiddleHeight = 90;
constexpr int kLowerHeight = 45;

// Milliseconds since the first call. As the phase comes from time and not from a count of paints,
// all spinners turn together and extra repaints do not speed them up.
qint64 animationClock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// A valid fill gives a solid button with white medium text, and textColour is then ignored. An
// invalid colour, as QColor() is, gives an outlined button with its text in textColour.
void drawTextButton(QPainter *painter, const QRect &rect, const QString &text, const QColor &fill,
                    const QColor &textColour)
{
    painter->save();
    if (fill.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(rect, 3, 3);
    } else {
        painter->setPen(kBorder);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel past the rectangle's width and height, so the
        // rectangle is shrunk to keep the line inside.
        painter->drawRoundedRect(rect.adjusted(0, 0, -1, -1), 3, 3);
    }
    painter->setPen(fill.isValid() ? QColor(Qt::white) : textColour);
    painter->setFont(fill.isValid() ? LibraryFonts::medium(14) : LibraryFonts::regular(14));
    painter->drawText(rect, Qt::AlignCenter, painter->fontMetrics().elidedText(text, Qt::ElideRight, rect.width() - 8));
    painter->restore();
}

void drawIcon(QPainter *painter, const QRect &rect, const QString &name)
{
    painter->drawImage(rect, LibraryImages::image(name, rect.size()));
}

// The ring is made of three layers: a black disc, a white pie for the progress, and a smaller
// black disc that leaves 3 pixels of the pie showing.
void drawRing(QPainter *painter, const QRect &rect, double storedFraction)
{
    const double fraction = LibraryTiles::drawnRingFraction(storedFraction);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    painter->drawEllipse(rect);
    painter->setBrush(Qt::white);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The start of
    // 90 * 16 is the top and the negative span runs clockwise: a fraction of 0.25 spans -1440, a
    // quarter turn.
    painter->drawPie(rect, 90 * 16, -int(fraction * 360 * 16));
    painter->setBrush(Qt::black);
    painter->drawEllipse(rect.adjusted(3, 3, -3, -3));
    painter->setPen(Qt::white);
    painter->setFont(LibraryFonts::regular(14));
    painter->drawText(rect, Qt::AlignCenter, QStringLiteral("%1%").arg(int(fraction * 100)));
    painter->restore();
}

void drawSpinner(QPainter *painter, const QRect &rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(QColor(255, 255, 255, 220));
    painter->setPen(Qt::NoPen);
    painter->drawRoundedRect(rect, 10, 10);
    // One turn a second: a clock of 1250 leaves 250, which gives 90 degrees. At the grid's repaint
    // every 100 ms the arc moves 36 degrees a step.
    const int angle = int(animationClock() % 1000 * 360 / 1000);
    QPen pen(kBlue, 3);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawArc(rect.adjusted(6, 6, -6, -6), -angle * 16, 270 * 16);
    painter->restore();
}

// Laying a title out is the dearest step of a tile's paint, and a scroll
// paints the same titles again and again: each title's height and lines are
// worked out once. The cache forgets everything past a few thousand titles.
struct TitleText
{
    // Kept with the lines because the author line is placed below a title of this height.
    int height = 0;
    QStringList lines;
};

// The title's lines as the tile shows them: wrapped at words (anywhere in a
// word too long for a line), as many as the height holds, the last one cut
// with "…" when text is left over.
QStringList wrapTitle(const QString &title, int height)
{
    // The font and width here must match those titleText measures with and drawTitle draws with,
    // or lines would be cut at the wrong place.
    const QFont font = LibraryFonts::regular(14);
    const QFontMetrics metrics(font);
    const int width = TileLayout::kWidth - 10;
    // With a line spacing of 17 a height of 36 gives 34 / 17 = 2 lines. A height too small for one
    // line still gives one.
    const int maxLines = qMax(1, (height - 2) / metrics.lineSpacing());
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last line that fits takes all of the remaining title, not just its own share, so
        // that elidedText can see whether anything is left over. Simplifying turns line breaks in
        // the rest into spaces, which keeps it on one line.
        if (lines.size() == maxLines - 1) {
            QString rest = title.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The space at which a line was broken would push the centred text off its middle.
        lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The title alone is the key, which holds while the application font stays the same. The result is
// returned as a copy, so it outlives both the lock and a later clearing. At 4096 titles the whole
// cache is dropped and fills again as tiles are painted.
TitleText titleText(const QString &title)
{
    static QMutex lock;
    static QHash<QString, TitleText> known;
    QMutexLocker locked(&lock);
    const auto found = known.constFind(title);
    if (found != known.cend())
        return *found;
    if (known.size() >= 4096)
        known.clear();
    TitleText text;
    text.height = qRound(Utility::heightOfText(title, LibraryFonts::regular(14), QSizeF(TileLayout::kWidth - 10, 44)));
    text.lines = wrapTitle(title, text.height);
    known.insert(title, text);
    return text;
}

// Leaves its pen and font on the painter; callers set their own again before they draw on.
void drawTitle(QPainter *painter, const QRect &rect, const QString &title)
{
    painter->setPen(kTitleColour);
    painter->setFont(LibraryFonts::regular(14));
    // Plain text: whatever the title holds is drawn as it is.
    const int lineSpacing = painter->fontMetrics().lineSpacing();
    int top = rect.top();
    for (const QString &line : TileLayout::titleLines(title)) {
        painter->drawText(QRect(rect.left(), top, rect.width(), lineSpacing), Qt::AlignHCenter | Qt::AlignTop, line);
        top += lineSpacing;
    }
}

} // namespace

// Stacks the boxes from the top; QRect::bottom() is the last row inside a box, hence the + 1. The
// lower box starts at 270, or at 180 when titles are hidden. The title's measured height moves
// only the author line, as the middle box has a fixed height. A hidden title is not measured at
// all.
TileLayout TileLayout::compute(const QString &title, bool hideTitleAndAuthor)
{
    TileLayout l;
    const int w = kWidth;
    l.topBox = QRect(0, 0, w, kTopHeight);
    l.cover = QRect(15, 10, 120, 160);
    l.middleBox = QRect(0, kTopHeight, w, kMiddleHeight);
    // Title and author before the setting is looked at, as a fixed frame.
    l.title = QRect(5, l.middleBox.top() + 4, w - 10, 36);
    l.author = QRect(5, l.title.bottom() + 1, w - 10, 18);
    if (hideTitleAndAuthor) {
        l.middleVisible = false;
        l.lowerBox = QRect(0, l.topBox.bottom() + 1, w, kLowerHeight);
    } else {
        l.title = QRect(5, l.middleBox.top() + 4, w - 10, titleText(title).height);
        l.author = QRect(5, l.title.bottom() + 1, w - 10, 18);
        l.lowerBox = QRect(0, l.middleBox.bottom() + 1, w, kLowerHeight);
    }
    const int ly = l.lowerBox.top();
    l.mainButton = QRect(8, ly + 6, 32, 32);
    l.updateButton = QRect(48, ly + 6, 32, 32);
    l.infoButton = QRect(w - 40, ly + 6, 32, 32);
    // Covers the places of the three small buttons, so hitTest asks for those first and they win
    // where both are visible.
    l.wideButton = QRect(8, ly + 7, w - 16, 31);
    l.ring = QRect(l.cover.center().x() - 32, l.cover.center().y() - 32, 64, 64);
    l.spinner = QRect(l.cover.center().x() - 20, l.cover.center().y() - 20, 40, 40);
    l.messagePanel = QRect(l.cover.left(), l.cover.bottom() - 63, l.cover.width(), 64);
    return l;
}

QStringList TileLayout::titleLines(const QString &title)
{
    return titleText(title).lines;
}

// Painting, hit testing and the size hint all ask here, so they agree on the setting. A change
// shows at the next paint, but the grid's tile size follows only with its next item layout.
bool TileLayout::titlesHidden()
{
    return ValueText::truth(
        SettingsStore::shared().dicAppSettings().value(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo)));
}

QSize TileLayout::tileSize()
{
    return {kWidth, titlesHidden() ? kHeightWithoutTitles : kHeight};
}

// The same for every index, which the grid's uniform item sizes depend on.
QSize LibraryTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return TileLayout::tileSize();
}

void LibraryTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TileState state = index.data(LibraryGridModel::TileStateRole).value<TileState>();
    const QImage picture = index.data(LibraryGridModel::PictureRole).value<QImage>();
    painter->save();
    // From here on the painter works in tile coordinates, as TileLayout does.
    painter->translate(option.rect.topLeft());
    const QRect rect(QPoint(0, 0), option.rect.size());
    if (state.isFolder)
        paintFolder(painter, rect, state, picture);
    else
        paintProduct(painter, rect, state, picture);
    // Drawn last, over the tile. The pen is 3 wide and centred on its line, so on a tile 150 wide
    // the right line runs at 148 and covers 147 to 149, still inside the tile.
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        QPen pen(kBlue, 3);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

void LibraryTileDelegate::paintProduct(QPainter *painter, const QRect &rect, const TileState &state,
                                       const QImage &picture) const
{
    const TileLayout l = TileLayout::compute(state.title, TileLayout::titlesHidden());
    painter->fillRect(rect, Qt::white);
    painter->setPen(kBorder);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));

    // The cover, centred in its frame.
    QRect pictureRect(QPoint(0, 0), picture.size().scaled(l.cover.size(), Qt::KeepAspectRatio));
    pictureRect.moveCenter(l.cover.center());
    painter->drawImage(pictureRect, picture);
    // The frame follows the scaled picture, not the cover box: a picture of 300 by 200 becomes 120
    // by 80 and is framed at that size.
    painter->setPen(kBorder);
    painter->drawRect(pictureRect.adjusted(0, 0, -1, -1));

    if (l.middleVisible) {
        drawTitle(painter, l.title, state.title);
        if (state.authorVisible) {
            painter->setPen(kAuthorColour);
            painter->setFont(LibraryFonts::regular(12));
            painter->drawText(l.author, Qt::AlignHCenter | Qt::AlignTop,
                              painter->fontMetrics().elidedText(state.authorText, Qt::ElideRight, l.author.width()));
        }
    }

    // The mask is 80 percent black (204 of 255) and goes on before the ring, spinner and message
    // so that these stay bright. The inset leaves the tile's border uncovered.
    if (state.maskVisible)
        painter->fillRect(l.topBox.adjusted(1, 1, -1, 0), QColor(0, 0, 0, 204));
    if (state.ringVisible)
        drawRing(painter, l.ring, state.ringFraction);
    if (state.spinnerVisible) {
        drawSpinner(painter, l.spinner);
        m_paintedAnimation = true;
    }
    if (state.messageVisible) {
        painter->fillRect(l.messagePanel, QColor(0, 0, 0, 204));
        painter->setPen(Qt::white);
        painter->setFont(LibraryFonts::regular(13));
        painter->drawText(l.messagePanel.adjusted(4, 4, -4, -20), Qt::AlignCenter | Qt::TextWordWrap, state.message);
        if (state.dotsAnimating) {
            static const char *dots[] = {"dot3", "dot2", "dot1"};
            // Each picture stays for half a second: at a clock of 1200 the index is 2, which is
            // "dot1". The dots sit in the strip the message text leaves free at the bottom of its
            // panel.
            const QImage dot = LibraryImages::image(QString::fromLatin1(dots[animationClock() / 500 % 3]), {30, 10});
            painter->drawImage(QPoint(l.messagePanel.center().x() - 15, l.messagePanel.bottom() - 16), dot);
            m_paintedAnimation = true;
        }
    }

    if (state.lowerBoxVisible) {
        painter->setPen(kBorder);
        painter->drawLine(l.lowerBox.topLeft(), l.lowerBox.topRight());
        if (state.mainButtonVisible) {
            painter->setOpacity(state.mainButtonEnabled ? 1.0 : 0.45);
            drawIcon(painter, l.mainButton, state.mainButtonImage);
            painter->setOpacity(1.0);
        }
        if (state.updateButtonVisible)
            drawIcon(painter, l.updateButton, state.updateButtonImage);
        if (state.infoButtonVisible)
            drawIcon(painter, l.infoButton, QStringLiteral("info"));
        if (state.externalResourceVisible)
            drawTextButton(painter, l.wideButton, state.externalResourceTitle, kBlue, Qt::white);
        if (state.launchButtonVisible)
            drawTextButton(painter, l.wideButton, CustomLocalizedString("ID_LABEL_LAUNCH_CONTENT_TEXT"), QColor(),
                           kTitleColour);
    }
}

// Unlike a product's cover, the folder picture is stretched over the whole cover box, and the
// lower box with its button is always drawn.
void LibraryTileDelegate::paintFolder(QPainter *painter, const QRect &rect, const TileState &state,
                                      const QImage &picture) const
{
    const TileLayout l = TileLayout::compute(state.title, TileLayout::titlesHidden());
    painter->fillRect(rect, Qt::white);
    painter->setPen(kBorder);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->drawImage(l.cover, picture);
    painter->drawRect(l.cover.adjusted(0, 0, -1, -1));
    if (l.middleVisible) {
        drawTitle(painter, l.title, state.title);
    }
    painter->setPen(kBorder);
    painter->drawLine(l.lowerBox.topLeft(), l.lowerBox.topRight());
    drawTextButton(painter, l.wideButton, CustomLocalizedString("ID_LABEL_OPEN_FOLDER_TEXT"), QColor(), kTitleColour);
}

// The point is in tile coordinates. None means outside the tile; a point inside that meets no
// visible button is Body.
LibraryTileDelegate::Part LibraryTileDelegate::hitTest(const TileState &state, const QPoint &point)
{
    const TileLayout l = TileLayout::compute(state.title, TileLayout::titlesHidden());
    if (!QRect(0, 0, TileLayout::kWidth, l.lowerBox.bottom() + 1).contains(point))
        return Part::None;
    if (state.isFolder)
        return l.wideButton.contains(point) ? Part::OpenFolder : Part::Body;
    if (state.lowerBoxVisible) {
        // Only visibility is asked: a greyed main button still reports MainButton, so acting on it
        // or not is up to the receiver of partClicked.
        if (state.mainButtonVisible && l.mainButton.contains(point))
            return Part::MainButton;
        if (state.updateButtonVisible && l.updateButton.contains(point))
            return Part::UpdateButton;
        if (state.infoButtonVisible && l.infoButton.contains(point))
            return Part::InfoButton;
        if (state.externalResourceVisible && l.wideButton.contains(point))
            return Part::ExternalResource;
        if (state.launchButtonVisible && l.wideButton.contains(point))
            return Part::LaunchButton;
    }
    return Part::Body;
}

// Acts on the release of the left button inside the tile. Presses return false, so the view goes
// on with its own handling, such as making the tile current.
bool LibraryTileDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    const TileState state = index.data(LibraryGridModel::TileStateRole).value<TileState>();
    const Part part = hitTest(state, mouse->position().toPoint() - option.rect.topLeft());
    if (part == Part::None)
        return false;
    Q_EMIT partClicked(index, part);
    return true;
}
