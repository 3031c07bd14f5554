#pragma once

#include <QLabel>
#include <QStringList>
#include <QTimer>

// Shows the bundle images named in animatingImagesArray one after another,
// one every 0.5 seconds (the animated dots of a preparing product).
class LoaderImageView : public QLabel
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 500;
    explicit LoaderImageView(QWidget *parent = nullptr);

    QStringList animatingImagesArray() const { return m_animatingImagesArray; }
    void setAnimatingImagesArray(const QStringList &names) { m_animatingImagesArray = names; }

    // Does nothing while running; otherwise the first image shows at the
    // first tick.
    void startAnimating();
    // The image shown last stays.
    void stopAnimating();
    bool isAnimating() const { return m_loaderTimer.isActive(); }
    // The tick; an empty list or an unknown name shows no image.
    void timerMethod();
    // The name shown by the last tick (empty when none).
    QString currentImageName() const { return m_currentImageName; }

private:
    QStringList m_animatingImagesArray;
    QTimer m_loaderTimer;
    qint64 m_currentImageIndex = 0;
    QString m_currentImageName;
};
