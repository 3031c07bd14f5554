#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Dates and date texts turned into the texts shown to the user. Output types:
// 0 medium date and short time, 1 medium date, 2 short time, 3 "Today" /
// "Yesterday" / medium date; any other type gives an empty text. "Nothing"
// (no date) is std::nullopt, distinct from an empty text.
class DateAndTimeSettings
{
public:
    static std::optional<QString>
    userVisibleDateTimeStringForInputDateTimeString(const std::optional<QString> &dateText,
                                                    const QString &inputDateTimeFormat, int dateTimeOutputType);
    static std::optional<QString> userVisibleDateTimeStringForInputDate(const QDateTime &date, int dateTimeOutputType);
    static std::optional<QString> userVisibleDateTimeStringWithCurrentDateComparisonForInputDate(const QDateTime &date);
    // A date text machines wrote, read in the POSIX locale with the Gregorian
    // calendar in GMT; nothing for a missing text, "(null)" or a text that does
    // not match the pattern.
    static std::optional<QDateTime> getDateObjectFromDateString(const std::optional<QString> &dateText,
                                                                const QString &formatString);

    // Text of a message key in the default string table of the platform's
    // preferred language (not the language chosen in the application); the
    // key itself when missing.
    static QString preferredLanguageText(const QString &key);
};
