// The texts of an attachment upload: the bucket query from the tenant's
// bucket text, names from outside as file-name components, and the page's
// answer.
#include "core/reader/CollaborationAttachment.h"
#include "core/services/UploadAttachmentServices.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A tenant's bucket text has to be a JSON object; its members become name=value pairs joined by
// "&". Values are percent-encoded, so "b:1 &x=y" stays one pair (bucket=b%3A1%20%26x%3Dy), and the
// number 7 is written as its digits.
TEST(AttachmentTexts, BucketQuery)
{
    const struct
    {
        QString bucketData;
        // nullopt stands for a text that is no JSON object, the empty text included; it is not the
        // same as an empty query.
        std::optional<QByteArray> query;
    } cases[] = {
        {uR"({"bucket":"b1"})"_s, "bucket=b1"},
        {uR"({"a":"1","b":"2"})"_s, "a=1&b=2"},
        {uR"({"bucket":"b:1 &x=y"})"_s, "bucket=b%3A1%20%26x%3Dy"},
        {uR"({"bucket":7})"_s, "bucket=7"},
        {u""_s, std::nullopt},
        {u"bucket=b1"_s, std::nullopt},
        {uR"(["b1"])"_s, std::nullopt},
        {uR"({"bucket":)"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UploadAttachmentServices::bucketQuery(c.bucketData), c.query) << c.bucketData.toStdString();
}

// Slashes, backslashes, tabs and percent signs are escaped wherever they stand, but a dot only at
// the start: "../../u" becomes %2E.%2F..%2Fu, one component that no longer climbs folders, while
// "a.b" keeps its dot.
TEST(AttachmentTexts, SafeComponent)
{
    const struct
    {
        QString name;
        QString component;
    } cases[] = {
        {u"student1"_s, u"student1"_s},    {u"4711"_s, u"4711"_s},         {u"../../u"_s, u"%2E.%2F..%2Fu"_s},
        {u"a\\b"_s, u"a%5Cb"_s},           {u".hidden"_s, u"%2Ehidden"_s}, {u"a.b"_s, u"a.b"_s},
        {u"tab\there"_s, u"tab%09here"_s}, {u"50%"_s, u"50%25"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CollaborationAttachment::safeComponent(c.name), c.component) << c.name.toStdString();
}

TEST(AttachmentTexts, Answer)
{
    const QVariantMap reply{{u"object"_s, QVariantMap{{u"code"_s, u"500"_s}, {u"url"_s, u"http://h/files/x.jpg"_s}}}};
    const struct
    {
        // A failure without a reply is answered with code "404" and a message, both as texts.
        bool failed;
        QVariant reply;
        QJsonObject answer;
    } cases[] = {
        // A reply is handed on whole, whatever its code says.
        {false, reply, QJsonObject::fromVariantMap(reply)},
        // A 200 with an empty body.
        {false, QVariant(), QJsonObject{}},
        {true, QVariant(),
         QJsonObject{{u"object"_s, QJsonObject{{u"code"_s, u"404"_s}, {u"diagMessage"_s, u"Failure"_s}}}}},
    };
    for (const auto &c : cases) {
        const QString text = CollaborationAttachment::answerText(c.failed, c.reply);
        // The text is parsed before it is compared, so member order and spacing do not matter.
        EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(), c.answer) << text.toStdString();
    }
}

} // namespace
