/*
 * Chooses the sign-in form and trims, cuts and tests typed text, each function working from its
 * arguments alone. The blank and line-break trimming share one loop and differ in the test passed
 * to it.
 */
#include "ui/signin/SignInRules.h"

#include "core/util/ValueText.h"

namespace SignInRules {

Form chooseForm(const FormChoice &choice)
{
    if (!ValueText::isValidText(choice.embeddedAppId))
        return Form::Company;
    const bool offered = choice.singleSignOnSwitch.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    // An update bars this form only for a known user: appUpdating and knownUser together give
    // Password, while appUpdating alone still gives SingleSignOn.
    if (offered && !choice.singleSignOnRefused && (!choice.appUpdating || !choice.knownUser))
        return Form::SingleSignOn;
    return Form::Password;
}

QString cutToUnits(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    // With limit 3 and "ab" followed by a surrogate pair, the third unit is a high surrogate, so
    // two units are kept.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

namespace {

QString trimmedOf(const QString &text, const auto &isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) ||
           c == QChar(0x0085) || c == QChar(0x000B) || c == QChar(0x000C);
}

} // namespace

QString trimmedOfBlanks(const QString &text)
{
    return trimmedOf(text, isBlank);
}

QString trimmedBlanksThenLineBreaks(const QString &text)
{
    // Each set is trimmed once, in this order, so blanks behind a line break stay: " \n x" becomes
    // " x".
    return trimmedOf(trimmedOfBlanks(text), isLineBreak);
}

bool passwordFormButtonUsable(const QString &editedText, const QString &otherText)
{
    return !trimmed(editedText).isEmpty() && !trimmed(otherText).isEmpty();
}

} // namespace SignInRules
