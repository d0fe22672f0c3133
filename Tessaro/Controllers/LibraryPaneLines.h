#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Document/KronosProject.h"
#include "Export/ProjectExportPlan.h"
#include "Export/ProjectPlacementPlanner.h"
#include "PCG/PCGObjectAddress.h"
#include "WholeSet/WholeSetMergePreview.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaro::app {

// Planned target addresses, by sound or by target row. A sound is named by its source and its address in
// that source, which is also how a source row without physical address is named (its id is the sound's
// object key); a target row with a physical address is named by that address. Keys are values, not texts,
// so that a list of thousands of rows is looked up without writing a text per row.
class PlannedAddresses {
public:
    PlannedAddresses() = default;
    // Moved, never copied: planned keys view file names this object holds.
    PlannedAddresses(PlannedAddresses&&) noexcept = default;
    PlannedAddresses& operator=(PlannedAddresses&&) noexcept = default;
    PlannedAddresses(const PlannedAddresses&) = delete;
    PlannedAddresses& operator=(const PlannedAddresses&) = delete;

    // Plans `target` for the sound `address` of `source`; with `keepFirst` an earlier plan of it stays.
    void planObject(const UUID& source, const PCGObjectAddress& address, const PCGObjectAddress& target,
                    bool keepFirst = false);
    // Plans `target` under the id of `row`.
    void planRow(const SoundBrowserRow& row, const PCGObjectAddress& target);

    std::optional<PCGObjectAddress> object(const UUID& source, const PCGObjectAddress& address) const;
    // The plan under the row's id.
    std::optional<PCGObjectAddress> row(const SoundBrowserRow& row) const;
    void reserve(std::size_t count);
    std::size_t size() const noexcept { return plans_.size(); }
    bool empty() const noexcept { return plans_.empty(); }

private:
    // Carries its hash, computed once, so that a probe compares hashes before any field. Its path views
    // the row's own file name while looking up, and a copy kept in `paths_` once planned.
    struct Key {
        Key(std::optional<PCGObjectAddress> physical, std::optional<UUID> source, std::string_view path,
            PCGObjectAddress address);

        std::optional<PCGObjectAddress> physical;
        std::optional<UUID> source;
        std::string_view path; // a row without source is named by its file
        PCGObjectAddress address;
        std::size_t hash = 0;

        bool operator==(const Key& other) const {
            return hash == other.hash && physical == other.physical && source == other.source &&
                   address == other.address && path == other.path;
        }
    };
    static Key rowKey(const SoundBrowserRow& row);
    // The entry holding `key`, or none; `slot` receives the index slot that holds it or where it would go.
    std::optional<std::size_t> find(const Key& key, std::size_t& slot) const;
    void plan(Key key, const PCGObjectAddress& target, bool keepFirst);
    void rebuildIndex(std::size_t capacity);

    // The plans in the order they were first made, and an open-addressed index over them (entry + 1, 0 for a
    // free slot, its size a power of two at least twice the entries): a pane looks up every row on every
    // keystroke, and probing one contiguous array costs far less than walking a node-based table.
    std::vector<std::pair<Key, PCGObjectAddress>> plans_;
    std::vector<std::uint32_t> index_;
    std::deque<std::string> paths_; // the planned keys' file names, which must not move
};

// Where the sounds not yet in the target will go, later sources overriding earlier ones: the placements
// of the placement report (else of the export plan's placement; the first placement of a sound wins),
// the whole-set merge preview, and, only for a project with a whole-set base, the base's rows of the
// target list that are not empty and the project's library entries.
PlannedAddresses plannedBrowserAddresses(const KronosProject* project, const ProjectPlacementReport* report,
                                         const ProjectExportPlan* plan, const WholeSetMergePreview* merge,
                                         const std::vector<SoundBrowserRow>& targetRows);

// What a library pane shows of its rows. Project mode is the target pane comparing the working project.
struct LibraryPaneContext {
    bool target = false;
    int comparisonMode = 0;
    PCGObjectKind kind = PCGObjectKind::program;
    std::int64_t bank = -1; // -1: every bank
    QString search;
    const PlannedAddresses* planned = nullptr;
    std::unordered_set<PCGObjectAddress> released;
    bool projectOpen = false;
    std::optional<UUID> baseSourceID; // the open project's whole-set base
    bool newSetBase = false;          // that base is the window's own new set, whose file says nothing
    bool allocationBusy = false;

    bool projectMode() const noexcept { return target && comparisonMode == 0; }
};

// How the target address of a line reads: dimmed outside project mode, plain for a known address, as a
// warning while none is known.
enum class LibraryTargetTone { secondary, primary, warning };

// One shown row with its German cell texts; the detail line and the addresses stay as they are, the
// other texts are translated when shown.
struct LibraryPaneLine {
    const SoundBrowserRow* row = nullptr;
    QString name;      // verbatim, or "Ohne Namen"
    bool named = true; // false when `name` is the placeholder
    bool free = false; // the green "Frei" badge
    QString detail;    // verbatim
    QString catalogAddress;
    QString targetAddress; // an address, "—", "Wird geplant …" or "Noch nicht zugeordnet"
    LibraryTargetTone targetTone = LibraryTargetTone::secondary;
};

// The address a row is shown and filed under: in project mode its physical address, else its planned
// one, else (and outside project mode) its catalog address.
PCGObjectAddress libraryDisplayAddress(const SoundBrowserRow& row, const LibraryPaneContext& context);

// The rows of the pane's kind, bank and search in their stored order, each with its texts. The search
// finds a name (an unnamed row as "Ohne Namen") or an address text, ignoring letter case.
std::vector<LibraryPaneLine> libraryPaneLines(const std::vector<SoundBrowserRow>& rows,
                                              const LibraryPaneContext& context);

// The banks of the bank menu: the filter bank of every row of the pane's kind, once each, ascending.
std::vector<std::int64_t> libraryPaneBanks(const std::vector<SoundBrowserRow>& rows,
                                           const LibraryPaneContext& context);

} // namespace tessaro::app
