#pragma once

#include "Document/KronosProject.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test::ProjectFixture {

// A 542-byte set-list slot record with the zero-padded name and the control bytes, the rest zero.
Bytes slotRecord(std::string_view latin1Name, const FixtureSlotControl& control = {});

// A slot taken from set list `setlist`, slot `slot` of `source`, playing `control`'s object.
DraftSlot sourceSlot(const UUID& source, std::string_view name, int setlist, int slot,
                     const FixtureSlotControl& control = {});

// A slot of `source` that plays `address` directly, made with `expectedRecord` as its object's record:
// set list and slot −1, the record's first 24 bytes as name, full volume, the rest zero.
DraftSlot directSlot(const UUID& source, const PCGObjectAddress& address, Bytes expectedRecord);

// The control bytes of a slot that plays `address` (a program or combi), everything else zero.
FixtureSlotControl playing(const PCGObjectAddress& address);

// A source version of the PCG file `pcg` opened where it lies (not archived): its folder and its path as
// the two location hints, an empty fingerprint.
SourceVersion pcgSource(const std::filesystem::path& pcg, const UUID& id = UUID::random());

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
// The same with every id taken from `nextID`, in a fixed order.
KronosProject complete(const std::function<UUID()>& nextID);

// Stores `project` as "project.json" in `folder` through the repository and returns the document's path.
std::filesystem::path writeDocument(const KronosProject& project, const std::filesystem::path& folder);

// A valid project with one archived source (sources[0]) and one empty set list without settings for each
// name, in order.
KronosProject withSetlists(const std::vector<std::string>& names);

// Slot "<prefix><n>" of sources[0], taken from set list 0, slot n, playing program 0/n, for n from
// `first` on; without target positions.
std::vector<DraftSlot> numberedSlots(const KronosProject& project, std::string_view prefix, int count,
                                     int first = 0);

// A staged file of `source` appended to the project's resources: kind "multisample-file", the given
// address and display name, a staged hash. Returns its id.
UUID addStagedFile(KronosProject& project, const UUID& source, std::string_view address,
                   std::string_view name);

// Gives `slot` a sample link: a "draft-slot" resource of its source whose address is its id, one
// dependency on each of `required`, and, when `active`, a "draft-slot-samples" root on the resource.
// Returns the link's resource id.
UUID addSampleLink(KronosProject& project, const DraftSlot& slot, const std::vector<UUID>& required,
                   bool active = true);

// What a set list holds: slot name by position.
using SlotLayout = std::map<std::int64_t, std::string>;
SlotLayout layout(const DraftSetlist& setlist);

// The position of each slot, in the order of the set list's slots.
std::vector<std::int64_t> positionsInListOrder(const DraftSetlist& setlist);

// Whether a "draft-slot-samples" root stands on a "draft-slot" resource of the slot.
bool hasActiveLink(const KronosProject& project, const UUID& slotID);

} // namespace tessaro::test::ProjectFixture

namespace tessaro::test {

// A project stored as "project.json" in a folder of its own, removed with the object. `project` is the
// project as loading gives it back (archived sources' hints derived from the folder).
struct StoredProject {
    TemporaryDirectory folder;
    KronosProject project;
    std::filesystem::path document;

    explicit StoredProject(KronosProject stored);

    KronosProject reload() const;
    Bytes bytes() const;
    // The document file's inode: a commit replaces the file, so a changed inode means it was written.
    std::uint64_t inode() const;

    // Expects `operation` to throw `ErrorType` with `expected` and to leave the document byte for byte as
    // it was.
    template <typename ErrorType>
    void expectRefused(const std::function<void()>& operation, typename ErrorType::Case expected) const {
        const Bytes before = bytes();
        expectErrorCase<ErrorType>(operation, expected);
        EXPECT_EQ(bytes(), before);
    }
};

} // namespace tessaro::test
