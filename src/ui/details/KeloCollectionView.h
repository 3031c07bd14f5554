#pragma once

#include <QScrollArea>

// The scroll view of the statistic tiles: a wheel or trackpad scroll over it
// moves whatever encloses it (the detail screen's column), never the strip.
class KeloCollectionView : public QScrollArea
{
    Q_OBJECT
public:
    explicit KeloCollectionView(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
};
