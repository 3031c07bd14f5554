// The sign-in form: a press starts the sign-in, a failure gives the form back.
#include "core/services/SessionDependencies.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityLoaders.h"
#include "support/TestSupport.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/LoginViewController.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

struct LoginCall
{
    QString userName, password;
    int mode = 0;
};

class LoginForm : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiServices::installWidgetImplementations(); }

    void SetUp() override
    {
        TestSupport::resetAppState();
        sessionDependencies().loginWithUsername = [this](const QString &user, const QString &password, int mode,
                                                         std::function<void(bool)>) {
            logins.push_back({user, password, mode});
        };
        login = std::make_unique<LoginViewController>();
        login->resize(800, 600);
        login->loadViewIfNeeded();
        login->show();
    }
    void TearDown() override
    {
        PresentationStack::shared().clear();
        login.reset();
        resetSessionDependencies();
        TestSupport::processMainQueue();
    }

    // Fills the fields, then presses Sign in.
    void typeAndPress(const QString &user, const QString &password)
    {
        login->textfieldUsername()->setText(user);
        login->textfieldPassword()->setText(password);
        login->btnLogin()->click();
    }

    bool loaderShown() const
    {
        TestSupport::processMainQueue();
        return !Utility::allHSLoadersForView(login.get()).isEmpty();
    }

    qreal buttonOpacity() const
    {
        return qobject_cast<QGraphicsOpacityEffect *>(login->btnLogin()->graphicsEffect())->opacity();
    }

    std::unique_ptr<LoginViewController> login;
    std::vector<LoginCall> logins;
};

} // namespace

TEST_F(LoginForm, SignInStartsModeOneAndDisablesTheFormUnderTheLoader)
{
    EXPECT_EQ(login->textfieldUsername()->objectName(), QStringLiteral("textfieldUsername"));
    EXPECT_EQ(login->textfieldPassword()->echoMode(), QLineEdit::Password);
    // Nothing to sign in with yet: the button is dimmed and does nothing.
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    EXPECT_LT(buttonOpacity(), 1.0);

    typeAndPress(QStringLiteral(" pupil "), QStringLiteral("demo123"));
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].userName, QStringLiteral("pupil"));
    EXPECT_EQ(logins[0].password, QStringLiteral("demo123"));
    EXPECT_EQ(logins[0].mode, 1);
    EXPECT_FALSE(login->textfieldUsername()->isEnabled());
    EXPECT_FALSE(login->textfieldPassword()->isEnabled());
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    EXPECT_TRUE(loaderShown());
    // A second press while signing in starts nothing.
    login->btnLoginPressed();
    EXPECT_EQ(logins.size(), 1u);
}

TEST_F(LoginForm, AFailureGivesTheFormBackByCode)
{
    const struct
    {
        int code;
        const char *userName; // left in the field
        const char *password;
        bool buttonUsable;
    } cases[] = {
        {3001, "pupil", "", false},
        {3003, "", "", false},
        {500, "pupil", "", false},
        {111, "pupil", "demo123", true},
    };
    for (const auto &c : cases) {
        login->textfieldUsername()->clear();
        login->textfieldPassword()->clear();
        typeAndPress(QStringLiteral("pupil"), QStringLiteral("demo123"));
        ASSERT_TRUE(loaderShown()) << c.code;

        login->updateUIOnLoginFailureWithCode(c.code);
        EXPECT_TRUE(login->textfieldUsername()->isEnabled()) << c.code;
        EXPECT_TRUE(login->textfieldPassword()->isEnabled()) << c.code;
        EXPECT_EQ(login->textfieldUsername()->text(), QString::fromLatin1(c.userName)) << c.code;
        EXPECT_EQ(login->textfieldPassword()->text(), QString::fromLatin1(c.password)) << c.code;
        EXPECT_EQ(login->btnLogin()->isEnabled(), c.buttonUsable) << c.code;
        EXPECT_EQ(buttonOpacity() == 1.0, c.buttonUsable) << c.code;
        EXPECT_FALSE(loaderShown()) << c.code;
    }
    // Typing again makes the button usable.
    login->textfieldPassword()->insert(QStringLiteral("x"));
    EXPECT_TRUE(login->btnLogin()->isEnabled());
}
