/*
 * Wraps one ICU date format per object behind Qt types. The factories machine, user and styles fix
 * the locale and the zone when they build the object, so a later change of either shows only in
 * new objects. format and parse hold the object's mutex while they use the ICU format; when that
 * could not be made, they answer with an empty text or nothing. Times cross over as milliseconds
 * since 1970, so the zone matters only for reading and writing the text.
 */
#include "core/util/DateFormatter.h"

#include "core/util/UtilLog.h"

#include <QLocale>
#include <QTimeZone>

#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

// Both sides hold UTF-16, so the code units are copied as they are, without conversion.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is passed because ICU's buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The caller owns the result; both users hand it to adoptTimeZone, which takes it over.
icu::TimeZone *makeTimeZone(const QString &id)
{
    // ICU does not return null for an id it does not know but a zone named "Etc/Unknown", which
    // would silently count as GMT; hence the comparison of the id.
    icu::TimeZone *zone = icu::TimeZone::createTimeZone(toIcu(id));
    icu::UnicodeString gotId;
    zone->getID(gotId);
    if (gotId == icu::UnicodeString(u"Etc/Unknown")) {
        // An id ICU does not know: fall back to its own idea of the local zone.
        delete zone;
        zone = icu::TimeZone::createDefault();
    }
    return zone;
}

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    case DateFormatter::Style::None:
        break;
    }
    return icu::DateFormat::kNone;
}

const QString kPosixLocale = QStringLiteral("en_US_POSIX@calendar=gregorian");

} // namespace

struct DateFormatter::Impl
{
    mutable std::mutex mutex;
    std::unique_ptr<icu::DateFormat> format; // null: formats as an empty text
};

DateFormatter::DateFormatter(std::unique_ptr<Impl> impl, QString pattern, QString localeId, QString timeZoneId)
    : m_impl(std::move(impl)), m_pattern(std::move(pattern)), m_localeId(std::move(localeId)),
      m_timeZoneId(std::move(timeZoneId))
{
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
DateFormatter::~DateFormatter() = default;

QString DateFormatter::userLocaleId()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    // The name has the form "de_DE", which ICU reads as a locale id.
    return locale.name();
}

QString DateFormatter::userTimeZoneId()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

namespace {

std::unique_ptr<icu::DateFormat> makePatternFormat(const QString &pattern, const QString &localeId,
                                                   const QString &zoneId)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeId.toLatin1().constData());
    auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
    // A bad pattern is logged and gives null; the factories still return an object, so callers
    // need not test the pointer.
    if (U_FAILURE(status)) {
        qCWarning(lcUtil).noquote() << "date pattern" << pattern << "not usable:" << u_errorName(status);
        return nullptr;
    }
    // Strict: "2024-02-30" is no date, rather than 1 March.
    format->setLenient(false);
    format->adoptTimeZone(makeTimeZone(zoneId));
    return format;
}

} // namespace

std::shared_ptr<DateFormatter> DateFormatter::machine(const QString &pattern, const QString &timeZoneId)
{
    const QString zone = timeZoneId.isEmpty() ? userTimeZoneId() : timeZoneId;
    auto impl = std::make_unique<Impl>();
    impl->format = makePatternFormat(pattern, kPosixLocale, zone);
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<DateFormatter>(new DateFormatter(std::move(impl), pattern, kPosixLocale, zone));
}

std::shared_ptr<DateFormatter> DateFormatter::user(const QString &pattern)
{
    const QString locale = userLocaleId();
    const QString zone = userTimeZoneId();
    auto impl = std::make_unique<Impl>();
    impl->format = makePatternFormat(pattern, locale, zone);
    return std::shared_ptr<DateFormatter>(new DateFormatter(std::move(impl), pattern, locale, zone));
}

std::shared_ptr<DateFormatter> DateFormatter::styles(Style dateStyle, Style timeStyle)
{
    const QString localeId = userLocaleId();
    const QString zone = userTimeZoneId();
    auto impl = std::make_unique<Impl>();
    // With both styles None the format stays null, which format() turns into an empty text.
    if (dateStyle != Style::None || timeStyle != Style::None) {
        const icu::Locale locale(localeId.toLatin1().constData());
        impl->format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
        if (impl->format)
            impl->format->adoptTimeZone(makeTimeZone(zone));
    }
    QString pattern;
    // ICU returns the base type, and only SimpleDateFormat can tell its pattern. For a null or
    // other format the cast gives null and the pattern stays empty.
    if (auto *simple = dynamic_cast<icu::SimpleDateFormat *>(impl->format.get())) {
        icu::UnicodeString p;
        pattern = fromIcu(simple->toPattern(p));
    }
    return std::shared_ptr<DateFormatter>(new DateFormatter(std::move(impl), pattern, localeId, zone));
}

QString DateFormatter::format(const QDateTime &date) const
{
    if (!date.isValid())
        return {};
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->format)
        return {};
    icu::UnicodeString out;
    m_impl->format->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

std::optional<QDateTime> DateFormatter::parse(const QString &text) const
{
    if (text.isEmpty())
        return std::nullopt;
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->format)
        return std::nullopt;
    const icu::UnicodeString input = toIcu(text);
    icu::ParsePosition position(0);
    const UDate date = m_impl->format->parse(input, position);
    // ICU stops without an error where the pattern ends, so the end position must be checked too:
    // "2024-05-01x" read with "yyyy-MM-dd" stops at 10 of 11 and gives nothing. The returned date
    // alone would not do, as a failure yields 0, which is also 1 January 1970.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    // The result is in UTC whatever the formatter's zone: midnight of 1 May read in a zone two
    // hours ahead comes back as 22:00 on 30 April.
    return QDateTime::fromMSecsSinceEpoch(qint64(date), Qt::UTC);
}
