#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

class LottieView;

// The loader overlay: a black backdrop at 60 % opacity over the whole host,
// and in its centre a container with the looping "preloader" animation above
// a percentage and a message. Made by the loader operations of Utility.
class HSProgressView : public QWidget
{
    Q_OBJECT
public:
    // The container's size and the animation band at its top.
    static constexpr int LoaderWidth = 360;
    static constexpr int LoaderHeight = 260;
    static constexpr int AnimationBandHeight = 150;

    // A ready overlay with the frame, or none when it cannot be built.
    static HSProgressView *create(const QRect &frame, QWidget *parent = nullptr);

    QWidget *backgroundView() const { return m_backgroundView; }
    QWidget *viewLoader() const { return m_viewLoader; }
    QLabel *labelDownloadPercentage() const { return m_labelDownloadPercentage; }
    QLabel *labelProgressMessage() const { return m_labelProgressMessage; }
    LottieView *hsLoader() const { return m_hsLoader; }

    // Every view may carry a tag (the dynamic property "tag").
    static qint64 tagOf(const QObject *view);
    qint64 tag() const { return tagOf(this); }
    void setTag(qint64 tag);

    void startAnimating();
    void stopAnimating();
    // A null text stands for none; a percentage of "45" reads "45 %".
    void setTextWithDownloadPercentage(const QString &percentage, const QString &message);
    void themeCustomizations();

    // A label's y counted from the container's lower edge, as the layout is given.
    int labelYFromBottom(const QLabel *label) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit HSProgressView(QWidget *parent);
    void setLabelYFromBottom(QLabel *label, int y);
    void placeTopBand();

    QPointer<QWidget> m_backgroundView;
    QPointer<QWidget> m_viewLoader;
    QPointer<QLabel> m_labelDownloadPercentage;
    QPointer<QLabel> m_labelProgressMessage;
    LottieView *m_hsLoader = nullptr;
};
