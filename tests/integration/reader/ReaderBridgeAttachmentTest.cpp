// The "corvelAttachment" road through the reader bridge against the demo
// tenant's Corvel storage: the picker's file and page function, the user the
// screen names, and the outcome reaching the page through its reply function,
// or not after the close. The attachment's own checks, copy names and reply
// outcomes are in AttachmentUploadTest.
#include "CorvelFixture.h"
#include "DemoCorvelUploads.h"
#include "core/reader/ReaderBridge.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/ui/UtilityLoaders.h"
#include "support/FakeClock.h"
#include "support/ReaderBridgeDoubles.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The function and the one text argument of a page call `fn("…")`.
std::pair<QString, QString> pageCall(const QString &script)
{
    const qsizetype open = script.indexOf(u'(');
    const QJsonArray argument =
        QJsonDocument::fromJson(QString(u'[' + script.mid(open + 1).chopped(1) + u']').toUtf8()).array();
    return {script.left(open), argument.at(0).toString()};
}

class ReaderBridgeAttachment : public CorvelFixture
{
protected:
    // What the picker hands back for the page's command, sent at the user's press.
    QString choose(const QString &responseFunction)
    {
        bridge->userActed();
        bridge->callbackFromOstrel(u"corvelAttachment"_s,
                                   QString(uR"({"responseFunction":")"_s + responseFunction + uR"("})"_s));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return !host.pickers.isEmpty(); }));
        return host.pickers.isEmpty() ? QString() : host.pickers.takeFirst();
    }

    RecordingBridgeHost host = [] {
        RecordingBridgeHost named;
        named.user = u"student1"_s;
        return named;
    }();
    std::shared_ptr<RecordingPageCaller> page = std::make_shared<RecordingPageCaller>();
    std::unique_ptr<ReaderBridge> bridge = std::make_unique<ReaderBridge>(u"4711"_s, host, page);
};

TEST_F(ReaderBridgeAttachment, ChosenFileIsUploadedAndThePageHearsTheReply)
{
    const struct
    {
        QString user;
        QString folder;
    } cases[] = {
        {u"student1"_s, u"student1"_s},
        // Whatever the name, the copy stays one folder under User_Data.
        {u"../../u"_s, u"%2E.%2F..%2Fu"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        page->scripts.clear();
        host.user = c.user;
        ASSERT_EQ(choose(u"app.onAttached"_s), u"collaboration app.onAttached"_s);
        bridge->captureManagerToCollaborationAttach(chosenFile(u"PHOTO.JPG"_s, 10485760), u"app.onAttached"_s);
        const QString copy = c.folder + u"/COLLAB-4711_"_s + c.folder + u"_250131_142507.JPG"_s;
        EXPECT_EQ(userDataFiles(), QStringList{copy});
        // 10 MB on its way: seconds on a loaded machine.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !page->scripts.isEmpty(); }, 30000));

        const QVariantMap upload = DemoCorvelUploads::uploads(demo.server()).last().toMap();
        EXPECT_EQ(upload.value(u"fileName"_s).toString(), copy.section(u'/', -1));
        EXPECT_EQ(upload.value(u"size"_s).toLongLong(), 10485760);
        EXPECT_EQ(demo->lastQuery(DemoCorvelUploads::kUploadPath).value(u"bucket"_s), u"b1"_s);
        ASSERT_EQ(page->scripts.size(), 1);
        const auto [function, answer] = pageCall(page->scripts.first());
        EXPECT_EQ(function, u"app.onAttached"_s);
        const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object().value(u"object"_s).toObject();
        EXPECT_EQ(object.value(u"code"_s), u"200"_s);
        EXPECT_TRUE(object.value(u"url"_s).toString().endsWith(copy.section(u'/', -1))) << answer.toStdString();
        EXPECT_TRUE(userDataFiles().isEmpty());
        EXPECT_TRUE(Utility::allHSLoadersForView(&content).isEmpty());
        EXPECT_TRUE(ui.alertRequests.isEmpty());
    }
}

TEST_F(ReaderBridgeAttachment, CloseDuringTheUploadDropsTheAnswerAndTheLoaderGoes)
{
    DemoFault slow{DemoCorvelUploads::kUploadPath};
    slow.delayMs = 300;
    demo->addFault(slow);
    bridge->captureManagerToCollaborationAttach(chosenFile(u"clip.mp3"_s, 100), u"app.onAttached"_s);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return Utility::allHSLoadersForView(&content).size() == 1; }));
    bridge->readerWillClose();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return DemoCorvelUploads::uploads(demo.server()).size() == 1; }));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return Utility::allHSLoadersForView(&content).isEmpty(); }));
    TestSupport::processMainQueue();
    EXPECT_TRUE(page->scripts.isEmpty());
    EXPECT_TRUE(userDataFiles().isEmpty());
}

} // namespace
