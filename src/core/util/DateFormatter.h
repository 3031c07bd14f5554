#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// One date formatter on ICU: formats and parses a Unicode date pattern, or the
// locale's date and time styles. Texts that machines read and write are made
// with machine(): the POSIX locale and the Gregorian calendar, so that neither
// the user's locale nor calendar changes their digits, names or year. The
// user's locale is for texts shown to the user (user(), styles()). One object
// may be used from several queues: calls are serialised inside.
class DateFormatter
{
public:
    enum class Style { None, Short, Medium, Long, Full };

    // Pattern in the POSIX locale with the Gregorian calendar; the time zone is
    // the user's when timeZoneId is empty.
    static std::shared_ptr<DateFormatter> machine(const QString &pattern, const QString &timeZoneId = {});
    // Pattern in the user's current locale, calendar and time zone.
    static std::shared_ptr<DateFormatter> user(const QString &pattern);
    // The user's locale's date and time styles (None leaves that part out; both
    // None formats every date as an empty text).
    static std::shared_ptr<DateFormatter> styles(Style dateStyle, Style timeStyle);

    ~DateFormatter();
    DateFormatter(const DateFormatter &) = delete;
    DateFormatter &operator=(const DateFormatter &) = delete;

    QString pattern() const { return m_pattern; }
    QString localeId() const { return m_localeId; }
    QString timeZoneId() const { return m_timeZoneId; }

    // Empty for an invalid date.
    QString format(const QDateTime &date) const;
    // Nothing unless the whole text matches the pattern.
    std::optional<QDateTime> parse(const QString &text) const;

    // The ICU locale id of the user's current locale ("en_US_POSIX" for C/POSIX).
    static QString userLocaleId();
    // The IANA id of the user's current time zone (follows TZ).
    static QString userTimeZoneId();

private:
    struct Impl;
    DateFormatter(std::unique_ptr<Impl> impl, QString pattern, QString localeId, QString timeZoneId);
    std::unique_ptr<Impl> m_impl;
    QString m_pattern, m_localeId, m_timeZoneId;
};
