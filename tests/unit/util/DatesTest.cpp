/*
 * Checks how date texts are parsed, shown to the user and compared, mostly against fixed instants
 * built in UTC. A fixture pins the time zone and the default locale before each test, and single
 * tests then move one of them to see what follows the user's settings and what does not. Parsing
 * and display go through DateAndTimeSettings, day and second comparisons through DateExtended, and
 * the fixed patterns through the formatters held by the shared session state. The Today and
 * Yesterday test builds its input from the real clock.
 */
#include "core/app/ApplicationRoot.h"
#include "core/app/DodiziManager.h"
#include "core/util/DateAndTimeSettings.h"
#include "core/util/DateExtended.h"
#include "core/util/DateFormatters.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <ctime>

namespace {

// Dates are shown in the user's locale and time zone: both are pinned here.
class Dates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old zone is read first, since setZone overwrites TZ for the whole process.
        m_oldTz = qgetenv("TZ");
        setZone("UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        qputenv("TZ", m_oldTz);
        tzset();
        // Leaves the C locale behind, so that the US or Thai default of one test does not leak
        // into whatever runs next.
        QLocale::setDefault(QLocale::c());
    }
    // Also called in the middle of a test, so that one text can be shown under several zones. The
    // C library takes up a changed TZ on tzset.
    static void setZone(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    static QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::UTC);
    }
    QByteArray m_oldTz;
};

// One row of the parsing table. The expected date is compared as an instant, in milliseconds since
// the epoch, so the zone that the result carries plays no part.
struct ParseCase
{
    const char *text; // nullptr: no text
    const char *pattern;
    QDateTime expected; // invalid: nothing
};

