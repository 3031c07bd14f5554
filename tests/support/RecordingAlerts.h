#pragma once

#include "core/ui/UiServices.h"

#include <QStringList>

// An alert platform that keeps the message of every alert it is asked to show.
struct RecordingAlerts : AlertPlatform
{
    void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
    QStringList messages;
};
