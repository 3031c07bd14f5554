#include "ui/common/FileChooser.h"

#include "platform/MainQueue.h"

#include <QFileDialog>
#include <QQueue>

namespace FileChooser {

namespace {

QQueue<QString> &queuedAnswers()
{
    static QQueue<QString> answers;
    return answers;
}

} // namespace

void chooseExistingFile(QWidget *parent, const QString &title, const QStringList &suffixes, Completion completion)
{
    if (!queuedAnswers().isEmpty()) {
        MainQueue::async([path = queuedAnswers().dequeue(), completion = std::move(completion)] {
            if (completion)
                completion(path);
        });
        return;
    }
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setObjectName(QStringLiteral("fileChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly); // no new folders
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    QStringList patterns;
    for (const QString &suffix : suffixes)
        patterns << QStringLiteral("*.") + suffix;
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        const QStringList files = dialog->selectedFiles();
        const QString path = result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString();
        if (completion)
            completion(path);
    });
    dialog->open();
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

} // namespace FileChooser
