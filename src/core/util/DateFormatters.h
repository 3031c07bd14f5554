#pragma once

#include "core/util/DateFormatter.h"

#include <memory>
#include <mutex>

// Nine reusable date formatters, one per pattern, each made on first read and
// replaceable. The three patterns machines exchange (the ISO time stamp, the
// plain date and the file-name stamp) are made in the POSIX locale with the
// Gregorian calendar; the others, shown to the user, in the user's locale.
// All use the user's time zone.
class DateFormatters
{
public:
    using Formatter = std::shared_ptr<DateFormatter>;

    Formatter format_yyyy_MM_dd_HH_mm_ss_ZZZZ();   // "yyyy-MM-dd'T'HH:mm:ssZZZZ"
    Formatter format_yyyy_MM_dd();                 // "yyyy-MM-dd"
    Formatter format_dd_MM_yyyy_WITH_HYPEN();      // "dd-MMM-yyyy"
    Formatter format_dd_MM_yyyy();                 // "dd/MM/yyyy"
    Formatter format_MMM_dd_yyyy();                // "MMM dd, yyyy"
    Formatter format_yyMMdd_HHmmss();              // "yyMMdd_HHmmss"
    Formatter format_HHmmss_ddMMyyyy();            // "HH:mm:ss dd/MM/yyyy"
    Formatter format_ddMMyyyy_Hmm_12_HOUR_CLOCK(); // "dd/MM/yyyy h:mm a"
    Formatter format_EEEE_MMM_dd();                // "EEEE, MMM dd"

    void setFormat_yyyy_MM_dd_HH_mm_ss_ZZZZ(Formatter f);
    void setFormat_yyyy_MM_dd(Formatter f);
    void setFormat_dd_MM_yyyy_WITH_HYPEN(Formatter f);
    void setFormat_dd_MM_yyyy(Formatter f);
    void setFormat_MMM_dd_yyyy(Formatter f);
    void setFormat_yyMMdd_HHmmss(Formatter f);
    void setFormat_HHmmss_ddMMyyyy(Formatter f);
    void setFormat_ddMMyyyy_Hmm_12_HOUR_CLOCK(Formatter f);
    void setFormat_EEEE_MMM_dd(Formatter f);

private:
    enum Slot {
        IsoStamp,
        PlainDate,
        DayMonthNameYear,
        DayMonthYear,
        MonthNameDayYear,
        FileStamp,
        TimeDayMonthYear,
        DayMonthYear12Hour,
        WeekdayMonthDay,
        SlotCount
    };
    Formatter get(Slot slot);
    void set(Slot slot, Formatter f);

    std::mutex m_mutex;
    Formatter m_formatters[SlotCount];
};
