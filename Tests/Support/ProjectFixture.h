#pragma once

#include "Document/KronosProject.h"
#include "Tests/Support/PCGFixture.h"

#include <filesystem>
#include <string_view>

namespace tessaro::test::ProjectFixture {

// A 542-byte set-list slot record with the zero-padded name and the control bytes, the rest zero.
Bytes slotRecord(std::string_view latin1Name, const FixtureSlotControl& control = {});

// A slot taken from set list `setlist`, slot `slot` of `source`, playing `control`'s object.
DraftSlot sourceSlot(const UUID& source, std::string_view name, int setlist, int slot,
                     const FixtureSlotControl& control = {});

// A slot of `source` that plays `address` directly, made with `expectedRecord` as its object's record:
// set list and slot −1, the record's first 24 bytes as name, full volume, the rest zero.
DraftSlot directSlot(const UUID& source, const PCGObjectAddress& address, Bytes expectedRecord);

// A valid project in which every optional record is present and every list holds something:
//   sources         [0] the archived whole-set base, [1] an archived source, [2] an own variant of
//                   combi 0/0 of source 1
//   draftSetlists   one set list "Live" with settings, holding slots[0] "Piano" from source 1 (set list
//                   0, slot 0, program 0/3) and slots[1] a direct program 0/3 of source 1 at position 5
//   resources       [0] the "draft-slot" resource of slots[0], [1] its program 0/3; one dependency
//                   [0] → [1] and one "draft-slot-samples" root on [0]
//   library         one entry (program 0/4 of source 1 at program 17/0), one relocation 18/0 → 18/1, one
//                   redirect of program 0/5 to 0/6 of source 1, removed combi 8/0 and program 22/0
//   edits           a sound edit of program 0/3 of source 1 with an effect from source 1, a combi edit of
//                   timbre 0 of combi 0/0 of source 1
//   review          omits slots[0] and the library entry's slot, one tone choice; a confirmed profile
KronosProject complete();

// Stores `project` as "project.json" in `folder` through the repository and returns the document's path.
std::filesystem::path writeDocument(const KronosProject& project, const std::filesystem::path& folder);

} // namespace tessaro::test::ProjectFixture
