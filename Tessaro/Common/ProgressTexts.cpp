#include "Tessaro/Common/ProgressTexts.h"

namespace tessaro::app {

QString slotProgress(std::size_t done, std::size_t total) {
    return total == 1 ? QStringLiteral("%1 von %2 Slot").arg(done).arg(total)
                      : QStringLiteral("%1 von %2 Slots").arg(done).arg(total);
}

QString fileProgress(std::size_t done, std::size_t total) {
    return total == 1 ? QStringLiteral("%1 von %2 Datei").arg(done).arg(total)
                      : QStringLiteral("%1 von %2 Dateien").arg(done).arg(total);
}

} // namespace tessaro::app
