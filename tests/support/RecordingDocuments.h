#pragma once

#include "core/ui/UiServices.h"

#include <QStringList>
#include <QUrl>

// The desktop's document opener, installed for a test's lifetime: records the
// local files handed over.
class RecordingDocuments : public DocumentPlatform
{
public:
    RecordingDocuments() : m_previous(UiServices::documents()) { UiServices::setDocuments(this); }
    ~RecordingDocuments() override { UiServices::setDocuments(m_previous); }
    bool openFileUrl(const QUrl &fileUrl) override
    {
        opened << fileUrl.toLocalFile();
        return hasApplication;
    }
    QStringList opened;
    bool hasApplication = true;

private:
    DocumentPlatform *m_previous;
};
