#pragma once

#include <QAbstractButton>
#include <QColor>

// An on/off switch: a rounded track, filled with the tint colour when on, and
// a round knob. A click or Space flips it (QAbstractButton's toggled); it
// draws no focus ring.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    void setTintColor(const QColor &colour);
    QColor tintColor() const { return m_tint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint{51, 83, 173};
};
