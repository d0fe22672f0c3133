/*
 * Builds the progress texts from counts formatted by shownCount.
 */
#include "Tessaro/Common/ProgressTexts.h"

#include "Tessaro/Common/ShownNumbers.h"

namespace tessaro::app {

// The total alone picks the noun: 1 of 5 takes "Slots", 0 of 1 takes "Slot", and a total of 0 the
// plural. Both counts go into one arg() call, so neither is searched for place markers.
QString slotProgress(std::size_t done, std::size_t total) {
    const QString shownDone = shownCount(static_cast<qint64>(done));
    const QString shownTotal = shownCount(static_cast<qint64>(total));
    return total == 1 ? QStringLiteral("%1 von %2 Slot").arg(shownDone, shownTotal)
                      : QStringLiteral("%1 von %2 Slots").arg(shownDone, shownTotal);
}

QString fileProgress(std::size_t done, std::size_t total) {
    const QString shownDone = shownCount(static_cast<qint64>(done));
    const QString shownTotal = shownCount(static_cast<qint64>(total));
    return total == 1 ? QStringLiteral("%1 von %2 Datei").arg(shownDone, shownTotal)
                      : QStringLiteral("%1 von %2 Dateien").arg(shownDone, shownTotal);
}

} // namespace tessaro::app
