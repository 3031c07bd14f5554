// The reading statistics against the demo tenant: what each kind of reply
// hands the delegate, how names and ids travel, and that a late reply never
// overwrites newer figures.
#include "ServicesFixture.h"
#include "support/RefusingPort.h"
#include "support/TestText.h"

#include "DemoStatistics.h"
#include "core/services/AnalyticsServices.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Prefixes only: the user name and ".json" are appended to form the full path, both in the faults
// and in the expected addresses.
const QString kBookPath = s("/services/analytic/v1.0/book-completion/user/");
const QString kAnnotationPath = s("/services/analytic/v1.0/annotation/user/");

// The delegate, answering qobject_cast for its interface by hand as moc
// would. Each call is written down as "YES <compact JSON>" or "NO <code>".
class RecordingDelegate : public QObject, public AnalyticsServicesDelegate
{
public:
    void *qt_metacast(const char *name) override
    {
        // The cast is needed because the interface is a second base class and sits at another
        // address than the QObject. Returning plain "this" as void* would hand the caller a wrong
        // pointer.
        if (name && !qstrcmp(name, qobject_interface_iid<AnalyticsServicesDelegate *>()))
            return static_cast<AnalyticsServicesDelegate *>(this);
        return QObject::qt_metacast(name);
    }
    void analyticsBookReadData(const QVariant &reply, bool isSuccess) override { book << text(reply, isSuccess); }
    void analyticsAnnotationData(const QVariant &reply, bool isSuccess) override
    {
        annotation << text(reply, isSuccess);
    }
    // On failure the variant carries the error code. On success it must be a map, and since
    // QJsonObject keeps its keys sorted, the text does not depend on the order in which the server
    // wrote the fields.
    static QString text(const QVariant &reply, bool isSuccess)
    {
        if (!isSuccess)
            return s("NO ") + QString::number(reply.toInt());
        EXPECT_EQ(reply.typeId(), QMetaType::QVariantMap);
        return s("YES ") +
               QString::fromUtf8(
                   QJsonDocument(QJsonObject::fromVariantMap(reply.toMap())).toJson(QJsonDocument::Compact));
    }
    // One entry per call, so a repeated call shows up as an extra entry.
    QStringList book, annotation;
};

class Statistics : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // Without a user name the service sends no requests, so every test starts with one.
        setUserName(s("pupil"));
    }
    void TearDown() override
    {
        ServicesFixture::TearDown();
        // Its session keeps the connection to the server open; the server would wait for it at its stop.
        WebServices::releaseSharedInstance();
    }

    static void setUserName(const QString &name)
    {
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), name);
    }
    // Both requests for the product, to their delegate calls.
    bool askAndWait(AnalyticsServices &service, const QString &productId, int calls = 1)
    {
        // "calls" is the total held in each list, not the number of new ones: a test that has
        // already received one pair passes 2 to wait for the next. Extra calls do not fail here;
        // the callers find them by comparing the whole lists.
        service.initializeAllAnalyticsOperationsForProduct(productId);
        return TestSupport::runMainUntil(
            [&] { return delegate.book.size() >= calls && delegate.annotation.size() >= calls; }, 15000);
    }
    QString base() { return demo->baseUrl(); }

    // Outlives the services, which the tests create as locals, so the pointer given to
    // setDelegate() stays valid while they exist.
    RecordingDelegate delegate;
};

} // namespace

