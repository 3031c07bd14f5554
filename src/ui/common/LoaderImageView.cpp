/*
 * Steps through a list of image names on a timer: startAnimating() rewinds the index, and
 * timerMethod() shows the image at the index and then advances it.
 */
#include "ui/common/LoaderImageView.h"

#include "platform/Bundle.h"

#include <QPixmap>

LoaderImageView::LoaderImageView(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    m_loaderTimer.setInterval(IntervalMs);
    connect(&m_loaderTimer, &QTimer::timeout, this, &LoaderImageView::timerMethod);
}

void LoaderImageView::startAnimating()
{
    if (m_loaderTimer.isActive())
        return;
    m_currentImageIndex = 0;
    m_loaderTimer.start();
}

void LoaderImageView::stopAnimating()
{
    m_loaderTimer.stop();
}

void LoaderImageView::timerMethod()
{
    // The wrap happens here, at the next tick, so the list may be replaced by a shorter one while
    // the timer runs; with three names the index 3 goes back to 0.
    if (m_currentImageIndex < 0 || m_currentImageIndex >= m_animatingImagesArray.size())
        m_currentImageIndex = 0;
    if (m_animatingImagesArray.isEmpty()) {
        m_currentImageName.clear();
        setPixmap(QPixmap());
        return;
    }
    m_currentImageName = m_animatingImagesArray.at(m_currentImageIndex);
    const QString path = Bundle::pathForResource(QStringLiteral("images/") + m_currentImageName);
    setPixmap(path.isEmpty() ? QPixmap() : QPixmap(path));
    ++m_currentImageIndex;
}
