#pragma once

#include <QString>
#include <QVariant>

// How values taken from replies, settings and product records are read as
// text and as flags, the same way everywhere.
namespace ValueText {

// The value as text: a text unchanged; a number in decimal (true and false
// give "1" and "0"); a missing value and a JSON null "(null)"; a list or a
// dictionary in its printed property-list form ("(", one element a line,
// separated by ",", ")"; "{", "key = value;" a line, "}").
QString textForm(const QVariant &value);
// The text form is not empty and is neither "null" nor "(null)" in any
// letter case; so a missing value is never valid.
bool isValidText(const QVariant &value);
// A number is true when not zero; a text when, after leading blanks, an
// optional sign and leading zeros, it begins with Y, y, T, t or 1 to 9.
// Anything else (missing, null, list, dictionary) is false.
bool truth(const QVariant &value);

} // namespace ValueText
