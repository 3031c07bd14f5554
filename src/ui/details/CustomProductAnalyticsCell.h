#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// One statistic tile, 100 × 160: the count over a button showing the kind's
// image and title.
class CustomProductAnalyticsCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 100;
    static constexpr int Height = 160;
    explicit CustomProductAnalyticsCell(QWidget *parent = nullptr);

    QPushButton *btnAnnotationType() const { return m_button; }
    QLabel *labelAnnotationStats() const { return m_stats; }
    // Fills the tile from its dictionary ("type", "stats", "image").
    void configure(const QVariantMap &tile);

private:
    void themeCustomizations();
    QPushButton *m_button = nullptr;
    QLabel *m_stats = nullptr;
};

// The tile strip: one row of tiles, spacings and insets of 20, filled from
// its data source at each reload.
class AnalyticsCollectionView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Spacing = 20;
    static constexpr int Inset = 20;
    using DataSource = std::function<QList<QVariantMap>()>;
    explicit AnalyticsCollectionView(QWidget *parent = nullptr);
    void setDataSource(DataSource source) { m_source = std::move(source); }
    void reloadData();
    QList<CustomProductAnalyticsCell *> items() const { return m_items; }

private:
    DataSource m_source;
    QList<CustomProductAnalyticsCell *> m_items;
};
