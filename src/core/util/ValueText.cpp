/*
 * Turns a QVariant into text or into a flag. textForm starts printed at depth 0; printed calls
 * itself for the elements of lists and dictionaries and hands numbers to numberText and nested
 * texts to elementText. isValidText judges that same text, so it follows the printing rules, while
 * truth reads the value directly.
 */
#include "core/util/ValueText.h"

#include "core/util/Validity.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantList>
#include <QVariantMap>

namespace {

// Bool counts as a number here, which is why true prints as "1" and not as a word.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A null QString still makes a valid variant, so it is not missing and prints as an empty text.
bool isMissing(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

QString numberText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // The fewest digits that read back as the same double: 2.0 gives "2" and 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Values above 9223372036854775807 do not fit the signed reading of the default case.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    default:
        return QString::number(value.toLongLong());
    }
}

// Texts inside a printed list or dictionary are quoted unless they are one
// plain word, as the property-list printer does.
QString elementText(const QString &text)
{
    // An empty text starts as not plain, so it is printed as a pair of quotes and stays visible.
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wordChar = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                              u == u'_' || u == u'$' || u == u'.' || u == u'/' || u == u':' || u == u'-';
        if (!wordChar) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    QString quoted = QStringLiteral("\"");
    // The text a"b becomes "a\"b"; a line feed becomes a backslash and an n, so the element stays
    // on one line.
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('\n')) {
            quoted += QStringLiteral("\\n");
            continue;
        }
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// nested is false only for the outermost value, whose text must come back unquoted and unchanged.
QString printed(const QVariant &value, int depth, bool nested)
{
    // At depth 0 the elements get 4 spaces and the closing bracket none; at depth 1 they get 8 and
    // 4.
    const QString indent(4 * (depth + 1), QLatin1Char(' '));
    const QString closingIndent(4 * depth, QLatin1Char(' '));
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        QStringList lines;
        for (const QVariant &element : list)
            lines << indent + printed(element, depth + 1, true);
        return QStringLiteral("(\n") +
               (lines.isEmpty() ? QString() : lines.join(QStringLiteral(",\n")) + QLatin1Char('\n')) + closingIndent +
               QLatin1Char(')');
    }
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash) {
        // A hash is turned into a map first, so its keys print in sorted order too.
        const QVariantMap map = value.toMap();
        QString text = QStringLiteral("{\n");
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += indent + elementText(it.key()) + QStringLiteral(" = ") + printed(it.value(), depth + 1, true) +
                    QStringLiteral(";\n");
        return text + closingIndent + QLatin1Char('}');
    }
    if (isMissing(value))
        return QStringLiteral("(null)");
    if (isNumber(value))
        return numberText(value);
    // The suffix is fixed text, so the time must be converted to UTC first: 12:00 at two hours
    // ahead prints as 10:00:00 +0000.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    return nested ? elementText(value.toString()) : value.toString();
}

} // namespace

namespace ValueText {

QString textForm(const QVariant &value)
{
    // A JSON null reads like a missing value, so it is never a valid text.
    return printed(value, 0, false);
}

bool isValidText(const QVariant &value)
{
    // A list or dictionary is valid even when empty, because its brackets are text; the number 0
    // is valid as "0".
    return Validity::isStringValid(textForm(value));
}

bool truth(const QVariant &value)
{
    if (isNumber(value)) {
        // Fractions are compared as doubles, since 0.25 read as an integer would be 0 and count as
        // false.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return value.toDouble() != 0.0;
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    }
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    // i moves past blanks, one sign and zeros: "  -007" stops at 7 and is true, "0.5" stops at the
    // point and is false, "000" runs out and is false.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const char16_t c = text.at(i).unicode();
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace ValueText
