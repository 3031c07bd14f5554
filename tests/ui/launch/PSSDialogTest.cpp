// The external tool's credentials dialog as real widgets over the library.
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/TincanOperations.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UtilityLoaders.h"
#include "platform/Reachability.h"
#include "support/ProductFolders.h"
#include "ui/bookshelf/LibraryFixture.h"
#include "ui/launch/LaunchScenes.h"
#include "ui/launch/PSSViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

namespace {

// Drives the credentials dialog through the library's own segue. A test puts a credentials record
// and a product id into LaunchContext, performs the segue and looks at the top of the screen
// stack: a dialog is there, or the library still is because the product was opened at once. The
// tincan hook collects operations in a list, so a launch without a dialog still leaves a trace.
// The forced offline state and the hook outlive a single test, so teardown puts both back.
class PSSDialog : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
        tincanHooks().record = [this](const QString &operation, const QString &argument) {
            records << operation + s(":") + argument;
        };
    }
    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        // Some tests end with their dialog still open, and a failed ASSERT can leave one too, so
        // it is dismissed while the library beneath it still exists.
        if (auto *dialog = qobject_cast<PSSViewController *>(top()))
            dialog->btnDismissPopupPressed();
        // The hook captures this fixture by pointer, so it must be gone before the fixture is
        // destroyed.
        resetTincanHooks();
        LibraryFixture::TearDown();
    }
    // Fills the launch context before the segue and lets queued work run before looking at the top
    // screen. Returns null when that screen is not the dialog, which is how tests recognise a
    // product opened at once.
    PSSViewController *openWith(const QVariantMap &record, const QString &id = s("5"))
    {
        LaunchContext::shared().setDicPSSData(record);
        LaunchContext::shared().setLaunchBookID(id);
        library->performSegueWithIdentifier(QString::fromLatin1(LaunchScenes::kLibraryToPSSSegue));
        TestSupport::processMainQueue();
        return qobject_cast<PSSViewController *>(top());
    }
    // The default password is the literal text "(null)", not a null pointer. As a user name, the
    // same text counts as no name in the tests below.
    static QVariantMap record(const char *type, const char *user, const char *password = "(null)",
                              const char *toolName = "Maths Lab")
    {
        return {{s("toolType"), s(type)},
                {s("username"), s(user)},
                {s("password"), s(password)},
                {s("toolName"), s(toolName)}};
    }
    QStringList alertMessages() const
    {
        QStringList messages;
        for (const AlertRequest &request : alerts.requests)
            messages << request.message;
        return messages;
    }
    QStringList records;
};

} // namespace

