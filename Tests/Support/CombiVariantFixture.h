#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>

namespace tessaro::test {

// A working project whose set list "Live" was taken over from the source "Bank.PCG" (linkedCopyFixture,
// every program and combi record with readable common settings), archived into the project:
//   positions 0–2  the slot "Pad" (combi 7:0) three times, 3 "Lead" (program 17:5), 4 "Keys" (combi 7:1);
//   set list "Ziel" empty.
// Staged resources: "Pad" at position 0 has an active sample link on a staged file of the bank source
// (with a pinned target address) and on one of the project's other source; "Pad" at 1 has a link without
// root. Edits of the bank source: timbre 0 of combi 7:0 and of 7:1; sound edits of program 17:5 and of
// combis 7:0 and 7:1.
struct CombiVariantScene {
    TemporaryDirectory folder;
    PCGFixture bank;
    std::filesystem::path pcg;
    std::filesystem::path document;
    KronosProject project; // as loading gives it back
    UUID bankSource;
    UUID otherSource;
    UUID stagedFile; // the bank source's staged file of "Pad" at 0
    UUID otherFile;  // the other source's

    CombiVariantScene();

    const DraftSetlist& live() const { return project.draftSetlists[0]; }
    const DraftSetlist& target() const { return project.draftSetlists[1]; }
    // The archive folders below the project's "Sources" (temporary ones, beginning with a dot, aside).
    std::size_t archiveFolders() const;
    // Replaces the stored project with `changed` (no check) and loads it back into `project`.
    void store(const KronosProject& changed);
};

} // namespace tessaro::test
