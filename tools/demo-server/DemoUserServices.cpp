/*
 * Supplies the bodies of the user configuration services, each either a reply stored in the
 * server's DemoState or a default built on request. Filters and links are looked up by user type
 * in two steps, first under the type's own key and then under the shared one. The company name and
 * the reader configuration have a single entry each. Setters replace whole replies and merge
 * nothing, so a test has to pass the complete body.
 */
#include "DemoUserServices.h"

#include "DemoServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

const QString kCompany = QStringLiteral("services.companyName");
// These two are prefixes: the user type is appended to form the key. The bare prefix, which an
// empty type produces, holds the reply for every type without its own.
const QString kFilters = QStringLiteral("services.filters.");
const QString kLinks = QStringLiteral("services.links.");
const QString kReaderConfig = QStringLiteral("services.readerConfig");

// The range is a text of comma-separated values: "1,2" covers grades 1 and 2, while "Math" is a
// single value.
QJsonObject filterOption(const char *id, const char *name, const char *range)
{
    return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)},
                       {QStringLiteral("name"), QString::fromUtf8(name)},
                       {QStringLiteral("range"), QString::fromUtf8(range)}};
}

// Category ids are facet columns of the product database.
QJsonObject filterCategory(const char *id, const char *title, const QJsonArray &options)
{
    return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)},
                       {QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("filterList"), options}};
}

// The categories offer values that the demo catalogue's products carry in
// their "filterList" (DemoCatalogue.cpp): grades in pairs, the four subjects
// and the two languages, so that every option narrows the shelf to products.
QJsonObject defaultFilterReply(const QString &userType)
{
    // Grades are offered to every user type; only the second category depends on the type.
    const QJsonObject grades = filterCategory("grade", "Grade",
                                              {filterOption("grades-1-2", "Grades 1 and 2", "1,2"),
                                               filterOption("grades-3-4", "Grades 3 and 4", "3,4"),
                                               filterOption("grades-5-6", "Grades 5 and 6", "5,6")});
    QJsonArray categories{grades};
    // The comparison is exact and case-sensitive. Any other type, the empty one included, gets the
    // language category.
    if (userType == QLatin1String("Teacher"))
        categories.append(
            filterCategory("subjects", "Subject",
                           {filterOption("math", "Math", "Math"), filterOption("science", "Science", "Science"),
                            filterOption("history", "History", "History"), filterOption("art", "Art", "Art")}));
    else
        categories.append(filterCategory(
            "productmetalanguage", "Language",
            {filterOption("english", "English", "English"), filterOption("french", "French", "French")}));
    return QJsonObject{
        {QStringLiteral("userAccSrvRes"), QJsonObject{{QStringLiteral("code"), 200},
                                                      {QStringLiteral("diagMessage"), QStringLiteral("SUCCESS")},
                                                      {QStringLiteral("contentFilter"), categories}}}};
}

QJsonObject defaultLinksReply(const QString &userType)
{
    const bool teacher = userType == QLatin1String("Teacher");
    const QJsonArray links{
        QJsonObject{{QStringLiteral("name"), teacher ? QStringLiteral("Teacher Portal") : QStringLiteral("Homework")},
                    {QStringLiteral("url"), teacher ? QStringLiteral("https://portal.example/teacher")
                                                    : QStringLiteral("https://portal.example/homework")}},
    };
    return QJsonObject{{QStringLiteral("userTypeUrlLinkSrvRes"),
                        QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("menuNameAndUrl"), links}}}};
}

// The tenant's entry gives the reader's look-ups, each an address to which the
// reader appends the selected words (our /lookup pages).
QByteArray defaultReaderConfigReply(const QString &baseUrl)
{
    QJsonObject lookups;
    // The address ends in "?q=" so that the words can follow directly, as in
    // <base>/lookup/define?q=word.
    for (const char *kind : {"google", "wikipedia", "define"})
        lookups.insert(QLatin1String(kind),
                       QString(baseUrl + QStringLiteral("/lookup/") + QLatin1String(kind) + QStringLiteral("?q=")));
    const QJsonArray tables{
        QJsonObject{{QStringLiteral("demoschool"),
                     QJsonObject{{QStringLiteral("Smil"), QStringLiteral("A")}, {QStringLiteral("lookups"), lookups}}}},
        QJsonObject{{QStringLiteral("default"), QJsonObject{{QStringLiteral("Smil"), QStringLiteral("B")}}}},
    };
    // The tables go in as a JSON text, not as a nested array, so a client has to parse twice:
    // first the reply, then the content of "configReaderJson".
    const QJsonObject object{
        {QStringLiteral("code"), 200},
        {QStringLiteral("configReaderJson"), QString::fromUtf8(QJsonDocument(tables).toJson(QJsonDocument::Compact))}};
    return QJsonDocument(QJsonObject{{QStringLiteral("object"), object}}).toJson(QJsonDocument::Compact);
}

// The reply stored for the type, else the one for every type, else nothing.
std::optional<QJsonObject> storedReply(DemoServer &demo, const QString &prefix, const QString &userType)
{
    // For "Learner" and the filters this tries "services.filters.Learner", then
    // "services.filters.". With an empty type both keys are the same. The order matters: reversed,
    // a shared reply would hide the type's own.
    for (const QString &key : {QString(prefix + userType), prefix}) {
        const QVariant stored = demo.state().value(key);
        // Validity decides, not content, so a stored empty object counts as a reply and ends the
        // search.
        if (stored.isValid())
            return QJsonObject::fromVariantMap(stored.toMap());
    }
    return std::nullopt;
}

} // namespace

namespace DemoUserServices {

QString companyName(DemoServer &demo)
{
    const QVariant stored = demo.state().value(kCompany);
    // An empty name that was set is still valid and is returned empty; the default appears only
    // when nothing was stored.
    return stored.isValid() ? stored.toString() : QStringLiteral("Demo School");
}

void setCompanyName(DemoServer &demo, const QString &name)
{
    demo.state().setValue(kCompany, name);
}

QJsonObject filterReply(DemoServer &demo, const QString &userType)
{
    // The default is built even when a stored reply wins, because value_or() evaluates its
    // argument first. Keep the default builders free of side effects.
    return storedReply(demo, kFilters, userType).value_or(defaultFilterReply(userType));
}

void setFilterReply(DemoServer &demo, const QString &userType, const QJsonObject &reply)
{
    demo.state().setValue(kFilters + userType, reply.toVariantMap());
}

QJsonObject linksReply(DemoServer &demo, const QString &userType)
{
    return storedReply(demo, kLinks, userType).value_or(defaultLinksReply(userType));
}

void setLinksReply(DemoServer &demo, const QString &userType, const QJsonObject &reply)
{
    demo.state().setValue(kLinks + userType, reply.toVariantMap());
}

QByteArray readerConfigReply(DemoServer &demo)
{
    const QVariant stored = demo.state().value(kReaderConfig);
    // The default is made from baseUrl() on each call, so its look-up addresses follow the
    // server's current port. A stored body is returned byte for byte and need not be JSON.
    return stored.isValid() ? stored.toByteArray() : defaultReaderConfigReply(demo.baseUrl());
}

void setReaderConfigReply(DemoServer &demo, const QByteArray &body)
{
    // An invalid QVariant reads as nothing stored, which is how an empty body brings the default
    // back.
    demo.state().setValue(kReaderConfig, body.isEmpty() ? QVariant() : QVariant(body));
}

} // namespace DemoUserServices
