#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Choosing one existing file: a non-native QFileDialog, window-modal on the
// parent's window, no folders, no new folders. Main thread only.
namespace FileChooser {

// The chosen file's full path, or an empty text when the choice was cancelled.
using Completion = std::function<void(const QString &path)>;

// Returns at once; the completion runs on the main thread once the user has
// answered. Only files with one of the suffixes (no dot, as listed) are offered.
// The dialog opens in startFolder().
void chooseExistingFile(QWidget *parent, const QString &title, const QStringList &suffixes, Completion completion);

// The same choice answered before it returns (a web page's file control wants
// its answer at once): the chosen file's full path, or an empty text. No
// suffixes: every file is offered.
QString chooseExistingFileNow(QWidget *parent, const QString &title, const QStringList &suffixes);

// The folder of the file last chosen in this run; before any choice (or when
// that folder has gone) the user's Pictures folder, else the home folder.
QString startFolder();

// Tests: the next choice shows no dialog and answers with this path (an empty
// one is a cancel) on a later turn of the main queue. Answers are used in order.
void queueAnswer(const QString &path);
void clearQueuedAnswers();
int queuedAnswerCount();
// Tests: no file chosen yet in this run.
void forgetLastFolder();

} // namespace FileChooser
