#pragma once

#include "core/launch/LibraryAccess.h"
#include "ui/shell/ViewController.h"

#include <QTextBrowser>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Instructions of an external tool: the page's own HTML only. No script, no
// image or style sheet from anywhere, no selection, no context menu; a link
// (http, https, mailto) opens in the user's default application.
class PSSInstructionsView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit PSSInstructionsView(QWidget *parent = nullptr);
    // Nothing is ever loaded: remote, local and bundled resources alike.
    QVariant loadResource(int type, const QUrl &name) override;
    // How many resources the page asked for (tests).
    int refusedResources() const { return m_refusedResources; }

private:
    int m_refusedResources = 0;
};

// The external tool's credentials dialog: the tool's instructions, the
// product's thumbnail, the provider user name and password (masked), save
// and close, over a 60 % black backdrop. It reads the launch context's
// credential record (dicPSSData) and product id. A record without entries,
// or a "PSS" record without a valid user name, opens the product at once and
// closes. "PSS" (any case) shows the basic mode (user name shown, not
// editable, "update"); every other tool type the advanced mode (editable,
// "save"). Enter saves, Escape closes; closing empties the launch context and
// the credential record.
class PSSViewController : public ViewController
{
    Q_OBJECT
public:
    enum PSSDisplayMode { PSSDisplayModeNone = 0, PSSDisplayModeBasic = 1, PSSDisplayModeAdvanced = 2 };
    static constexpr int kUserNameLimit = 60;
    static constexpr int kPasswordLimit = 30;

    explicit PSSViewController(LibraryAccess library, QWidget *parent = nullptr);

    int displayModeForPSS() const { return m_displayMode; }
    // The instructions' HTML for a mode and a tool name: the table text
    // filled by position (font size, colour, font name), then every
    // "<Tool Name>" replaced by the name, HTML-escaped.
    static QString instructionsHtml(int displayMode, const QString &toolName);
    // The text cut to the limit in UTF-16 units, one unit fewer where the cut
    // would split a surrogate pair.
    static QString limited(const QString &text, int limit);

    PSSInstructionsView *webviewPSSContent() const { return m_instructions; }
    QLineEdit *textfieldUsername() const { return m_textfieldUsername; }
    QLineEdit *textfieldPassword() const { return m_textfieldPassword; }
    QPushButton *btnUpdatePSSCredentials() const { return m_btnUpdate; }
    QPushButton *btnDismissPopUp() const { return m_btnDismiss; }
    QLabel *imageViewProduct() const { return m_imageViewProduct; }
    QFrame *boxInfoExternalResources() const { return m_box; }

    void viewWillAppear() override;
    QWidget *preferredFocusWidget() override;

public:
    void btnUpdateCredentialsClicked();
    void btnDismissPopupPressed();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void textLocalization();
    void setupUserInterface();
    void themeCustomizations();
    void controlTextDidChange(QLineEdit *field);
    void layoutCard();

    LibraryAccess m_library;
    int m_displayMode = PSSDisplayModeNone;
    QVariantMap m_record;
    QString m_productId;
    bool m_closed = false;
    // From the save's loader up to its answer.
    bool m_saving = false;
    QFrame *m_box = nullptr;
    QPushButton *m_btnDismiss = nullptr;
    QLabel *m_imageViewProduct = nullptr;
    PSSInstructionsView *m_instructions = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_labelUsername = nullptr;
    QLabel *m_labelPassword = nullptr;
    QLineEdit *m_textfieldUsername = nullptr;
    QLineEdit *m_textfieldPassword = nullptr;
    QPushButton *m_btnUpdate = nullptr;
};
