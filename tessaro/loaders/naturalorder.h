#pragma once
// The natural order of catalogue file names: runs of digits compare by value ("2" before "10").

#include <QCollator>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace NaturalOrder {

// A numeric collator for `locale`. Qt's collator ignores the numeric mode for the C locale (the
// locale of a bare environment), so that one collates as English instead.
inline QCollator collator(const QLocale &locale)
{
    QCollator c(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                  : locale);
    c.setNumericMode(true);
    return c;
}

inline void sort(QStringList &names, const QLocale &locale)
{
    const QCollator c = collator(locale);
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return c.compare(a, b) < 0; });
}

} // namespace NaturalOrder