TEST_F(PSSDialog, TheRecordChoosesTheModeOrOpensTheProductAtOnce)
{
    // A "simulation" with its page: what opening it at once starts shows in the records.
    addProduct(s("5"), readyProduct("Tool product", "simulation"));
    ProductFolders::write(s("5"), s("index.htm"), {});

    // An empty record, or type "pss" in either case without a usable user name, leaves nothing to
    // ask for, so no dialog appears.
    for (const QVariantMap &atOnce : {QVariantMap(), record("pss", "(null)"), record("PSS", "")}) {
        // Without this, an entry from an earlier round would satisfy the check below.
        records.clear();
        EXPECT_EQ(openWith(atOnce), nullptr);
        EXPECT_EQ(top(), library);
        EXPECT_TRUE(records.contains(s("setTinCanForAttemptingProduct:5"))) << records.join(s(",")).toStdString();
        // openWith sets the id to "5" in every round, so an empty id here means the launch cleared
        // it.
        EXPECT_EQ(LaunchContext::shared().launchBookID(), QString());
    }

    // With a user name, "pss" gives the basic mode: the name is filled in but locked, and the
    // button says update.
    PSSViewController *basic = openWith(record("pss", "ann", "secret"));
    ASSERT_NE(basic, nullptr);
    // Its texts as it opens: labels, instructions naming the tool.
    for (const char *label : {"labelUsername", "labelPassword"})
        EXPECT_FALSE(basic->findChild<QLabel *>(s(label))->text().isEmpty()) << label;
    EXPECT_TRUE(basic->webviewPSSContent()->toPlainText().contains(s("Maths Lab")));
    EXPECT_EQ(basic->displayModeForPSS(), PSSViewController::PSSDisplayModeBasic);
    EXPECT_EQ(basic->textfieldUsername()->text(), s("ann"));
    EXPECT_FALSE(basic->textfieldUsername()->isEnabled());
    EXPECT_EQ(basic->textfieldPassword()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(basic->btnUpdatePSSCredentials()->text(), CustomLocalizedString("ID_PSS_USER_DETAILS_UPDATE_LABEL"));
    basic->btnDismissPopupPressed();

    // Other types, even an empty one, give the advanced mode without needing a user name. The
    // "(null)" name becomes an empty, editable field, so its placeholder is seen.
    for (const char *type : {"PSSX", "", "other"}) {
        PSSViewController *advanced = openWith(record(type, "(null)"));
        ASSERT_NE(advanced, nullptr) << type;
        EXPECT_EQ(advanced->displayModeForPSS(), PSSViewController::PSSDisplayModeAdvanced);
        EXPECT_TRUE(advanced->textfieldUsername()->isEnabled());
        EXPECT_EQ(advanced->textfieldUsername()->text(), QString());
        EXPECT_EQ(advanced->textfieldUsername()->placeholderText(),
                  CustomLocalizedString("ID_PSS_USERNAME_PLACEHOLDER"));
        EXPECT_EQ(advanced->btnUpdatePSSCredentials()->text(), CustomLocalizedString("ID_PSS_USER_DETAILS_SAVE_LABEL"));
        key(advanced, Qt::Key_Escape);
        TestSupport::processMainQueue();
        EXPECT_EQ(top(), library);
        EXPECT_TRUE(LaunchContext::shared().dicPSSData().isEmpty()) << "the credentials go with the dialog";
    }
}

TEST_F(PSSDialog, FieldsAreCutToTheirLimitsNeverInsideASurrogatePair)
{
    EXPECT_EQ(PSSViewController::limited(QString(61, QLatin1Char('a')), 60), QString(60, QLatin1Char('a')));
    EXPECT_EQ(PSSViewController::limited(QString(25, QLatin1Char('b')), 30), QString(25, QLatin1Char('b')));
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    // 29 letters and the pair make 31 units. A cut at 30 would keep half the pair, so the whole
    // pair goes and 29 units stay.
    EXPECT_EQ(PSSViewController::limited(QString(29, QLatin1Char('c')) + smile, 30), QString(29, QLatin1Char('c')));
    // Here the pair fills units 29 and 30, so the cut falls right after it and only the "d" is
    // lost.
    EXPECT_EQ(PSSViewController::limited(QString(28, QLatin1Char('c')) + smile + s("d"), 30),
              QString(28, QLatin1Char('c')) + smile);

    PSSViewController *dialog = openWith(record("PSSX", "(null)"));
    ASSERT_NE(dialog, nullptr);
    // The limits, 60 for the name and 30 for the password, also hold for text set by code, not
    // just for typing.
    dialog->textfieldUsername()->setText(QString(61, QLatin1Char('u')));
    dialog->textfieldPassword()->setText(QString(31, QLatin1Char('p')));
    EXPECT_EQ(dialog->textfieldUsername()->text().size(), 60);
    EXPECT_EQ(dialog->textfieldPassword()->text().size(), 30);
    dialog->textfieldPassword()->setText(QString(29, QLatin1Char('p')) + smile);
    EXPECT_EQ(dialog->textfieldPassword()->text(), QString(29, QLatin1Char('p')));
}

TEST_F(PSSDialog, SaveChecksTheTrimmedFieldsAndTheConnectionFirst)
{
    PSSViewController *dialog = openWith(record("PSSX", "(null)"));
    ASSERT_NE(dialog, nullptr);
    // Blanks alone count as empty after trimming, so this first attempt raises just the user name
    // alert; the second passes the name and stops at the password.
    dialog->textfieldUsername()->setText(s(" \t "));
    dialog->btnUpdateCredentialsClicked();
    dialog->textfieldUsername()->setText(s(" ann "));
    dialog->textfieldPassword()->setText(s("\t"));
    key(dialog->textfieldPassword(), Qt::Key_Return); // Enter saves
    TestSupport::processMainQueue();
    EXPECT_EQ(alertMessages(), (QStringList{CustomLocalizedString("ID_ENTER_USERNAME_MSG"),
                                            CustomLocalizedString("ID_ENTER_PASSWORD_MSG")}));
    alerts.requests.clear();

    // Both fields are now filled, so only the connection can stop the save. The dialog stays open
    // with its fields enabled for another try.
    Reachability::setForcedOffline(true);
    dialog->textfieldPassword()->setText(s("pw"));
    dialog->btnUpdateCredentialsClicked();
    TestSupport::processMainQueue();
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")});
    EXPECT_EQ(top(), dialog);
    EXPECT_TRUE(dialog->textfieldUsername()->isEnabled());
    EXPECT_TRUE(dialog->textfieldPassword()->isEnabled());
}

// The save's loader covers the window; closing the dialog during the save
// (Escape, or the close button) takes the loader down with it.
TEST_F(PSSDialog, ClosingDuringASaveEndsItsLoader)
{
    QWidget *content = window->centralWidget();
    const auto loaderUp = [content] { return !Utility::allHSLoadersForView(content).isEmpty(); };
    for (const bool byEscape : {true, false}) {
        PSSViewController *dialog = openWith(record("PSSX", "(null)"));
        ASSERT_NE(dialog, nullptr);
        dialog->textfieldUsername()->setText(s("ann"));
        dialog->textfieldPassword()->setText(s("pw"));
        dialog->btnUpdateCredentialsClicked();
        // The loader must be seen first, or the later check that it is gone would pass without one
        // ever appearing.
        ASSERT_TRUE(TestSupport::runMainUntil(loaderUp));
        if (byEscape)
            key(dialog->textfieldPassword(), Qt::Key_Escape);
        else
            dialog->btnDismissPopUp()->click();
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return !loaderUp(); })) << (byEscape ? "Escape" : "close");
        EXPECT_EQ(top(), library);
    }
}

