#pragma once

#include "ui/shell/ViewController.h"

class QFrame;
class QLabel;
class QPushButton;

// The about sheet: over the dimmed screen below, a white panel with the
// application's name and version, the reader version, the application icon
// and, when the start-up configuration allows it, the powered-by link.
class AboutUsViewController : public ViewController
{
    Q_OBJECT
public:
    // The version shown beside the name, fixed in the sheet.
    static constexpr char kAppVersion[] = "2.0";

    explicit AboutUsViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void setUpInformation();
    void themeCustomizations();
    void btnDismissClicked();
    void btnDodiziLinkClicked();

    // The reader version as shown: "ReaderVersion" with two decimals, "1.0" without a valid one.
    static QString readerVersionText();
    // The public site's address the powered-by link opens.
    static QString publicSiteAddress();

    QLabel *labelAboutUsHeader() const { return m_header; }
    QLabel *labelAppName() const { return m_appName; }
    QLabel *labelOstrelVersion() const { return m_readerVersion; }
    QWidget *viewPoweredBy() const { return m_poweredBy; }
    QPushButton *btnDismiss() const { return m_dismiss; }
    QPushButton *btnDodiziLink() const { return m_link; }

protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_dismiss = nullptr;
    QFrame *m_box = nullptr;
    QLabel *m_header = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_appName = nullptr;
    QLabel *m_readerVersion = nullptr;
    QWidget *m_poweredBy = nullptr;
    QPushButton *m_poweredByCaption = nullptr;
    QPushButton *m_link = nullptr;
};
