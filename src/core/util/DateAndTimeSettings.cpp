/*
 * Turns dates, or date texts, into texts for the user by way of DateFormatter. A text is parsed as
 * GMT first and then takes the same path as a date object, where a number picks the styles. Type 3
 * asks DateExtended about the day and takes its word from a string table. A missing or unreadable
 * date passes through as std::nullopt.
 */
#include "core/util/DateAndTimeSettings.h"

#include "core/util/DateExtended.h"
#include "core/util/DateFormatter.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace {

std::optional<QString> formatWithStyles(const QDateTime &date, DateFormatter::Style dateStyle,
                                        DateFormatter::Style timeStyle)
{
    // Needed because format() answers an invalid date with an empty text, which could not be told
    // from the result of an unknown output type.
    if (!date.isValid())
        return std::nullopt;
    return DateFormatter::styles(dateStyle, timeStyle)->format(date);
}

} // namespace

std::optional<QDateTime> DateAndTimeSettings::getDateObjectFromDateString(const std::optional<QString> &dateText,
                                                                          const QString &formatString)
{
    // A missing text comes in three forms: no value, a null string, or the literal "(null)". An
    // empty text passes here and is turned down by parse().
    if (!dateText || dateText->isNull() || *dateText == QLatin1String("(null)"))
        return std::nullopt;
    return DateFormatter::machine(formatString, QStringLiteral("GMT"))->parse(*dateText);
}

std::optional<QString> DateAndTimeSettings::userVisibleDateTimeStringForInputDateTimeString(
    const std::optional<QString> &dateText, const QString &inputDateTimeFormat, int dateTimeOutputType)
{
    const auto date = getDateObjectFromDateString(dateText, inputDateTimeFormat);
    if (!date)
        return std::nullopt;
    return userVisibleDateTimeStringForInputDate(*date, dateTimeOutputType);
}

std::optional<QString> DateAndTimeSettings::userVisibleDateTimeStringForInputDate(const QDateTime &date,
                                                                                  int dateTimeOutputType)
{
    using Style = DateFormatter::Style;
    switch (dateTimeOutputType) {
    case 0:
        return formatWithStyles(date, Style::Medium, Style::Short);
    case 1:
        return formatWithStyles(date, Style::Medium, Style::None);
    case 2:
        return formatWithStyles(date, Style::None, Style::Short);
    case 3:
        // This function and the comparing one call each other; that one comes back with type 1, so
        // the recursion ends there.
        return userVisibleDateTimeStringWithCurrentDateComparisonForInputDate(date);
    default:
        return formatWithStyles(date, Style::None, Style::None);
    }
}

std::optional<QString>
DateAndTimeSettings::userVisibleDateTimeStringWithCurrentDateComparisonForInputDate(const QDateTime &date)
{
    // An invalid date fails both day tests and reaches the last line, which gives std::nullopt.
    if (DateExtended::isToday(date))
        return preferredLanguageText(QStringLiteral("ID_LABEL_TODAY"));
    if (DateExtended::isYesterday(date))
        return preferredLanguageText(QStringLiteral("ID_LABEL_YESTERDAY"));
    return userVisibleDateTimeStringForInputDate(date, 1);
}

QString DateAndTimeSettings::preferredLanguageText(const QString &key)
{
    QStringList codes;
    // Only the language part is kept, in order of preference: "pt-BR" gives "pt".
    for (const QString &language : QLocale().uiLanguages())
        codes.append(language.section(QLatin1Char('-'), 0, 0).toLower());
    // Last in the list, so English is tried when no preferred language has a table.
    codes.append(QStringLiteral("en"));
    for (const QString &code : codes) {
        // Codes come from the environment: only plain letters may form a path.
        if (code.isEmpty() || !std::all_of(code.begin(), code.end(), [](QChar c) { return c.isLetter(); }))
            continue;
        const QString path =
            Bundle::pathForResource(QStringLiteral("lproj/%1.lproj/startup").arg(code), QStringLiteral("json"));
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first table that opens decides. A key it lacks, or content that is not a JSON
        // object, gives the key itself; later languages are not asked.
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        return table.value(key).toString(key);
    }
    return key;
}
