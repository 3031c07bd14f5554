#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Loader overlays: a dark backdrop with a looping animation and optional
// percentage and message over a host view. Start, update and stop may be
// called from any queue: each queues its work on the main queue, in call
// order, and returns at once. A host carries at most one overlay in its
// whole subtree. Texts are already looked up; the percentage is a whole
// number in text ("45"); a null text stands for none.
namespace Utility {

// The tag every overlay carries.
inline constexpr qint64 HSLoaderTag = 29000;

void startHSLoaderInView(QObject *host);
void startHSLoaderInView(QObject *host, const QString &message, const QString &percentage);
void updateMessagesInHSLoaderInView(QObject *host, const QString &message, const QString &percentage);
// Removes every overlay of the host's subtree, then lets a finished
// synchronisation end its header animation (also when there was none).
void stopHSLoaderInView(QObject *host);

// Main queue only.
QList<QObject *> allHSLoadersForView(QObject *view);
void updateLayerViewOfLoadersInView(QObject *view);

} // namespace Utility