TEST_F(PSSDialog, InstructionsNameTheToolSafelyAndLoadNothing)
{
    // The count of two below depends on the wording of the instructions, so the language is fixed.
    LocalizedStrings::selectTable(s("en"));
    const QString html =
        PSSViewController::instructionsHtml(PSSViewController::PSSDisplayModeAdvanced, s("<b>X</b> & %s%n"));
    EXPECT_FALSE(html.contains(s("<Tool Name>")));
    // The name appears twice, with its markup characters escaped and "%s%n" kept literally, not
    // taken as format directives.
    EXPECT_EQ(html.count(s("&lt;b&gt;X&lt;/b&gt; &amp; %s%n")), 2);
    EXPECT_TRUE(html.contains(s("font-size:16px")));
    EXPECT_TRUE(html.contains(s("#464646")));
    EXPECT_TRUE(html.contains(s("SFUIText-Regular")));

    // A tool name that is itself an image tag must show up as plain text in the view.
    PSSViewController *dialog = openWith(record("PSSX", "(null)", "(null)", "<img src=\"file:///etc/hostname\">"));
    ASSERT_NE(dialog, nullptr);
    PSSInstructionsView *view = dialog->webviewPSSContent();
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
    // An invalid variant means the view supplies no data for an image address.
    EXPECT_EQ(view->loadResource(QTextDocument::ImageResource, QUrl(s("https://x.example/a.png"))), QVariant());
    EXPECT_TRUE(view->toPlainText().contains(s("<img src=")));
}
