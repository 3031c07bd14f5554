#pragma once

#include <QFrame>

class QPushButton;

// The profile item of the top bar: the round profile picture and, beside it,
// the signed-in user's first and last name (which opens the account menu).
class CustomHeaderProfileBox : public QFrame
{
    Q_OBJECT
public:
    explicit CustomHeaderProfileBox(const QRect &frame, QWidget *parent = nullptr);

    // Sets the name from the settings (once: it is not refreshed while the box lives).
    void themeCustomizations();

    QPushButton *btnProfilePic() const { return m_picture; }
    QPushButton *btnUsername() const { return m_userName; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeParts();

    QPushButton *m_picture;
    QPushButton *m_userName;
};
