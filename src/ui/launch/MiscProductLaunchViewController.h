#pragma once

#include "ui/shell/StandInScreen.h"

class QLabel;

// The screen of media, web and document products.
// Stand-in until the media and web product screen: shows the product's local
// path and goes back.
class MiscProductLaunchViewController : public StandInScreen
{
    Q_OBJECT
public:
    explicit MiscProductLaunchViewController(QWidget *parent = nullptr);
    QString productPath() const { return m_productPath; }
    void setProductPath(const QString &path);
    Q_INVOKABLE void back() override;

protected:
    void viewDidLoad() override;

private:
    QString m_productPath;
    QLabel *m_pathLabel = nullptr;
};