TEST_F(Statistics, EachKindOfReplyReachesTheDelegateOnce)
{
    // Written in the form text() produces: compact, with keys in alphabetical order. Numbers stay
    // numbers here, while the annotation counts below are texts, and both must arrive unchanged.
    const QString startedFigures =
        s("{\"data\":{\"productInfo\":[{\"percentcompletion\":45.678,\"productId\":\"113\",\"totalpages\":300,"
          "\"totalpagesread\":120}]},\"status\":{\"code\":200}}");
    const QString startedCounts = s("{\"data\":[{\"productId\":\"113\",\"productInfo\":{\"bookmarkcount\":\"3\","
                                    "\"highlightcount\":\"4\",\"stickynotecount\":\"2\",\"tabnotecount\":\"3\"}}],"
                                    "\"status\":{\"code\":200}}");
    // A port nothing listens on: no response at all.
    const RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const QString offline = closed.baseUrl();
    // Replaces the reply for the user set in SetUp(). A status of 0 is passed where only the body
    // should differ: the "{}" cases still expect a success.
    const auto fault = [this](const QString &prefix, int status, const QByteArray &body) {
        DemoFault f;
        f.path = prefix + s("pupil.json");
        f.status = status;
        f.body = body;
        demo->addFault(f);
    };
    // "arrange" alters the server or the client just before the request; the two texts are the
    // complete expected record of each list.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QString book, annotation;
    };
    // A JSON object counts as success even when its own status says 401, because the delegate gets
    // it as it is. A list or an HTML page gives 103, an HTTP error gives its status, and no
    // response gives 0.
    const QList<Case> cases{
        {"figures", [] {}, s("YES ") + startedFigures, s("YES ") + startedCounts},
        {"an empty object",
         [&] {
             fault(kBookPath, 0, "{}");
             fault(kAnnotationPath, 0, "{}");
         },
         s("YES {}"), s("YES {}")},
        {"another consumer key",
         [&] { WebServices::singletonInstance()->strAnalyticConsumerKey().set(s("someone-else")); },
         s("YES {\"status\":{\"code\":401}}"), s("YES {\"status\":{\"code\":401}}")},
        {"a list", [&] { DemoStatistics::setReply(demo.server(), DemoStatistics::Reply::List); }, s("NO 103"),
         s("NO 103")},
        {"an HTML page", [&] { DemoStatistics::setReply(demo.server(), DemoStatistics::Reply::Html); }, s("NO 103"),
         s("NO 103")},
        {"500", [&] { DemoStatistics::setReply(demo.server(), DemoStatistics::Reply::Status500); }, s("NO 500"),
         s("NO 500")},
        {"404",
         [&] {
             fault(kBookPath, 404, {});
             fault(kAnnotationPath, 404, {});
         },
         s("NO 404"), s("NO 404")},
        {"no connection", [&] { WebServices::singletonInstance()->strServerURL().set(offline); }, s("NO 0"), s("NO 0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the normal configuration and replies, since earlier ones
        // change the consumer key or the reply kind. arrange() has to come after clearFaults(),
        // which would otherwise remove the faults it adds.
        TestSupport::loadTenantConfiguration(demo.server());
        DemoStatistics::setReply(demo.server(), DemoStatistics::Reply::Figures);
        demo->clearFaults();
        c.arrange();
        // Emptied so that askAndWait() waits for this case's calls and is not satisfied by those
        // of the previous one.
        delegate.book.clear();
        delegate.annotation.clear();
        AnalyticsServices service;
        service.setDelegate(&delegate);
        ASSERT_TRUE(askAndWait(service, s("113")));
        // Joining the entries checks their number too: a second call would give "YES {}|YES {}"
        // instead of "YES {}".
        EXPECT_EQ(delegate.book.join(QLatin1Char('|')).toStdString(), c.book.toStdString());
        EXPECT_EQ(delegate.annotation.join(QLatin1Char('|')).toStdString(), c.annotation.toStdString());
    }
}

TEST_F(Statistics, TheUserNameIsOneSegmentAndIdsAndKeyOneValueEach)
{
    // Nothing is asked without a user name.
    AnalyticsServices service;
    service.setDelegate(&delegate);
    // Counting starts before the call without a user name, so the total of 2 further down also
    // proves that this call sent nothing.
    demo->resetRequestCounts();
    setUserName(QString());
    service.initializeAllAnalyticsOperationsForProduct(s("101"));

    // The slash would split the path and the ampersand in the product id would start a second
    // parameter if they were not escaped on the way to the server.
    const QString user = s("new pupil/2");
    const QString product = s("7&consumerKey=x");
    DemoStatistics::setBookCompletion(demo.server(), user, product,
                                      {{s("totalpages"), s("80")}, {s("percentcompletion"), s("12.5")}});
    setUserName(user);
    ASSERT_TRUE(askAndWait(service, product));
    EXPECT_EQ(delegate.book.join(QLatin1Char('|')).toStdString(),
              "YES {\"data\":{\"productInfo\":[{\"percentcompletion\":\"12.5\",\"productId\":\"7&consumerKey=x\","
              "\"totalpages\":\"80\"}]},\"status\":{\"code\":200}}");
    // No annotation counts were set for this user, so the reply is a success with an empty list.
    EXPECT_EQ(delegate.annotation.join(QLatin1Char('|')).toStdString(), "YES {\"data\":[],\"status\":{\"code\":200}}");
    const QString bookPath = kBookPath + user + s(".json");
    EXPECT_EQ(demo->requestCount(bookPath), 1);
    EXPECT_EQ(demo->requestCount(kAnnotationPath + user + s(".json")), 1);
    // One book request and one annotation request, and nothing from the call made without a name.
    EXPECT_EQ(demo->requestCount(), 2);
    // The "consumerKey=x" inside the product id has not replaced the real key.
    EXPECT_EQ(demo->lastQuery(bookPath).value(s("consumerKey")), s("demo-consumer"));

    // Two calls: the addresses of the second, as built.
    service.initializeAllAnalyticsOperationsForProduct(s("101"));
    // Made without waiting for the call before it. The address properties then hold the values of
    // this later call, with the user name still unescaped.
    service.initializeAllAnalyticsOperationsForProduct(s("102"));
    const QString query = s(".json?productId=102&consumerKey=demo-consumer");
    EXPECT_EQ(service.strAnalyticsBookInfoService().toStdString(),
              QString(base() + kBookPath + user + query).toStdString());
    EXPECT_EQ(service.strAnalyticsAnnotationInfoService().toStdString(),
              QString(base() + kAnnotationPath + user + query).toStdString());
    // One earlier request plus these two makes 3, so the first of the two calls also reached the
    // server.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(bookPath) == 3; }, 15000));
}

TEST_F(Statistics, ALateReplyNeverOverwritesNewerFigures)
{
    // Each product's figures come back under its own id, so the recorded calls tell which replies
    // got through and in which order.
    for (const char *product : {"1", "2", "3"}) {
        DemoStatistics::setBookCompletion(demo.server(), s("pupil"), s(product), {{s("totalpages"), s(product)}});
        DemoStatistics::setAnnotationCounts(demo.server(), s("pupil"), s(product), {{s("bookmarkcount"), s(product)}});
    }
    // Holds back the replies for product 1 by 2.5 seconds, so that they come in after those for
    // product 2, although they were asked first.
    DemoStatistics::setDelayMs(demo.server(), s("1"), 2500);
    AnalyticsServices service;
    service.setDelegate(&delegate);
    service.initializeAllAnalyticsOperationsForProduct(s("1"));
    ASSERT_TRUE(askAndWait(service, s("2")));
    // The first pair's replies have come in: their completions are queued
    // before those of a third pair asked now.
    auto session = WebServices::singletonInstance()->URLSessionManager();
    // No tasks left means the delayed replies have been received, so their absence below is not
    // just a matter of time.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return session->tasks().isEmpty(); }, 15000));
    // Product 2 already left one entry in each list, hence 2. Were a late reply for product 1 let
    // through, it would be counted here and appear in the ids below.
    ASSERT_TRUE(askAndWait(service, s("3"), 2));
    TestSupport::processMainQueue();
    const auto products = [](const QStringList &calls) {
        QStringList ids;
        // Takes the text after the first productId key up to the next quote: a call containing
        // "productId":"2" yields 2.
        for (const QString &call : calls)
            ids << call.section(s("\"productId\":\""), 1).section(QLatin1Char('"'), 0, 0);
        return ids.join(QLatin1Char(' ')).toStdString();
    };
    // Product 1 is missing from both lists: its replies were dropped once product 2 had been asked
    // for.
    EXPECT_EQ(products(delegate.book), "2 3");
    EXPECT_EQ(products(delegate.annotation), "2 3");
}
