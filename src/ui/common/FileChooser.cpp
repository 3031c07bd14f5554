/*
 * Asks for one existing file, either with a completion called later or by blocking until there is
 * an answer. Both ways first look for a queued answer, which replaces the dialog, and otherwise
 * build the same dialog. Either way the result passes through remember(), so the next dialog opens
 * in that file's folder. The queue and the folder are function-local statics shared by all
 * callers, with no locking.
 */
#include "ui/common/FileChooser.h"

#include "platform/MainQueue.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QQueue>
#include <QStandardPaths>

namespace FileChooser {

namespace {

QQueue<QString> &queuedAnswers()
{
    static QQueue<QString> answers;
    return answers;
}

// The folder of the last file chosen in this run.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

void remember(const QString &path)
{
    // A cancel comes as an empty path and must not wipe the folder remembered earlier.
    if (!path.isEmpty())
        lastFolder() = QFileInfo(path).absolutePath();
}

} // namespace

QString startFolder()
{
    // The folder may have been removed or unmounted since the last choice, so it is checked at
    // each use.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

namespace {

// Never the process's working folder: the user's own pictures, or where they chose last.
QFileDialog *makeDialog(QWidget *parent, const QString &title, const QStringList &suffixes)
{
    // Window modality blocks the dialog's parent window, so the top-level window is passed rather
    // than the widget inside it.
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, title, startFolder());
    dialog->setObjectName(QStringLiteral("fileChooser"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly); // no new folders
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    // The suffixes png and jpg become the single filter "*.png *.jpg". An empty list sets no
    // filter, which leaves every file on offer.
    if (!suffixes.isEmpty()) {
        QStringList patterns;
        for (const QString &suffix : suffixes)
            patterns << QStringLiteral("*.") + suffix;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    return dialog;
}

// The file the dialog's answer names, remembered for the next start.
QString answer(QFileDialog *dialog, int result)
{
    const QStringList files = dialog->selectedFiles();
    // The result is checked as well as the list, because a cancelled dialog can still report a
    // selected file.
    const QString path = result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString();
    remember(path);
    return path;
}

} // namespace

void chooseExistingFile(QWidget *parent, const QString &title, const QStringList &suffixes, Completion completion)
{
    if (!queuedAnswers().isEmpty()) {
        // The answer is taken from the queue now and not on the later turn, so two choices made in
        // a row each get their own, in order. The completion is put off so that it never runs
        // inside this call, just as with a real dialog.
        MainQueue::async([path = queuedAnswers().dequeue(), completion = std::move(completion)] {
            remember(path);
            if (completion)
                completion(path);
        });
        return;
    }
    QFileDialog *dialog = makeDialog(parent, title, suffixes);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        const QString path = answer(dialog, result);
        // An empty completion is allowed; calling an empty std::function would throw.
        if (completion)
            completion(path);
    });
    dialog->open();
}

QString chooseExistingFileNow(QWidget *parent, const QString &title, const QStringList &suffixes)
{
    if (!queuedAnswers().isEmpty()) {
        const QString path = queuedAnswers().dequeue();
        remember(path);
        return path;
    }
    // Guarded: the parent's window may go, and the dialog with it, while the dialog runs.
    const QPointer<QFileDialog> dialog = makeDialog(parent, title, suffixes);
    // Runs a nested event loop, so other events are handled, and objects may be destroyed, before
    // it returns.
    const int result = dialog->exec();
    // A dialog destroyed while it ran counts as a cancel, and the remembered folder stays as it
    // was.
    if (!dialog)
        return {};
    const QString path = answer(dialog, result);
    // This dialog is not set to delete on close; without the delete it would live on until its
    // parent window goes, or for good when it has none.
    delete dialog.data();
    return path;
}

void queueAnswer(const QString &path)
{
    queuedAnswers().enqueue(path);
}

void clearQueuedAnswers()
{
    queuedAnswers().clear();
}

int queuedAnswerCount()
{
    return int(queuedAnswers().size());
}

void forgetLastFolder()
{
    // With no folder remembered, startFolder() falls back to Pictures or home.
    lastFolder().clear();
}

} // namespace FileChooser
