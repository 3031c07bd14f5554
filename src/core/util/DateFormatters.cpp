/*
 * Keeps nine shared date formatters in slots and builds a slot's formatter from a pattern table
 * when it is first asked for. The public getters and setters name a slot and pass on to get() and
 * set(), which share one mutex. Because building happens under that mutex, callers racing for an
 * empty slot receive the same object.
 */
#include "core/util/DateFormatters.h"

namespace {

// One row of the pattern table; machine picks the factory that get() calls for the slot.
struct SlotInfo
{
    const char *pattern;
    bool machine;
};

// In the order of the slots.
const SlotInfo kSlots[] = {
    {"yyyy-MM-dd'T'HH:mm:ssZZZZ", true},
    {"yyyy-MM-dd", true},
    {"dd-MMM-yyyy", false},
    {"dd/MM/yyyy", false},
    {"MMM dd, yyyy", false},
    {"yyMMdd_HHmmss", true},
    {"HH:mm:ss dd/MM/yyyy", false},
    {"dd/MM/yyyy h:mm a", false},
    {"EEEE, MMM dd", false},
};

} // namespace

DateFormatters::Formatter DateFormatters::get(Slot slot)
{
    // Formatters are reached from several queues; the lock only guards making one.
    std::lock_guard lock(m_mutex);
    Formatter &f = m_formatters[slot];
    if (!f) {
        // The slot number is the row index, so a new Slot needs its row at the same position:
        // FileStamp is 5, and row 5 holds "yyMMdd_HHmmss" with machine set. The array is sized by
        // its rows, so the compiler does not notice a missing one.
        const QString pattern = QString::fromLatin1(kSlots[slot].pattern);
        f = kSlots[slot].machine ? DateFormatter::machine(pattern) : DateFormatter::user(pattern);
    }
    // The pointer is copied under the lock, so a caller keeps its formatter alive even when set()
    // replaces the slot.
    return f;
}

void DateFormatters::set(Slot slot, Formatter f)
{
    std::lock_guard lock(m_mutex);
    // Storing a null pointer empties the slot, and the next get() builds the table's formatter
    // again.
    m_formatters[slot] = std::move(f);
}

DateFormatters::Formatter DateFormatters::format_yyyy_MM_dd_HH_mm_ss_ZZZZ()
{
    return get(IsoStamp);
}
DateFormatters::Formatter DateFormatters::format_yyyy_MM_dd()
{
    return get(PlainDate);
}
DateFormatters::Formatter DateFormatters::format_dd_MM_yyyy_WITH_HYPEN()
{
    return get(DayMonthNameYear);
}
DateFormatters::Formatter DateFormatters::format_dd_MM_yyyy()
{
    return get(DayMonthYear);
}
DateFormatters::Formatter DateFormatters::format_MMM_dd_yyyy()
{
    return get(MonthNameDayYear);
}
DateFormatters::Formatter DateFormatters::format_yyMMdd_HHmmss()
{
    return get(FileStamp);
}
DateFormatters::Formatter DateFormatters::format_HHmmss_ddMMyyyy()
{
    return get(TimeDayMonthYear);
}
DateFormatters::Formatter DateFormatters::format_ddMMyyyy_Hmm_12_HOUR_CLOCK()
{
    return get(DayMonthYear12Hour);
}
DateFormatters::Formatter DateFormatters::format_EEEE_MMM_dd()
{
    return get(WeekdayMonthDay);
}

void DateFormatters::setFormat_yyyy_MM_dd_HH_mm_ss_ZZZZ(Formatter f)
{
    set(IsoStamp, std::move(f));
}
void DateFormatters::setFormat_yyyy_MM_dd(Formatter f)
{
    set(PlainDate, std::move(f));
}
void DateFormatters::setFormat_dd_MM_yyyy_WITH_HYPEN(Formatter f)
{
    set(DayMonthNameYear, std::move(f));
}
void DateFormatters::setFormat_dd_MM_yyyy(Formatter f)
{
    set(DayMonthYear, std::move(f));
}
void DateFormatters::setFormat_MMM_dd_yyyy(Formatter f)
{
    set(MonthNameDayYear, std::move(f));
}
void DateFormatters::setFormat_yyMMdd_HHmmss(Formatter f)
{
    set(FileStamp, std::move(f));
}
void DateFormatters::setFormat_HHmmss_ddMMyyyy(Formatter f)
{
    set(TimeDayMonthYear, std::move(f));
}
void DateFormatters::setFormat_ddMMyyyy_Hmm_12_HOUR_CLOCK(Formatter f)
{
    set(DayMonthYear12Hour, std::move(f));
}
void DateFormatters::setFormat_EEEE_MMM_dd(Formatter f)
{
    set(WeekdayMonthDay, std::move(f));
}
