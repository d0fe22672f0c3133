#pragma once

#include "Document/ProjectRecords.h"

#include <QString>

namespace tessaro::app {

// The kind word a target tile shows for what its slot plays, read from the slot record's type bits:
// "COMBI", "PROG", "SONG" or "?" (type 3, or a record that is not 542 bytes).
QString slotKind(const DraftSlot& slot);

} // namespace tessaro::app
