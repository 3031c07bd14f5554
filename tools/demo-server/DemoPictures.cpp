/*
 * Paints a flat background with a title on it as raw RGB and keeps the finished PNG in a
 * process-wide cache. picture() looks its key up first; on a miss it fills the background, stamps
 * the wrapped title dot by dot through fill(), has DemoPng encode the pixels and stores the
 * result. The cache's mutex is held for the lookup and for the insert, not while drawing.
 * prepare() fills the cache by calling picture() and dropping what it returns.
 */
#include "DemoPictures.h"

#include "DemoCatalogue.h"
#include "DemoPng.h"

#include <QHash>

#include <mutex>

namespace {

// A 5 × 7 dot font for the title drawn on the pictures; the server links no
// GUI library. Letters are drawn in capitals; other characters as spaces.
struct Glyph
{
    char character;
    quint8 rows[7];
};

// Each byte is one row of dots, top to bottom, with 0x10 as the leftmost of five columns. The
// first row of A, 0x0e, is 01110: the three middle dots.
constexpr Glyph kGlyphs[] = {
    {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}}, {'B', {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e}},
    {'C', {0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e}}, {'D', {0x1e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1e}},
    {'E', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f}}, {'F', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10}},
    {'G', {0x0e, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0f}}, {'H', {0x11, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
    {'I', {0x0e, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0e}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0c}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}},
    {'M', {0x11, 0x1b, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}}, {'P', {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10}},
    {'Q', {0x0e, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0d}}, {'R', {0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11}},
    {'S', {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e}}, {'T', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0a, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0a}}, {'X', {0x11, 0x11, 0x0a, 0x04, 0x0a, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0a, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f}},
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}}, {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}}, {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}}, {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}}, {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}}, {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x08}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}},
    {':', {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x0c, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00}},
};

const quint8 *glyphFor(QChar character)
{
    // A character outside Latin-1 becomes 0 here, which matches no glyph, so the search ends in
    // nullptr.
    const char wanted = character.toUpper().toLatin1();
    for (const Glyph &glyph : kGlyphs)
        if (glyph.character == wanted)
            return glyph.rows;
    return nullptr;
}

struct Picture
{
    int width;
    int height;
    QByteArray rgb;

    void fill(int x, int y, int w, int h, quint8 value)
    {
        // The rectangle is clipped to the picture: at width 120, x 118 with w 4 touches columns
        // 118 and 119 only.
        for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
            for (int column = std::max(0, x); column < std::min(width, x + w); ++column)
                for (int channel = 0; channel < 3; ++channel)
                    rgb[(qsizetype(row) * width + column) * 3 + channel] = char(value);
    }
};

// The title in white, wrapped at spaces into lines that fit the width, from
// the top margin down; what does not fit below is left out.
void drawTitle(Picture &picture, const QString &title, int scale)
{
    // A cell is five dots plus a blank column. Width 120 at scale 1 gives (120 - 8) / 6 = 18
    // characters a line, and width 240 at scale 2 gives (240 - 16) / 12 = 18 too, so both pictures
    // wrap alike.
    const int advance = 6 * scale;
    const int margin = 4 * scale;
    const int perLine = std::max(1, (picture.width - 2 * margin) / advance);
    QStringList lines;
    QString line;
    for (const QString &word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // An empty line takes the word even when it is too long, cut to perLine; without that test
        // an empty line would be appended first.
        if (joined.size() <= perLine || line.isEmpty()) {
            line = joined.left(perLine);
        } else {
            lines.append(line);
            line = word.left(perLine);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    int y = margin;
    for (const QString &text : std::as_const(lines)) {
        if (y + 7 * scale > picture.height - margin)
            break;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const quint8 *rows = glyphFor(text.at(i));
            // The character still uses up its cell, since x comes from the index.
            if (!rows)
                continue;
            const int x = margin + int(i) * advance;
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (rows[row] & (0x10 >> column))
                        picture.fill(x + column * scale, y + row * scale, scale, scale, 255);
        }
        y += 9 * scale;
    }
}

// An RGB picture of one colour with the title on it.
QByteArray makePng(int width, int height, quint8 red, quint8 green, quint8 blue, const QString &title, int scale)
{
    // The bytes may start uninitialised because the loop below writes each of them.
    Picture picture{width, height, QByteArray(qsizetype(width) * height * 3, Qt::Uninitialized)};
    for (qsizetype i = 0; i < picture.rgb.size(); i += 3) {
        picture.rgb[i] = char(red);
        picture.rgb[i + 1] = char(green);
        picture.rgb[i + 2] = char(blue);
    }
    drawTitle(picture, title, scale);

    return DemoPng::fromRgb(width, height, picture.rgb);
}

// Pictures drawn so far, by product id, kind and title; shared by every
// server in the process, since a picture depends on nothing else.
struct Drawn
{
    std::mutex mutex;
    QHash<QString, QByteArray> pictures;
};

Drawn &drawn()
{
    static Drawn instance;
    return instance;
}

} // namespace

namespace DemoPictures {

QByteArray picture(quint32 id, bool list, const QString &title)
{
    // The title comes last, so underscores in it cannot blur the other two parts. It goes in
    // together with the kind in one arg() call, so a "%1" inside a title stays as it is.
    const QString key =
        QStringLiteral("%1_%2_%3").arg(id).arg(list ? QLatin1String("list") : QLatin1String("grid"), title);
    Drawn &store = drawn();
    {
        std::lock_guard lock(store.mutex);
        const auto found = store.pictures.constFind(key);
        if (found != store.pictures.cend())
            return *found;
    }
    // Halves the channels for the list picture: id 101 gives (153, 231, 233) in the grid and (76,
    // 115, 116) in the list.
    const quint8 shade = list ? 2 : 1;
    // The grid picture is twice the tile's 120 × 160 cover, the list picture the cover's size.
    const int scale = list ? 1 : 2;
    const QByteArray png = makePng(120 * scale, 160 * scale, quint8((id * 37) % 256 / shade),
                                   quint8((id * 91) % 256 / shade), quint8((id * 53) % 256 / shade), title, scale);
    // Two threads that miss on the same key both draw; the later insert replaces the entry with
    // equal bytes.
    std::lock_guard lock(store.mutex);
    store.pictures.insert(key, png);
    return png;
}

void prepare(DemoServer &demo)
{
    const int size = DemoCatalogue::size(demo);
    for (int id = DemoCatalogue::kFirstId; id < DemoCatalogue::kFirstId + size; ++id) {
        // The title is part of the cache key, so a later request finds this picture only if it
        // passes the same title, or the id as text where the catalogue has none.
        const QString title = DemoCatalogue::title(demo, QString::number(id)).value_or(QString::number(id));
        for (const bool list : {false, true})
            picture(quint32(id), list, title);
    }
}

} // namespace DemoPictures
