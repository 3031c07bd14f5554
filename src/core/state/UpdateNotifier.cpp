#include "core/state/UpdateNotifier.h"

#include <QCoreApplication>

UpdateNotifier *UpdateNotifier::instance()
{
    static UpdateNotifier *notifier = [] {
        auto *made = new UpdateNotifier;
        // Listeners are screens; keep the object on their thread whoever asks first.
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return notifier;
}
