#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Slots/PCGSlotCopyWriter.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <vector>

namespace tessaro {

// Everything the write of one target PCG is made from, frozen when the placement report was accepted.
// Nothing in it is updated afterwards: it stays good only while the project file holds `projectBytes`,
// the target and every located source keep their fingerprints and the reused sample banks their
// digests, and the writer proves all of that again. Made by PCGProjectWriter::prepareUsingReport.
struct PCGProjectWritePlan {
    // Applied to every written program and combi record.
    KarmaWaveformPolicy karmaWaveformPolicy = KarmaWaveformPolicy::preserve();
    // Every record the writer writes comes from here.
    ProjectPlacementReport report;
    std::filesystem::path projectURL; // the project document, "project.json"
    SourceVersion target;             // the target as a source; its fingerprint is proved again
    std::filesystem::path targetURL;
    Bytes projectBytes; // the document as read before planning, byte for byte
    // The project as exported (the review applied): sound edits, set-list settings, located sources.
    KronosProject project;
    // One rename per draft set list, in draft order, from the start set list on.
    std::vector<PCGSetlistNameEdit> setlistNames;
    // The places the draft set lists leave free become free places (an unnamed slot record of zeros
    // playing program 0 of bank 6) in the set lists they are written to. Off only for a candidate that is
    // merged into its base slot by slot, where every place outside the merge keeps the base's slot.
    bool freesUnplacedSlots = true;
};

} // namespace tessaro