TEST_F(Dates, ParsingMachineTexts)
{
    // The offset is taken off to reach UTC: 10:20:30 at +01:00 becomes 09:20:30, with or without
    // GMT and the colon, while a bare GMT means no shift. The refused rows show that the whole
    // text must fit the pattern and that the day must exist, which 30 February does not.
    const ParseCase cases[] = {
        {"2024-03-05", "yyyy-MM-dd", utc(2024, 3, 5)},
        {"2024-03-05T10:20:30GMT+01:00", "yyyy-MM-dd'T'HH:mm:ssZZZZ", utc(2024, 3, 5, 9, 20, 30)},
        {"2024-03-05T10:20:30+0100", "yyyy-MM-dd'T'HH:mm:ssZZZZ", utc(2024, 3, 5, 9, 20, 30)},
        {"2024-03-05T10:20:30GMT", "yyyy-MM-dd'T'HH:mm:ssZZZZ", utc(2024, 3, 5, 10, 20, 30)},
        {"05-Mar-2024", "dd-MMM-yyyy", utc(2024, 3, 5)},
        {"240305_140709", "yyMMdd_HHmmss", utc(2024, 3, 5, 14, 7, 9)},
        {"(null)", "yyyy-MM-dd", {}},
        {nullptr, "yyyy-MM-dd", {}},
        {"", "yyyy-MM-dd", {}},
        {"05/03/2024", "yyyy-MM-dd", {}},
        {"2024-03-05 trailing", "yyyy-MM-dd", {}},
        {"2024-02-30", "yyyy-MM-dd", {}},
    };
    for (const ParseCase &c : cases) {
        // Keeps the null row apart from the empty one: nullptr becomes an absent optional, "" a
        // present but empty text. Both must give no date.
        const auto text = c.text ? std::optional<QString>(QString::fromUtf8(c.text)) : std::nullopt;
        const auto date = DateAndTimeSettings::getDateObjectFromDateString(text, QString::fromLatin1(c.pattern));
        if (c.expected.isValid()) {
            ASSERT_TRUE(date.has_value()) << c.text;
            EXPECT_EQ(date->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << c.text;
        } else {
            EXPECT_FALSE(date.has_value()) << (c.text ? c.text : "(no text)");
        }
    }
}

TEST_F(Dates, ParsingIgnoresTheUsersLocaleAndCalendar)
{
    // ICU uses the Buddhist calendar for Thailand, where 2024 is the year 2567. If parsing
    // followed the user's calendar, 2024 would be read as a year 543 earlier and the comparison
    // would fail.
    QLocale::setDefault(QLocale(QLocale::Thai, QLocale::Thailand));
    const auto date =
        DateAndTimeSettings::getDateObjectFromDateString(QStringLiteral("2024-03-05"), QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(*date, utc(2024, 3, 5));
}

TEST_F(Dates, DisplayByOutputType)
{
    const QString text = QStringLiteral("2024-03-05T14:07:09GMT");
    const QString pattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZ");
    // The types used here: 0 gives date and time, 1 the date, 2 the time, 3 the date with a word
    // for today and yesterday, and 5 an empty text.
    auto show = [&](int type) {
        return DateAndTimeSettings::userVisibleDateTimeStringForInputDateTimeString(text, pattern, type);
    };
    // ICU writes a narrow no-break space before the day period.
    EXPECT_EQ(show(0), QStringLiteral("Mar 5, 2024, 2:07\u202FPM"));
    EXPECT_EQ(show(1), QStringLiteral("Mar 5, 2024"));
    EXPECT_EQ(show(2), QStringLiteral("2:07\u202FPM"));
    // Type 3 falls back to the plain date, because this day is neither today nor yesterday.
    EXPECT_EQ(show(3), QStringLiteral("Mar 5, 2024"));
    EXPECT_EQ(show(5), QString()); // a text, empty
    EXPECT_TRUE(show(5).has_value());

    // An unreadable text or an invalid date gives no value under each of these types, even type 5.
    // A caller can so tell a missing date from one that is shown as an empty text.
    for (int type : {0, 1, 2, 3, 5}) {
        EXPECT_FALSE(DateAndTimeSettings::userVisibleDateTimeStringForInputDateTimeString(QStringLiteral("(null)"),
                                                                                          pattern, type)
                         .has_value());
        EXPECT_FALSE(DateAndTimeSettings::userVisibleDateTimeStringForInputDate(QDateTime(), type).has_value());
    }
}

TEST_F(Dates, MidnightGmtShowsThePreviousDayWestOfGmt)
{
    const auto show = [] {
        return DateAndTimeSettings::userVisibleDateTimeStringForInputDateTimeString(QStringLiteral("2024-03-05"),
                                                                                    QStringLiteral("yyyy-MM-dd"), 1);
    };
    // The text names no time or zone and is read as 00:00 UTC. In March Berlin is one hour ahead,
    // 01:00 on the 5th, but New York is five hours behind, 19:00 on the 4th.
    EXPECT_EQ(show(), QStringLiteral("Mar 5, 2024"));
    setZone("Europe/Berlin");
    EXPECT_EQ(show(), QStringLiteral("Mar 5, 2024"));
    setZone("America/New_York");
    EXPECT_EQ(show(), QStringLiteral("Mar 4, 2024"));
}

TEST_F(Dates, TodayAndYesterday)
{
    // The fixture pins the zone to UTC, so the UTC date taken here is also the user's local date.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One second after midnight and one second before the next: Today goes by the calendar day,
    // not by the hours passed.
    const QDateTime startOfToday(now.date(), QTime(0, 0, 1), Qt::UTC);
    const QDateTime endOfToday(now.date(), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(DateAndTimeSettings::userVisibleDateTimeStringForInputDate(startOfToday, 3), QStringLiteral("Today"));
    EXPECT_EQ(DateAndTimeSettings::userVisibleDateTimeStringForInputDate(endOfToday, 3), QStringLiteral("Today"));
    EXPECT_EQ(DateAndTimeSettings::userVisibleDateTimeStringForInputDate(now.addDays(-1), 3),
              QStringLiteral("Yesterday"));
    // Tomorrow has no word of its own, so type 3 must give the same text as type 1.
    EXPECT_EQ(DateAndTimeSettings::userVisibleDateTimeStringForInputDate(now.addDays(1), 3),
              DateAndTimeSettings::userVisibleDateTimeStringForInputDate(now.addDays(1), 1));
    EXPECT_TRUE(DateExtended::isTomorrow(now.addDays(1)));
    EXPECT_FALSE(DateExtended::isToday(QDateTime()));
}

TEST_F(Dates, DayAndSecondComparisons)
{
    // The first instant is 800 ms later, but both lie in the same second, so neither counts as
    // more recent.
    const QDateTime a = utc(2024, 3, 5, 10, 0, 0, 900);
    const QDateTime b = utc(2024, 3, 5, 10, 0, 0, 100);
    EXPECT_FALSE(DateExtended::isMoreRecentTimeThan(a, b));
    EXPECT_TRUE(DateExtended::isMoreRecentTimeThan(utc(2024, 3, 5, 10, 0, 1), b));
    // Days are compared by calendar date: 23 hours and 58 minutes within 5 March make no
    // difference, while two minutes across midnight do.
    EXPECT_FALSE(DateExtended::isMoreRecentDayThan(utc(2024, 3, 5, 23, 59), utc(2024, 3, 5, 0, 1)));
    EXPECT_TRUE(DateExtended::isMoreRecentDayThan(utc(2024, 3, 6, 0, 1), utc(2024, 3, 5, 23, 59)));
    EXPECT_TRUE(DateExtended::isSameDayAs(utc(2024, 3, 5, 0, 0), utc(2024, 3, 5, 23, 59)));
}

TEST_F(Dates, SharedFormattersKeepTheirPatterns)
{
    // Reset first, so that the checks do not depend on what earlier tests left in the shared
    // state.
    ApplicationRoot::resetForTesting();
    const auto formatters = SessionState::shared().dateFormat();
    ASSERT_TRUE(formatters);
    EXPECT_EQ(SessionState::shared().dateFormat(), formatters); // made once, then kept
    const QDateTime date = utc(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(formatters->format_dd_MM_yyyy_WITH_HYPEN()->format(date), QStringLiteral("05-Mar-2024"));
    EXPECT_EQ(formatters->format_MMM_dd_yyyy()->format(date), QStringLiteral("Mar 05, 2024"));
    EXPECT_EQ(formatters->format_EEEE_MMM_dd()->format(date), QStringLiteral("Tuesday, Mar 05"));
    EXPECT_EQ(formatters->format_ddMMyyyy_Hmm_12_HOUR_CLOCK()->format(date), QStringLiteral("05/03/2024 2:07 PM"));
    EXPECT_EQ(formatters->format_HHmmss_ddMMyyyy()->format(date), QStringLiteral("14:07:09 05/03/2024"));
    EXPECT_EQ(formatters->format_yyyy_MM_dd_HH_mm_ss_ZZZZ()->format(date), QStringLiteral("2024-03-05T14:07:09GMT"));

    // Machine texts keep ASCII digits and the Gregorian year in any locale;
    // texts for the user follow the locale's calendar.
    QLocale::setDefault(QLocale(QLocale::Thai, QLocale::Thailand));
    // Built after the locale change, so the shared formatters, first used under the US locale,
    // play no part in these checks.
    DateFormatters thai;
    EXPECT_EQ(thai.format_yyyy_MM_dd()->format(date), QStringLiteral("2024-03-05"));
    EXPECT_EQ(thai.format_yyMMdd_HHmmss()->format(date), QStringLiteral("240305_140709"));
    EXPECT_NE(thai.format_dd_MM_yyyy()->format(date), QStringLiteral("05/03/2024"));

    // The setter swaps the formatter inside the shared object, and the getter must hand back the
    // new one, which prints the year alone.
    formatters->setFormat_yyyy_MM_dd(DateFormatter::machine(QStringLiteral("yyyy")));
    EXPECT_EQ(formatters->format_yyyy_MM_dd()->format(date), QStringLiteral("2024"));
}

} // namespace
