/*
 * Measures texts with QFontMetricsF, giving the free side of the layout box a very large finite
 * length, and tests texts for a link prefix or the shape of an e-mail address.
 */
#include "core/util/UtilityHelpers.h"

#include <QFontMetricsF>
#include <QRegularExpression>

namespace {

// Qt lays text out in fixed point, so "unlimited" is large but finite.
constexpr double kUnlimited = 1 << 22;

} // namespace

namespace Utility {

double heightOfText(const QString &text, const QFont &font, const QSizeF &constraintSize)
{
    double measured = 0;
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(font);
        // The box leaves out the constraint height, so the full wrapped height is measured first
        // and compared afterwards.
        const QRectF box(0, 0, constraintSize.width(), kUnlimited);
        measured = metrics.boundingRect(box, Qt::TextWordWrap, text).height();
    }
    // The comparison comes before the 2 is added: with a constraint of 100, a measured 99 gives
    // 101 and a measured 101 gives 100.
    if (measured > constraintSize.height())
        return constraintSize.height();
    return measured + 2;
}

QSizeF returnLabelSizeForText(const QString &text, const QFont &font, int sizeConstraintFor, double constraintValue)
{
    if (text.isNull())
        return {0, 0};
    const QFontMetricsF metrics(font);
    if (sizeConstraintFor == 1)
        return metrics.boundingRect(QRectF(0, 0, kUnlimited, constraintValue), 0, text).size();
    if (sizeConstraintFor == 2)
        return metrics.boundingRect(QRectF(0, 0, constraintValue, kUnlimited), Qt::TextWordWrap, text).size();
    // Nothing can be laid out in a zero-size proposal.
    return {0, 0};
}

bool isHostedPath(const QString &path)
{
    // Only the prefix counts, so a relative name such as "http.txt" passes too.
    const QString lower = path.toLower();
    return lower.startsWith(QLatin1String("http")) || lower.startsWith(QLatin1String("ftp"));
}

bool isUserNameAsValidEmailAddresss(const QString &userName)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^.+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2}[A-Za-z]*$")));
    if (userName.isNull())
        return false;
    return pattern.match(userName).hasMatch();
}

} // namespace Utility
