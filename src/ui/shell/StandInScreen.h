#pragma once

#include "ui/shell/ViewController.h"

// A plain screen with a title and a line of text, for screens whose real
// form arrives later; it records itself on the presentation stack when loaded.
class StandInScreen : public ViewController
{
    Q_OBJECT
public:
    StandInScreen(const char *titleKey, const char *textKey, QWidget *parent = nullptr);

    // Closes the screen; the screen below appears again.
    virtual void back() = 0;

protected:
    void viewDidLoad() override;
    // Escape goes back.
    void keyPressEvent(QKeyEvent *event) override;

private:
    const char *m_titleKey;
    const char *m_textKey;
};
