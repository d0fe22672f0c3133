#pragma once

#include "Document/KronosProject.h"
#include "Export/KarmaWaveformPolicy.h"
#include "PCG/PCGObjectAddress.h"
#include "Review/ExportReviewInventory.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

enum class ExportOverviewBankKind { program, combi, drumKit, waveSequence };

// "program", "combi", "drumKit", "waveSequence"; any other text gives no kind.
std::string_view toString(ExportOverviewBankKind kind) noexcept;
std::optional<ExportOverviewBankKind> exportOverviewBankKindFromString(std::string_view text) noexcept;

// One exported sound that differs from its source, one decision, or the KARMA waveform entry.
struct ExportOverviewChange {
    std::string name;
    std::optional<PCGObjectAddress> address; // absent for the KARMA entry
    std::optional<std::int64_t> timbre;      // combi timbre of timbre edits and timbre-level tone cases
    std::vector<std::string> labels;         // German interface texts, translated when shown
    std::optional<UUID> sourceID;            // absent for the KARMA entry

    bool operator==(const ExportOverviewChange&) const = default;
};

// The banks of one kind that loading the set replaces, and the others; labels in bank order.
struct ExportOverviewBankGroup {
    ExportOverviewBankKind kind = ExportOverviewBankKind::program;
    std::vector<std::string> replaced;
    std::vector<std::string> retained;

    bool operator==(const ExportOverviewBankGroup&) const = default;
};

// What the banks of a PCG do to the instrument when loaded.
struct ExportOverviewBankImpact {
    std::vector<ExportOverviewBankGroup> banks; // programs, combis, drum kits, wave sequences
    bool replacesSetlists = false;
    bool replacesGlobal = false;

    bool operator==(const ExportOverviewBankImpact&) const = default;
};

// What an export will do to the instrument, read from the stored working project before the set is written.
struct ExportOverview {
    std::vector<ExportOverviewChange> changes;
    std::vector<ReviewSlotLink> omitted;
    std::vector<ExportOverviewBankGroup> banks; // programs, combis, drum kits, wave sequences
    bool replacesSetlists = false;
    bool replacesGlobal = false;
    bool assumesEXs = false;

    // The overview of `project` exported under `policy`, in the analysis gate (with a file-hash and a
    // validated-read memo when the caller has none): the sound and combi timbre edits of exported sounds
    // that change them, the disabling tone decisions, the KARMA waveform entry, the omitted entries, the
    // banks the base PCG replaces and the removed base objects. Writes nothing, returns nothing partial.
    //
    // EmptySetTargetError missingSource without a base PCG (neither a whole-set base nor export settings,
    // or a base without file location); PCGSetListError unsupportedLayout for a drum-kit or wave-sequence
    // bank chunk it cannot place; Cancelled at the end. The errors of the export view, the slots'
    // dependency analysis, the edits, the tone-case inventory and reading the base PCG pass through.
    static ExportOverview read(const KronosProject& project, const KarmaWaveformPolicy& policy);

    // The bank groups, set lists and global settings that loading the PCG `bytes` replaces. The errors of
    // reading its chunks, set lists, catalog and secondary records pass through; PCGSetListError
    // unsupportedLayout for a drum-kit or wave-sequence bank chunk of less than 12 bytes or a bank code
    // outside 0…14.
    static ExportOverviewBankImpact bankImpact(ByteView bytes);

    // The four groups, every bank of its kind in `replaced` when its number is marked for the kind, else in
    // `retained`.
    static std::vector<ExportOverviewBankGroup>
    bankGroups(const std::map<ExportOverviewBankKind, std::set<std::int64_t>>& replaced);

    // A program or combi record's name: its first 24 bytes up to a zero byte, Latin-1, spaces, no-break
    // spaces and tabs trimmed.
    static std::string recordName(ByteView record);

    // The omitted slots of the project's analysis set lists, in set-list and position order.
    static std::vector<ReviewSlotLink> omittedEntries(const KronosProject& project);

    bool operator==(const ExportOverview&) const = default;
};

} // namespace tessaro
