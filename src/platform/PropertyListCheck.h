#pragma once

#include "platform/Result.h"

#include <QByteArray>

// Checks property-list bytes before libplist parses them. libplist trusts its
// input in ways a damaged or hostile file can exploit: a NUL inside a string
// trips an assertion, every reference to a shared object is parsed again as a
// copy (a few hundred bytes can expand to gigabytes), and deep nesting costs
// stack in every recursive walk. These scans refuse such input up front; what
// passes is bounded by the limits in PropertyList.h.
namespace PropertyListCheck {

// Binary form ("bplist00"): the trailer, the offset table, every reachable
// object's extent and references, no NUL in strings, and the tree as libplist
// would expand it (depth, number of values, bytes of text and data).
Status checkBinary(const QByteArray &bytes);

// XML form: no NUL byte or character reference to NUL, element nesting and
// element count within the limits, no unterminated markup.
Status checkXml(const QByteArray &bytes);

} // namespace PropertyListCheck
