#pragma once

#include <QColor>
#include <QWidget>

// A plain box of the detail screen: a fill and an optional border, painted
// by the box itself so that a fill change repaints only the box.
class DetailBox : public QWidget
{
    Q_OBJECT
public:
    explicit DetailBox(QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &color);
    QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor &color);
    void setBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = Qt::transparent;
    QColor m_border = Qt::transparent;
    int m_borderWidth = 0;
};

// The turning wheel of the detail screen (unpacking, reader theme).
class DetailSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit DetailSpinner(QWidget *parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer != 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};
