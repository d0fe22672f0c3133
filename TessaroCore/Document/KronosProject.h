#pragma once

#include "Document/CombiTimbreEdit.h"
#include "Document/ExportReviewSettings.h"
#include "Document/ExternalLibraryProfile.h"
#include "Document/LibraryRecords.h"
#include "Document/ProjectError.h"
#include "Document/ProjectExportSettings.h"
#include "Document/ProjectRecords.h"
#include "Document/SecondaryLibraryState.h"
#include "Document/SoundControlEdit.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tessaro {

// The working project: one value holding everything the user has built. It is compared as a whole value
// (every field, lists in order) to tell whether the stored project is still the one a change was made
// from. A default-made project is the empty project: current schema, a fresh random id, every list
// empty, every optional absent, emptyTarget false.
struct KronosProject {
    static constexpr std::int64_t currentSchema = 22;

    std::int64_t schemaVersion = currentSchema;
    UUID id = UUID::random();
    std::vector<SourceVersion> sources{};
    std::vector<Resource> resources{};
    std::vector<Dependency> dependencies{};
    std::vector<ProjectRoot> roots{};
    std::vector<DraftSetlist> draftSetlists{}; // at most 128
    std::optional<ProjectExportSettings> exportSettings{};
    bool emptyTarget = false; // the target is a new empty set built from template records of the sources
    std::optional<UUID> fullSetBaseSourceID{}; // the source whose PCG is the base of the whole target set
    std::optional<SecondaryLibraryState> secondaryLibrary{};
    std::vector<LibraryEntry> libraryEntries{};
    std::vector<LibraryRelocation> libraryRelocations{};
    std::vector<LibraryRedirect> libraryRedirects{};
    std::vector<PCGObjectAddress> removedCombis{};
    std::vector<PCGObjectAddress> removedPrograms{};
    std::vector<SoundControlEdit> soundEdits{};
    std::optional<ExportReviewSettings> exportReview{};
    std::optional<ExternalLibraryProfile> externalLibraryProfile{};
    std::vector<CombiTimbreEdit> combiEdits{};

    // The name of the made-up set list that carries the library entries' slots in analysisSetlists().
    static constexpr const char* kLibrarySetlistName = "Bibliothek";

    // The set lists an analysis walks: the draft set lists in their order, then, only when the project has
    // library entries, one made-up set list named kLibrarySetlistName (a new random id on every call, no
    // settings) holding the entries' slots in their order. Nothing is stored.
    std::vector<DraftSetlist> analysisSetlists() const;
    // The slots of analysisSetlists() in the same order, pointing into this project instead of copying.
    // Valid while the project is neither changed nor destroyed.
    std::vector<const DraftSlot*> analysisSlots() const;
    // The ids of every slot of analysisSetlists().
    std::unordered_set<UUID> analysisSlotIDs() const;

    // Checks every rule of a well-formed project in a fixed order and throws the error of the first one
    // broken: ProjectError, TargetPlanError, SoundEditError, CombiEditError, CombiVariantError,
    // SetlistSettingsError, or the error of a nested record's own validation. Reads no file.
    void validate() const;

    // The last rule validate() checks, the one every draft slot must pass on its own: an origin of the
    // right form, a whole slot record, the record's name as the slot's name, control bytes that decode.
    static bool slotHoldsOwnRule(const DraftSlot& slot);
    // What a pass that went through every draft slot anyway (reading or writing the document) found of
    // that rule, so that validate(known) need not read every slot's record once more: it checks the other
    // rules as validate() does and then reports a broken slot rule in its place. Only for a verdict on the
    // slots as they stand now; unchecked runs the rule itself.
    enum class SlotRule { unchecked, holds, broken };
    void validate(SlotRule known) const;

    // The resources reachable from the resource of root `byRoot`, that resource included. Validates the
    // project first; an id that names no root gives ProjectError missingRoot.
    std::unordered_set<UUID> resourcesNeeded(const UUID& byRoot) const;

    // The resources that the roots other than `removingRoot` reach (all roots when it is absent or names
    // no root). Validates the project first.
    std::unordered_set<UUID> retainedResources(const std::optional<UUID>& removingRoot) const;

    // The resources that only root `afterRemovingRoot` keeps alive: reached by all roots, not by the
    // others. An id that names no root gives ProjectError missingRoot before the project is validated.
    std::unordered_set<UUID> removableResources(const UUID& afterRemovingRoot) const;

    bool operator==(const KronosProject&) const = default;
};

// The document form: one object keyed by the field names. Every list and "emptyTarget" are always
// written; the five optionals only when present.
//
// Reading takes documents of schema 1 to 22 and returns them as schema 22 unless one carries a feature
// that its schema did not know. Missing required members ("schemaVersion", "id", "sources",
// "resources", "dependencies", "roots") and values of the wrong type fail with the JSON library's
// error, nested records with their own. A feature too new for the document's schema fails with
// ProjectError sourceVersionMismatch or invalidDraftPosition, CombiEditError invalidEdit,
// CombiVariantError invalidOrigin, SoundEditError invalidSettings, SetlistSettingsError invalidValue or
// EmptySetTargetError unsupportedTemplate; a schema outside 1–22 fails with ProjectError
// unsupportedSchema, unless a feature check refused the document first.
void to_json(nlohmann::json& json, const KronosProject& project);
void from_json(const nlohmann::json& json, KronosProject& project);

} // namespace tessaro
