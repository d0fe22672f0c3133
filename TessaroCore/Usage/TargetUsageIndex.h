#pragma once

#include "Document/KronosProject.h"
#include "Support/SharedText.h"
#include "Support/UUID.h"
#include "Target/TargetUsageAddress.h"
#include "Usage/TargetUsageReference.h"
#include "Usage/TargetUsageTable.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaro {

class PCGInspectionSnapshot;

using TargetUsageSet = std::unordered_set<TargetUsageAddress>;

// What one slot of a whole-set target holds and whether it may be released against a proposed released set.
struct TargetUsageResult {
    TargetUsageAddress address;
    std::string name{};                            // "Ohne Namen" when the index knows none
    std::vector<TargetUsageReference> references{}; // every use, in index order
    std::vector<std::size_t> blocking{};           // positions in references of the uses that forbid the release
    std::optional<std::string> problem{};          // why the slot can never be released as it stands
    bool automaticException = false;              // an Init slot or one vacated by removal or relocation
    bool released = false;                        // proposed and not reserved by a library entry

    const TargetUsageAddress& id() const noexcept { return address; }
    bool blocked() const noexcept { return problem.has_value() || !blocking.empty(); }
    // The `index`-th use that forbids the release. A full set's report holds tens of thousands of uses that
    // almost all block; naming them by position keeps each record once.
    const TargetUsageReference& blocker(std::size_t index) const { return references.at(blocking.at(index)); }
    // Makes the uses for which `blocks` holds the blocking ones, in the order of references.
    template <typename Blocks>
    void blockWhere(Blocks&& blocks) {
        blocking.clear();
        blocking.reserve(references.size()); // almost every use of a full set's slot blocks
        for (std::size_t position = 0; position < references.size(); ++position) {
            if (blocks(references[position])) {
                blocking.push_back(position);
            }
        }
    }

    bool operator==(const TargetUsageResult&) const = default;
};

// Who uses which slot of the existing set a whole-set project exports into, for one project state: the
// uses of every program and combi slot (and on request every wave-sequence and drum-kit slot) by sounds,
// combi timbres, drum tracks, oscillators and set-list slots, the slots that are free without a release
// and the display name of every slot. Built once, then only read; any thread may read it. It holds the
// base file as read (tens of megabytes for a full set) while it lives.
class TargetUsageIndex {
public:
    // Builds the index of `project`. Without `inspectSecondary` no wave-sequence or drum-kit names,
    // oscillator or Tone Adjust uses are collected; pass true when a wave-sequence or drum-kit slot will
    // be asked about. The base PCG is read once, each source of an added sound at most once.
    //
    // WholeSetExportError missingBase before anything is read when the project names no whole-set base,
    // the base is not among its sources or has no PCG path; DraftDependencyError missingSource for a
    // library entry or an added sound whose source is missing or has no PCG path; every error of reading
    // the files, the Init slots, the records, the stored edits, the library's places, the reference index
    // and the allocation of the additions passes through unchanged. No partial index is returned.
    TargetUsageIndex(const KronosProject& project, bool inspectSecondary);

    // The uses under `address`, followed for a wave-sequence or drum-kit slot that is not automatic by
    // every use whose targets cannot be determined (Tone Adjust).
    std::vector<TargetUsageReference> allReferences(const TargetUsageAddress& address) const;
    // True when a library entry of the project occupies the slot.
    bool reservedLibrary(const TargetUsageAddress& address) const;
    // The slot judged against the released set `proposed`: a use does not block when it may follow its
    // owner and the owner is proposed too; on an automatic slot only the project's own stored edits count.
    TargetUsageResult result(const TargetUsageAddress& address, const TargetUsageSet& proposed) const;
    // result() of each of `addresses`, in their order, for an index that is no longer needed: each slot's
    // uses move into its result instead of being copied. A repeated address gets a copy of its first
    // result.
    std::vector<TargetUsageResult> takeResults(const std::vector<TargetUsageAddress>& addresses,
                                               const TargetUsageSet& proposed) &&;
    // The largest part of `proposed` that may be released together: blocked slots leave until none is
    // left, and a slot whose uses followed a slot that left is blocked in turn.
    TargetUsageSet resolve(const TargetUsageSet& proposed) const;

    KronosProject project;                                                  // the state it was built from
    UUID sourceID;                                                          // the whole-set base
    TargetUsageTable<SharedText> names;                                     // every slot of the target
    TargetUsageSet automatic;                                               // free without a release
    TargetUsageTable<std::vector<TargetUsageReference>> references;         // as found
    std::vector<TargetUsageReference> dynamic; // uses of no determinable wave sequence or drum kit

private:
    class Builder;
    friend class Builder;
    class ProposedOwners;

    bool considered(const TargetUsageReference& reference, bool automaticSlot) const;
    // The uses under `address` followed by the dynamic ones it is subject to, as allReferences adds them.
    void appendDynamic(const TargetUsageAddress& address, std::vector<TargetUsageReference>& all) const;
    // The result of `address` whose uses are `uses` and whose name among the names is `name`, null for none.
    TargetUsageResult judged(const TargetUsageAddress& address, std::vector<TargetUsageReference> uses,
                             const SharedText* name, const TargetUsageSet& proposed,
                             const ProposedOwners& owners) const;
    std::optional<std::string> problem(const TargetUsageAddress& address) const;
    // The same for a slot whose reservation and presence among the names are already known.
    static std::optional<std::string> problem(const TargetUsageAddress& address, bool reserved, bool named);

    TargetUsageSet reserved_; // the targets of the library entries, both kinds
    // The base as read, held as long as the index: ending a whole bank's snapshot gives the freed memory
    // back to the system, and ended before the results were built it made them fault tens of megabytes
    // of pages in again.
    std::shared_ptr<const PCGInspectionSnapshot> base_;
};

} // namespace tessaro
