#pragma once

#include "core/ui/UiServices.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// The desktop's browser: records the addresses handed over. install() puts it
// in place (after any set-up that installs the real platforms); it stays until
// the recorder goes, which puts back the browser it replaced.
class RecordingBrowser : public BrowserPlatform
{
public:
    RecordingBrowser() = default;
    RecordingBrowser(const RecordingBrowser &) = delete;
    RecordingBrowser &operator=(const RecordingBrowser &) = delete;
    ~RecordingBrowser() override
    {
        if (m_installed)
            UiServices::setBrowser(m_previous);
    }

    void install()
    {
        if (!m_installed)
            m_previous = UiServices::browser();
        m_installed = true;
        UiServices::setBrowser(this);
    }

    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    // The addresses as they went out, fully encoded.
    QStringList encoded() const
    {
        QStringList out;
        for (const QUrl &url : opened)
            out << url.toString(QUrl::FullyEncoded);
        return out;
    }

    QList<QUrl> opened;

private:
    BrowserPlatform *m_previous = nullptr;
    bool m_installed = false;
};
