#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Support/Bytes.h"
#include "Support/Error.h"
#include "Support/UUID.h"
#include "Transfer/ProjectObjectPreparation.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// invalidRange: the project's draft set lists do not fit into set lists 000–127 of the target from the
// chosen start set list on. Equal by case.
class ProjectSlotPlanError : public Error {
public:
    enum class Case { invalidRange };

    static ProjectSlotPlanError invalidRange() { return ProjectSlotPlanError(Case::invalidRange); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const ProjectSlotPlanError& other) const noexcept { return case_ == other.case_; }

private:
    explicit ProjectSlotPlanError(Case errorCase);

    Case case_;
};

// One draft slot as a set-list slot of the target: where it goes, the records that must still stand in
// its source and in the target when it is written, and the record to write with its program or combi
// reference renumbered to the object's place in the target. Identified by the draft slot's id.
struct ProjectSlotPreparation {
    UUID id;
    std::string setlistName;
    std::string slotName;
    std::int64_t targetSetlist = 0;    // 0–127: the start set list plus the draft set list's index
    std::int64_t targetSlot = 0;       // 0–127: the draft slot's position
    Bytes expectedSource;              // the slot's original 542-byte record, re-read from its source
    Bytes expectedTarget;              // the 542-byte record at that slot of the target when prepared
    std::optional<Bytes> preparedSlot; // absent when the slot cannot be prepared
    std::vector<std::string> blockers; // why the slot may not be written; empty when it may

    bool operator==(const ProjectSlotPreparation&) const = default;

    // The blocker of a slot that differs from its origin beyond what the slot editor may change, plays
    // neither a program nor a combi, or plays an object no placement names.
    static constexpr const char* kUnpreparedSlot =
        "Slot-Entwurf enthält eine nicht unterstützte Änderung oder einen nicht aufgelösten Klangverweis";
    // The blocker of a slot that plays a song: no export carries songs, and the way out is named.
    static constexpr const char* kSongSlot =
        "Song-Slots lassen sich nicht exportieren – „Song-Slots leeren“ macht ihre Plätze frei";
    // The blocker of a combi placed as a new copy that has no timbre plan.
    static constexpr const char* kMissingCombiPlan = "Combi-Timbre-Plan fehlt";

    // The project's draft set lists laid into consecutive set lists of the target PCG at `targetURL` from
    // `startSetlist` on, every positioned slot one record: in the order of the draft set lists and, within
    // each, of the positions. The prepared record is the draft's own (its name, comment and settings) with
    // only the bank bits 0–4 of byte 25 and the index byte 26 set to the placement of its object, looked
    // up first among the reference placements, then among the snapshots of `objects`. A program of the
    // fixed banks 6–16 keeps its reference. Each source that draft slots use is read and parsed once,
    // between two fingerprint checks; sources without slots are not opened; the target is read once.
    //
    // ProjectSlotPlanError invalidRange for a start outside 0–127 or too many set lists for it;
    // FingerprintError sourceChanged when the target (before and after) or a used source (around its read)
    // no longer gives its metadata fingerprint; DraftDependencyError missingPCGPath for a used source
    // without a stored PCG location, missingSource for a slot of a source the project lacks;
    // ProjectError invalidDraftPosition for a position outside 0–127; the errors of
    // DraftSlotOrigin::original and of reading and parsing the files pass through; Cancelled before each
    // source and each slot. A slot that cannot be prepared fails nothing: it carries the blockers.
    static std::vector<ProjectSlotPreparation>
    prepare(const KronosProject& project, const SourceVersion& target, const std::filesystem::path& targetURL,
            std::int64_t startSetlist, const ProjectObjectPreparation& objects);
};

} // namespace tessaro
