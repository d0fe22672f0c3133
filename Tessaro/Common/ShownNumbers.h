#pragma once

#include <QString>

namespace tessaro::app {

// A count or a figure as the interface language writes numbers: grouped by its locale, with its decimal
// mark, in Latin digits (AppLocalization::number and ::decimal). A composed text gets its numbers in this
// form before it is translated, since a translation inserts them as they stand.
QString shownCount(qint64 value);
QString shownDecimal(double value, int fractionDigits);

} // namespace tessaro::app
