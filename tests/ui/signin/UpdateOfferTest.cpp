// The reader engine update checked at the start, with the sign-in form open, against the demo server (which
// offers a newer engine): a pupil typing the password as the check answers loses no key, the form is never
// dimmed, not even for a frame by the engine's first install, and the offer comes once the pupil is signed in.
#include "core/packages/ReaderEngineInstall.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestText.h"
#include "ui/bookshelf/LibraryDemoFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

using namespace SignInTesting;

namespace {

// The application's own alerts, shown as ever, their messages recorded.
class ShownAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override
    {
        messages << request.message;
        if (shown)
            shown->beginAlertSheet(request);
    }
    AlertPlatform *shown = nullptr;
    QStringList messages;
};

// The application's loaders, shown as ever, each one put up (the dim backdrop with its spinner, however
// briefly) recorded by its message.
class RecordedLoaders : public LoaderOverlayPlatform
{
public:
    explicit RecordedLoaders(LoaderOverlayPlatform *shown) : m_shown(shown) {}
    QList<QObject *> allHSLoadersForView(QObject *view) override { return m_shown->allHSLoadersForView(view); }
    bool isLoaderOverlay(QObject *view) override { return m_shown->isLoaderOverlay(view); }
    bool addLoaderOverlay(QObject *host, const QString &message, const QString &percentage) override
    {
        putUp << (message.isEmpty() ? QStringLiteral("(no message)") : message);
        return m_shown->addLoaderOverlay(host, message, percentage);
    }
    void setLoaderTexts(QObject *overlay, const QString &percentage, const QString &message) override
    {
        m_shown->setLoaderTexts(overlay, percentage, message);
    }
    void removeLoaderOverlay(QObject *overlay) override { m_shown->removeLoaderOverlay(overlay); }
    void updateLayerView(QObject *overlay) override { m_shown->updateLayerView(overlay); }
    QStringList putUp;

private:
    LoaderOverlayPlatform *m_shown;
};

// Each time one of the watched widgets is switched off, by its name.
class DisabledWatch : public QObject
{
public:
    explicit DisabledWatch(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange && !static_cast<QWidget *>(watched)->isEnabled())
            switchedOff << watched->objectName();
        return false;
    }
    QStringList switchedOff;
};

class UpdateOffer : public LibraryDemoFixture<ShownAlerts>
{
protected:
    void SetUp() override
    {
        prepare(4, "pupil");
        alerts.shown = previousAlerts;
        previousLoaders = UiServices::loaders();
        loaders = std::make_unique<RecordedLoaders>(previousLoaders);
        UiServices::setLoaders(loaders.get());
    }
    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window))
                box->close();
        LibraryDemoFixture::TearDown();
        UiServices::setLoaders(previousLoaders);
    }

    // A user's key: it goes where the keyboard is, and is lost when nothing has it.
    static void typeWhereTheKeyboardIs(const QString &text)
    {
        for (const QChar c : text)
            if (QWidget *focused = QApplication::focusWidget())
                typeInto(focused, QString(c));
    }

    static QMessageBox *openOffer()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window);
                box && box->isVisible() && box->informativeText() == CustomLocalizedString("ID_READER_UPDATE_MESSAGE"))
                return box;
        return nullptr;
    }

    LoaderOverlayPlatform *previousLoaders = nullptr;
    std::unique_ptr<RecordedLoaders> loaders;
};

} // namespace

TEST_F(UpdateOffer, APasswordTypedAsTheStartsCheckAnswersKeepsEveryKeyAndTheOfferComesAfterTheSignIn)
{
    TestSupport::installPathConfig(demo->hostAndPort(), s("dodizi-demo"));
    screen = std::make_unique<SignInWindow>();
    MainStoryboard::installLoader(*screen->delegate);
    QString error;
    ASSERT_TRUE(screen->delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
    watchSignInChains();
    const int chainsBefore = chainEnds->load();
    LoginViewController *login = screen->open();

    // The form as the pupil sees it: never dimmed, nothing in it switched off.
    const DisabledWatch form{login, login->textfieldUsername(), login->textfieldPassword()};
    loaders->putUp.clear();

    // The start's check, as the first scene of a first start starts it without a saved user: the engine is
    // installed first, then the server is asked.
    Queues::shared().operationsQueue().async([] { ReaderEngineInstall::startUpdateCheck(false); });
    typeWhereTheKeyboardIs(s("pupil"));
    login->textfieldPassword()->setFocus();
    typeWhereTheKeyboardIs(s("dem"));
    // The check answers (a newer engine) and its end is handled while the pupil is still typing.
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return !SessionState::shared().strReaderUpdateVersion().isEmpty(); }, 30000));
    TestSupport::processMainQueue();
    typeWhereTheKeyboardIs(s("o123"));
    TestSupport::processMainQueue();

    EXPECT_EQ(login->textfieldUsername()->text().toStdString(), "pupil");
    EXPECT_EQ(login->textfieldPassword()->text().toStdString(), "demo123");
    EXPECT_EQ(openOffer(), nullptr);
    EXPECT_EQ(loaders->putUp.join(QLatin1Char('|')).toStdString(), "") << "a loader over the form in use";
    EXPECT_EQ(form.switchedOff.join(QLatin1Char('|')).toStdString(), "");

    // Signed in, the pupil is offered the update once, and may decline it.
    pressKey(login->textfieldPassword(), Qt::Key_Return);
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QLatin1String("LibraryViewController"); }, 60000));
    ASSERT_NE(settledLibrary(chainsBefore, [](const QStringList &shelf) { return !shelf.isEmpty(); }), nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([] { return openOffer() != nullptr; }, 10000));
    EXPECT_EQ(alerts.messages.count(CustomLocalizedString("ID_READER_UPDATE_MESSAGE")), 1);
    for (QAbstractButton *button : openOffer()->buttons())
        if (button->text() == CustomLocalizedString("ID_ALERT_BUTTON_TITLE_CANCEL"))
            button->click();
    EXPECT_TRUE(TestSupport::runMainUntil([] { return openOffer() == nullptr; }));
}
