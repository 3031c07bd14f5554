#pragma once

#include <QString>

// The reader and the setter of a text field m_<name> of a plain value class.
// Defined here once for the value classes of the product database; never
// undefined, so that they can be included in any order.
#define DODIZI_TEXT_FIELD(name, setter)                                                                                \
    const QString &name() const                                                                                        \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(const QString &value)                                                                                  \
    {                                                                                                                  \
        m_##name = value;                                                                                              \
    }
