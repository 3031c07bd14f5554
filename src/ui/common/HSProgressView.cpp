/*
 * Builds an overlay from a dimming backdrop and a fixed-size centred container that holds an
 * animation and two labels. The constructor makes the backdrop, the container and the labels;
 * create() adds the animation and then the theme. The start, stop and text methods use m_hsLoader
 * unchecked, so they rely on that second stage. Each text change picks one of three layouts inside
 * the container, while a resize only stretches the backdrop and recentres the container.
 */
#include "ui/common/HSProgressView.h"

#include "ui/common/LottieView.h"

#include <QFontDatabase>
#include <QPainter>

namespace {

// A plain view filled with one colour (the backdrop).
class ColorView : public QWidget
{
public:
    ColorView(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) {}
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

QLabel *makeLabel(QWidget *parent, int height)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(0, 0, HSProgressView::LoaderWidth, height);
    return label;
}

} // namespace

HSProgressView::HSProgressView(QWidget *parent) : QWidget(parent)
{
    m_backgroundView = new ColorView(Qt::transparent, this);
    m_viewLoader = new QWidget(this);
    m_viewLoader->resize(LoaderWidth, LoaderHeight);
    m_labelDownloadPercentage = makeLabel(m_viewLoader, 30);
    m_labelProgressMessage = makeLabel(m_viewLoader, 46);
    // Heights count from the lower edge of the 260 high container: the percentage gets its top at
    // 260 - 80 - 30 = 150, right where the animation band ends, and the message at 260 - 5 - 46 =
    // 209.
    setLabelYFromBottom(m_labelDownloadPercentage, 80);
    setLabelYFromBottom(m_labelProgressMessage, 5);
}

HSProgressView *HSProgressView::create(const QRect &frame, QWidget *parent)
{
    auto *view = new HSProgressView(parent);
    view->setGeometry(frame);
    view->m_hsLoader = new LottieView(QStringLiteral("preloader"), view->m_viewLoader);
    view->m_hsLoader->setContentMode(LottieView::ContentMode::AspectFill);
    view->m_hsLoader->setLoopAnimation(true);
    view->m_hsLoader->setAnimationSpeed(0.8);
    view->placeTopBand();
    view->m_labelDownloadPercentage->hide();
    view->m_labelProgressMessage->hide();
    view->themeCustomizations();
    return view;
}

qint64 HSProgressView::tagOf(const QObject *view)
{
    return view ? view->property("tag").toLongLong() : 0;
}

void HSProgressView::setTag(qint64 tag)
{
    setProperty("tag", tag);
}

void HSProgressView::startAnimating()
{
    m_hsLoader->play();
}

void HSProgressView::stopAnimating()
{
    m_hsLoader->pause();
}

void HSProgressView::themeCustomizations()
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_viewLoader->setAttribute(Qt::WA_NoSystemBackground);
    // The cast holds because the constructor makes the backdrop as a ColorView and nothing
    // reassigns it.
    static_cast<ColorView *>(m_backgroundView.data())->setColor(QColor::fromRgbF(0, 0, 0, 0.6f));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(17);
    for (QLabel *label : {m_labelDownloadPercentage.data(), m_labelProgressMessage.data()}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        label->setFont(font);
    }
}

void HSProgressView::setTextWithDownloadPercentage(const QString &percentage, const QString &message)
{
    if (percentage.isEmpty() && message.isEmpty()) {
        m_hsLoader->setGeometry(m_viewLoader->rect());
        m_labelDownloadPercentage->hide();
        m_labelProgressMessage->hide();
    } else {
        placeTopBand();
        if (!percentage.isEmpty()) {
            m_labelDownloadPercentage->show();
            m_labelProgressMessage->show();
            setLabelYFromBottom(m_labelDownloadPercentage, 80);
            setLabelYFromBottom(m_labelProgressMessage, 5);
        } else {
            // A message alone moves up into the room left by the percentage: its top is 260 - 25 -
            // 46 = 189 instead of 209.
            m_labelDownloadPercentage->hide();
            m_labelProgressMessage->show();
            setLabelYFromBottom(m_labelProgressMessage, 25);
        }
    }
    m_labelProgressMessage->setText(message.isNull() ? QString() : message);
    m_labelDownloadPercentage->setText(percentage + QStringLiteral(" %"));
}

int HSProgressView::labelYFromBottom(const QLabel *label) const
{
    // QRect::bottom() is top + height - 1, hence the extra 1: a label at 150 and 30 high has
    // bottom 179, and 260 - 179 - 1 = 80, the value given to setLabelYFromBottom().
    return m_viewLoader->height() - label->geometry().bottom() - 1;
}

void HSProgressView::setLabelYFromBottom(QLabel *label, int y)
{
    const QRect g = label->geometry();
    label->move(g.x(), m_viewLoader->height() - y - g.height());
}

void HSProgressView::placeTopBand()
{
    m_hsLoader->setGeometry(0, 0, m_viewLoader->width(), AnimationBandHeight);
}

void HSProgressView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_backgroundView->setGeometry(rect());
    // A host smaller than the container gives a negative offset, so both sides are cropped alike:
    // a width of 300 puts it at (300 - 360) / 2 = -30.
    m_viewLoader->move((width() - m_viewLoader->width()) / 2, (height() - m_viewLoader->height()) / 2);
}
