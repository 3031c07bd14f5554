/*
 * Turns a reader object's text fields into printable lines or JSON text, and JSON values of mixed
 * types into the plain texts those fields hold. The record functions work on the fields as they
 * stand at the call, so strJSON does not follow a later change until it is built again. The
 * conversion functions keep no state; the reader database code uses them to fill a record from a
 * parsed object.
 */
#include "core/readerdb/DataObjectReaderVO.h"

#include "core/util/Validity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Tests for null, not for empty: an empty text prints as nothing after its label, so a log tells
// an absent value from a blank one.
QString printed(const QString &value)
{
    return value.isNull() ? QStringLiteral("(null)") : value;
}

} // namespace

QString DataObjectReaderVO::description() const
{
    // The pointers lead into this very record, so the table must be built on each call; a static
    // one would stay tied to the first record printed. The labels are output text of their own and
    // need not match the field names, and transactionId appears twice, the second time as "iD".
    const std::pair<const char *, const QString *> lines[] = {
        {"title", &title},
        {"visibilty", &visibility},
        {"transactionId", &transactionId},
        {"content_id", &content_id},
        {"type_id", &type_id},
        {"object_id", &object_id},
        {"userName", &userName},
        {"strJSON", &strJSON},
        {"creationDate", &creationDate},
        {"modifyDate", &modifyDate},
        {"action", &action},
        {"isDirty", &isDirty},
        {"tinCanType", &tinCanType},
        {"coord_x", &coord_x},
        {"coord_y", &coord_y},
        {"body_text", &body_text},
        {"tenant", &tenant},
        {"index", &index},
        {"pageTitle", &pageTitle},
        {"href", &href},
        {"date", &date},
        {"path", &path},
        {"color", &color},
        {"style", &style},
        {"data", &data},
        {"type", &type},
        {"src", &src},
        {"iD", &transactionId},
        {"corvelUserID", &corvelUserId},
        {"corvelStatusID", &corvexStatusId},
        {"corvelSharedByFullName", &corvelSharedByFullName},
    };
    QStringList text;
    for (const auto &[label, value] : lines)
        text << QString(QLatin1String(label) + QStringLiteral(" :: ") + printed(*value));
    return text.join(QLatin1Char('\n'));
}

// Builds the object from the fields alone, so keys of an earlier strJSON that have no field here
// are lost. Every value goes in as a string: a type_id of 3 is written as "3" in quotes.
void DataObjectReaderVO::setJsonData()
{
    // Order counts only for a key listed twice, as QJsonObject sorts its keys itself. With
    // tinCanType "a" and type "b" the result holds "b"; if type is not valid, it is skipped and
    // "a" stays.
    const std::pair<const QString *, const char *> pairs[] = {
        {&title, "title"},
        {&visibility, "visibility_id"},
        {&transactionId, "transactionId"},
        {&creationDate, "creationDate"},
        {&modifyDate, "modifyDate"},
        {&body_text, "body_text"},
        {&tenant, "tenant"},
        {&action, "action"},
        {&object_id, "object_id"},
        {&userName, "userName"},
        {&content_id, "content_id"},
        {&coord_x, "coord_x"},
        {&coord_y, "coord_y"},
        {&type_id, "type_id"},
        {&index, "index"},
        {&pageTitle, "pageTitle"},
        {&href, "href"},
        {&transactionId, "id"},
        {&date, "date"},
        {&color, "color"},
        {&path, "path"},
        {&tinCanType, "type"},
        {&style, "style"},
        {&isDirty, "isDirty"},
        {&cfi, "cfi"},
        {&data, "data"},
        {&type, "type"},
        {&src, "src"},
    };
    QJsonObject object;
    for (const auto &[value, key] : pairs) {
        // A later pair replaces an earlier one: "type" wins over "tinCanType".
        if (Validity::isStringValid(*value))
            object.insert(QLatin1String(key), *value);
    }
    strJSON = ReaderObjectText::compactJson(object);
}

namespace ReaderObjectText {

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The limit lies just under 2^63 (about 9.223e18), so the cast to qint64 cannot overflow.
        // A larger whole number takes the line below: 1e19 gives "1e+19".
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.2e18)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return compactJson(value.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // This is a real text of six characters, not a null QString, so a later isNull() test does not
    // see the value as absent.
    return QStringLiteral("(null)");
}

QString textOf(const QJsonObject &object, const QString &key)
{
    return object.contains(key) ? textForm(object.value(key)) : QStringLiteral("(null)");
}

QString integerText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        const double number = std::trunc(value.toDouble());
        if (!std::isfinite(number))
            return QStringLiteral("0");
        const double bound = double(std::numeric_limits<qint64>::max());
        return QString::number(qint64(std::clamp(number, -bound, bound)));
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        qsizetype i = 0;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        bool negative = false;
        // The index moves past either sign, but only one: " -12abc" gives "-12", while "+-5" stops
        // at the second sign and gives "0".
        if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
            negative = text.at(i++) == QLatin1Char('-');
        qint64 result = 0;
        bool any = false;
        // Compares with '0' to '9' rather than using isDigit(), which also accepts digits of other
        // scripts that the subtraction below would turn into wrong values.
        for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
            any = true;
            if (result < std::numeric_limits<qint64>::max() / 10 - 10)
                result = result * 10 + (text.at(i).unicode() - '0');
        }
        return any ? QString::number(negative ? -result : result) : QStringLiteral("0");
    }
    default:
        return QStringLiteral("0");
    }
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace ReaderObjectText
