// Assigned product ids from the demo tenant's reply, in every form it takes.
#include "ServicesFixture.h"
#include "SignInHelpers.h"
#include "core/state/SettingsStore.h"

#include "DemoUsers.h"
#include "core/state/SettingsKeys.h"

#include <QJsonArray>

namespace {

// Checks that the product ids a tenant assigns to a user end up the same in three places: the list
// in memory, the settings store and the saved settings file. The parameterised test plants an old
// id, sets the demo server's reply, signs in and then compares all three with the expected ids.
// Two plain tests go around the sign-in: one hands a failed reply straight to the completion
// service, the other asks for ids with tokens that do and do not belong to the user.
const QString kAssigned = QString::fromLatin1(SettingsKeys::kAssignedProducts);

struct IdsCase
{
    const char *name;
    QJsonValue productsIds; // the reply's "productsIds"; undefined = missing
    const char *expected;   // ids joined by ","

    // Skipping empty parts matters for the cases that expect nothing: splitting "" would otherwise
    // give a list holding one empty string, not an empty list.
    QStringList ids() const { return QString::fromLatin1(expected).split(QLatin1Char(','), Qt::SkipEmptyParts); }
};

// Wraps a value the way the reply nests it. The emptyContainer, wrongContainer and missing cases
// bypass this, because there the container itself is what varies.
QJsonValue list(const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("listProductId"), value}};
}

class AssignedIds : public ServicesFixture, public ::testing::WithParamInterface<IdsCase>
{
protected:
    // Signs "pupil" in once so the tenant hands out a token, then fetches the ids.
    void signInAndFetch()
    {
        // 0 means still waiting, 1 signed in, 2 refused. A refusal therefore ends the wait at once
        // and fails on the check after it, instead of using up the 10 seconds.
        std::atomic<int> state{0};
        runSignInSteps(QStringLiteral("pupil"), QStringLiteral("demo123"), 1, [&](bool ok) { state = ok ? 1 : 2; });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return state != 0; }, 10000));
        ASSERT_EQ(state, 1);
    }
};

} // namespace

TEST_P(AssignedIds, AreParsedKeptAndSavedOnEveryPath)
{
    // Ids of an earlier sign-in must not survive a reply that revokes them.
    SettingsStore::shared().dicAppSettings().setValue(kAssigned, QStringList{QStringLiteral("999")});
    WebServices::singletonInstance()->arrUserProductIDs().set({QStringLiteral("999")});
    DemoUsers::setProductsIds(demo.server(), QStringLiteral("pupil"), GetParam().productsIds);

    signInAndFetch();

    EXPECT_EQ(WebServices::singletonInstance()->arrUserProductIDs().get(), GetParam().ids());
    const QVariantMap file = savedSettingsFile();
    // No ids means the key is gone, not stored as an empty list. Reading a missing key as a list
    // also gives an empty one, so only contains() can tell the two apart.
    if (GetParam().ids().isEmpty()) {
        EXPECT_FALSE(SettingsStore::shared().dicAppSettings().contains(kAssigned));
        EXPECT_FALSE(file.contains(kAssigned));
    } else {
        EXPECT_EQ(SettingsStore::shared().dicAppSettings().value(kAssigned).toStringList(), GetParam().ids());
        EXPECT_EQ(file.value(kAssigned).toStringList(), GetParam().ids());
    }
}

// A bad part is dropped whole and its neighbours stay: "101,abc,1;2,102" gives 101 and 102, and
// "1;2" is not split into 1 and 2. The names become part of the test names, so they must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, AssignedIds,
    ::testing::Values(IdsCase{"text", list(QStringLiteral("101,102,103")), "101,102,103"},
                      IdsCase{"blanks", list(QStringLiteral(" 101 , 102")), "101,102"},
                      IdsCase{"number", list(101), "101"}, IdsCase{"array", list(QJsonArray{101, 102}), "101,102"},
                      IdsCase{"textArray", list(QJsonArray{QStringLiteral("101"), QStringLiteral(" 102")}), "101,102"},
                      IdsCase{"doubleComma", list(QStringLiteral("101,,102")), "101,102"},
                      IdsCase{"nonNumeric", list(QStringLiteral("101,abc,1;2,102")), "101,102"},
                      IdsCase{"emptyText", list(QStringLiteral("")), ""},
                      IdsCase{"nullText", list(QStringLiteral("null")), ""},
                      IdsCase{"jsonNull", list(QJsonValue::Null), ""}, IdsCase{"emptyArray", list(QJsonArray{}), ""},
                      IdsCase{"emptyContainer", QJsonObject{}, ""}, IdsCase{"wrongContainer", QJsonArray{101, 102}, ""},
                      IdsCase{"missing", QJsonValue(QJsonValue::Undefined), ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServicesFixture, AReplyThatReportsNoSuccessChangesNothing)
{
    SettingsStore::shared().dicAppSettings().setValue(kAssigned, QStringList{QStringLiteral("101")});
    WebServices::singletonInstance()->arrUserProductIDs().set({QStringLiteral("101")});
    // The failure code sits inside the reply's "object". Unlike a successful reply without ids,
    // which clears both copies, this one must leave 101 in place.
    SignInCompletionService::manageUserWithoutProducts(
        QVariantMap{{QStringLiteral("object"), QVariantMap{{QStringLiteral("code"), 500}}}});
    EXPECT_EQ(WebServices::singletonInstance()->arrUserProductIDs().get(), QStringList{QStringLiteral("101")});
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().value(kAssigned).toStringList(),
              QStringList{QStringLiteral("101")});
}

TEST_F(ServicesFixture, AssignedProductsNeedTheUsersOwnValidToken)
{
    const auto unknown =
        AssignedProductsService::requestAssignedProducts(QStringLiteral("nope"), QStringLiteral("pupil"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code(), 403);
    // One token serves both requests below, so the user name alone decides between 403 and
    // success.
    const QString token = DemoUsers::issueToken(demo.server(), QStringLiteral("teacher"));
    const auto other = AssignedProductsService::requestAssignedProducts(token, QStringLiteral("pupil"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->code(), 403);
    const auto own = AssignedProductsService::requestAssignedProducts(token, QStringLiteral("teacher"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->code(), ServiceResponseCodeSuccess);
}
