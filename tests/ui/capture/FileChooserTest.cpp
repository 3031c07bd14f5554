// Where the file dialog opens: a real dialog, answered as a user would.
#include "ui/common/FileChooser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Checks which folder the chooser starts in by reading it off the visible dialog, then answering
// that dialog as a choice or a cancel. openAndAnswer() runs one such round and reports both the
// start folder and the answer passed to the callback. FileChooser remembers the last folder
// between rounds, so the fixture forgets it before and after the test, and the steps inside the
// test depend on their order.
QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (dialog && dialog->objectName() == QLatin1String("fileChooser") && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

class FileChooserFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileChooser::clearQueuedAnswers();
        FileChooser::forgetLastFolder();
        window.resize(600, 400);
        window.show();
    }
    void TearDown() override
    {
        // An assertion that stops the test early can leave the dialog open, so it is rejected here
        // while the window still exists.
        if (QFileDialog *dialog = openDialog())
            dialog->reject();
        FileChooser::forgetLastFolder();
        QDir(pictures()).removeRecursively();
        TestSupport::processMainQueue();
    }
    static QString pictures() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }

    // Opens the dialog; its folder, then the user's answer (a file, or a cancel for none).
    QString openAndAnswer(const QString &file, QString *answered)
    {
        FileChooser::chooseExistingFile(&window, QStringLiteral("Dodizi"), {QStringLiteral("png")},
                                        [answered](const QString &path) { *answered = path; });
        QFileDialog *dialog = openDialog();
        if (!dialog)
            return QStringLiteral("(no dialog)");
        // Read before the answer is given, since answering closes the dialog.
        const QString folder = QDir(dialog->directory()).absolutePath();
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(file);
            // The cast is needed because QFileDialog declares accept() protected while QDialog has
            // it public. The call is virtual, so the file dialog's own accept() still runs.
            static_cast<QDialog *>(dialog)->accept(); // the Open button
        }
        TestSupport::processMainQueue();
        return folder;
    }

    QMainWindow window;
};

} // namespace

TEST_F(FileChooserFolders, OpensInThePicturesFolderThenWhereTheUserChoseLast)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString chosen = elsewhere.path() + QStringLiteral("/photo.png");
    ASSERT_TRUE(TestSupport::writeFile(chosen));
    const QString home = QDir(QDir::homePath()).absolutePath();
    // With equal folders, a dialog that wrongly opened in the working folder would pass the first
    // check unnoticed.
    ASSERT_NE(QDir::currentPath(), home) << "the working folder must differ from every expected start";

    QString answered;
    // No Pictures folder: the home folder, never the working folder.
    QDir(pictures()).removeRecursively();
    EXPECT_EQ(openAndAnswer({}, &answered), home);

    ASSERT_TRUE(QDir().mkpath(pictures()));
    const struct
    {
        const char *step;
        QString answer;
        QString expectedStart;
        QString expectedAnswer;
    } steps[] = {
        {"first choice: the Pictures folder; cancelled", {}, pictures(), {}},
        {"a cancel changes nothing; a file chosen elsewhere", chosen, pictures(), chosen},
        {"next: the folder of the last choice", {}, elsewhere.path(), {}},
    };
    for (const auto &step : steps) {
        // A cancel delivers an empty path, so this marker tells a cancel from a callback that
        // never ran.
        answered = QStringLiteral("(unanswered)");
        EXPECT_EQ(openAndAnswer(step.answer, &answered), QDir(step.expectedStart).absolutePath()) << step.step;
        EXPECT_EQ(answered, step.expectedAnswer) << step.step;
    }

    // The last folder gone: the Pictures folder again.
    ASSERT_TRUE(elsewhere.remove());
    // startFolder() is asked directly, without a dialog: the remembered folder no longer exists
    // and must not be returned.
    EXPECT_EQ(FileChooser::startFolder(), pictures());
}
