#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <optional>

// Attributes of the centre text; unset ones use the view's own.
struct MLTextAttributes
{
    std::optional<QFont> font;
    std::optional<QColor> color;
};

struct MLAttributedString
{
    QString text;
    MLTextAttributes attributes;
};

// Supplies the centre text of a circular indicator.
class MLIndicatorViewDelegate
{
public:
    virtual ~MLIndicatorViewDelegate() = default;
    virtual MLAttributedString updateText(double fraction) = 0;
};

// A fraction shown as a filled wedge of a circle growing from twelve o'clock,
// optionally cut into a ring, with the percentage in its centre.
class MLCircularIndicator : public QWidget, public MLIndicatorViewDelegate
{
    Q_OBJECT
public:
    explicit MLCircularIndicator(QWidget *parent = nullptr);

    // The defaults a freshly loaded indicator has.
    void awakeFromNib();

    double percentage() const { return m_percentage; }
    // The only setter that repaints.
    void setPercentage(double fraction);

    QColor indicatorColor() const { return m_indicatorColor; }
    void setIndicatorColor(const QColor &color) { m_indicatorColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    // Negative: no ring, a plain wedge.
    double indicatorWidth() const { return m_indicatorWidth; }
    void setIndicatorWidth(double width) { m_indicatorWidth = width; }
    MLTextAttributes stringAttr() const { return m_stringAttr; }
    void setStringAttr(const MLTextAttributes &attributes) { m_stringAttr = attributes; }
    bool clockwise() const { return m_clockwise; }
    void setClockwise(bool clockwise) { m_clockwise = clockwise; }
    // Held weakly: a delegate must be a QObject as well; the indicator itself
    // is the default.
    MLIndicatorViewDelegate *delegate() const;
    void setDelegate(MLIndicatorViewDelegate *delegate);

    // The fraction times 100, truncated: 0.999 reads "99%".
    MLAttributedString updateText(double fraction) override;

    // Sweep in Qt degrees (positive anticlockwise) of an arc from start to end
    // angle in the given direction; a whole turn when the two differ by one.
    static double arcSweep(double startAngle, double endAngle, bool clockwise);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_percentage = 0;
    QColor m_indicatorColor;
    QColor m_backgroundColor;
    double m_indicatorWidth = -1.0;
    MLTextAttributes m_stringAttr;
    bool m_clockwise = true;
    QPointer<QObject> m_delegateObject;
    MLIndicatorViewDelegate *m_delegate = nullptr;
};
