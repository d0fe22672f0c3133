#include "Document/KronosProject.h"

#include "Document/CombiEditError.h"
#include "Document/CombiVariantError.h"
#include "Document/EmptySetTargetError.h"
#include "PCG/SoundEditError.h"
#include "Support/JSONCoding.h"

#include <algorithm>

namespace tessaro {

using nlohmann::json;

namespace {

// Documents of schema 1 to the current one are read. Each "schema <= n" test below names the last schema
// that did not know a feature yet; a document of that age carrying the feature is refused rather than
// guessed at.
constexpr std::int64_t kOldestSchema = 1;

template <typename T, typename Predicate>
bool any(const std::vector<T>& list, Predicate predicate) {
    return std::any_of(list.begin(), list.end(), predicate);
}

bool anySlot(const std::vector<DraftSetlist>& setlists, bool (*predicate)(const DraftSlot&)) {
    return any(setlists, [&](const DraftSetlist& setlist) { return any(setlist.slots, predicate); });
}

void refuseTooNew(bool carriesFeature) {
    if (carriesFeature) {
        throw ProjectError::sourceVersionMismatch();
    }
}

void refuseInvalidCombiEdit(bool carriesFeature) {
    if (carriesFeature) {
        throw CombiEditError::invalidEdit();
    }
}

void refuseInvalidSoundSettings(bool carriesFeature) {
    if (carriesFeature) {
        throw SoundEditError::invalidSettings();
    }
}

bool hasDirectObject(const DraftSlot& slot) {
    return slot.directObject.has_value();
}
bool hasTargetPosition(const DraftSlot& slot) {
    return slot.targetPosition.has_value();
}

// The fields of the sound edits' settings, newest first.
void checkSoundEditFields(const std::vector<SoundControlEdit>& edits, std::int64_t schema) {
    const auto anySettings = [&](auto predicate) {
        return any(edits, [&](const SoundControlEdit& edit) { return predicate(edit.settings); });
    };
    using Settings = SoundCommonSettings;
    refuseTooNew(schema <= 21 &&
                 anySettings([](const Settings& s) { return s.disabledEXiSampleZones.has_value(); }));
    refuseTooNew(schema <= 19 &&
                 anySettings([](const Settings& s) { return s.disabledSampleZones.has_value(); }));
    refuseTooNew(schema <= 18 && anySettings([](const Settings& s) { return s.nameOverride.has_value(); }));
    refuseTooNew(schema <= 15 &&
                 anySettings([](const Settings& s) { return s.disabledDrumTrack.has_value(); }));
    refuseTooNew(schema <= 13 && anySettings([](const Settings& s) { return s.forcedEXiTone.has_value(); }));
    refuseTooNew(schema <= 11 && anySettings([](const Settings& s) {
                     return s.frozenToneOffsets.has_value() || s.forcedToneOffsets.has_value();
                 }));
}

bool hasLateTimbreFields(const CombiTimbreEdit& edit) {
    return edit.midiChannelCode.has_value() || edit.keyLow.has_value() || edit.keyHigh.has_value() ||
           edit.velocityLow.has_value() || edit.velocityHigh.has_value();
}

// Reads the members in the order in which the older schemas are tested, so that a document carrying
// several features too new for it is refused by the first test it meets.
KronosProject decodeProject(const json& in) {
    KronosProject project;
    project.schemaVersion = JSONCoding::requiredInteger(in, "schemaVersion");
    const std::int64_t schema = project.schemaVersion;
    project.id = JSONCoding::requiredValue<UUID>(in, "id");
    project.sources = JSONCoding::requiredValue<std::vector<SourceVersion>>(in, "sources");
    project.resources = JSONCoding::requiredValue<std::vector<Resource>>(in, "resources");
    project.dependencies = JSONCoding::requiredValue<std::vector<Dependency>>(in, "dependencies");
    project.roots = JSONCoding::requiredValue<std::vector<ProjectRoot>>(in, "roots");

    project.draftSetlists = JSONCoding::listOrEmpty<DraftSetlist>(in, "draftSetlists");
    refuseTooNew(schema <= 20 && anySlot(project.draftSetlists, hasDirectObject));

    project.exportSettings = JSONCoding::optionalValue<ProjectExportSettings>(in, "exportSettings");
    project.emptyTarget = JSONCoding::optionalValue<bool>(in, "emptyTarget").value_or(false);
    project.fullSetBaseSourceID = JSONCoding::optionalValue<UUID>(in, "fullSetBaseSourceID");
    refuseTooNew(schema <= 10 && project.fullSetBaseSourceID.has_value());
    if (schema <= 8 && project.emptyTarget) {
        throw EmptySetTargetError::unsupportedTemplate();
    }

    project.combiEdits = JSONCoding::listOrEmpty<CombiTimbreEdit>(in, "combiEdits");
    if (schema <= 17) {
        refuseInvalidCombiEdit(any(project.combiEdits, [](const CombiTimbreEdit& edit) {
            return edit.muted.has_value() || edit.solo.has_value();
        }));
    }
    if (schema <= 12) {
        refuseInvalidCombiEdit(any(project.combiEdits, [](const CombiTimbreEdit& edit) {
            return edit.busCode.has_value() || edit.useDrumKitBus.has_value();
        }));
    }

    project.soundEdits = JSONCoding::listOrEmpty<SoundControlEdit>(in, "soundEdits");
    project.secondaryLibrary = JSONCoding::optionalValue<SecondaryLibraryState>(in, "secondaryLibrary");
    refuseTooNew(schema <= 16 && project.secondaryLibrary.has_value());

    project.libraryEntries = JSONCoding::listOrEmpty<LibraryEntry>(in, "libraryEntries");
    project.libraryRelocations = JSONCoding::listOrEmpty<LibraryRelocation>(in, "libraryRelocations");
    project.libraryRedirects = JSONCoding::listOrEmpty<LibraryRedirect>(in, "libraryRedirects");
    project.removedCombis = JSONCoding::listOrEmpty<PCGObjectAddress>(in, "removedCombis");
    refuseTooNew(schema <= 15 && (!project.libraryEntries.empty() || !project.libraryRelocations.empty() ||
                                  !project.libraryRedirects.empty() || !project.removedCombis.empty()));

    project.removedPrograms = JSONCoding::listOrEmpty<PCGObjectAddress>(in, "removedPrograms");
    refuseTooNew(schema <= 14 && !project.removedPrograms.empty());

    project.exportReview = JSONCoding::optionalValue<ExportReviewSettings>(in, "exportReview");
    refuseTooNew(schema <= 11 && project.exportReview.has_value());

    project.externalLibraryProfile =
        JSONCoding::optionalValue<ExternalLibraryProfile>(in, "externalLibraryProfile");

    checkSoundEditFields(project.soundEdits, schema);
    refuseInvalidSoundSettings(schema <= 6 &&
                               (!project.soundEdits.empty() || project.externalLibraryProfile.has_value()));

    if (schema < kOldestSchema || schema > KronosProject::currentSchema) {
        throw ProjectError::unsupportedSchema(schema);
    }
    refuseInvalidCombiEdit(schema == 1 && !project.combiEdits.empty());
    if (schema <= 2 &&
        any(project.draftSetlists, [](const DraftSetlist& s) { return s.settings.has_value(); })) {
        throw SetlistSettingsError::invalidValue();
    }
    refuseInvalidCombiEdit(schema <= 3 && any(project.combiEdits, hasLateTimbreFields));
    if (schema <= 4 &&
        any(project.sources, [](const SourceVersion& s) { return s.combiVariant.has_value(); })) {
        throw CombiVariantError::invalidOrigin();
    }
    refuseInvalidCombiEdit(schema <= 5 && any(project.combiEdits, [](const CombiTimbreEdit& edit) {
                               return edit.statusCode.has_value() || edit.program.has_value();
                           }));
    refuseInvalidSoundSettings(schema <= 7 &&
                               (any(project.soundEdits,
                                    [](const SoundControlEdit& edit) {
                                        return edit.settings.parameterChanges.has_value() ||
                                               edit.settings.effectOverrides.has_value();
                                    }) ||
                                (project.externalLibraryProfile &&
                                 project.externalLibraryProfile->confirmedPianoTypes.has_value())));
    if (schema <= 9 && anySlot(project.draftSetlists, hasTargetPosition)) {
        throw ProjectError::invalidDraftPosition();
    }

    // Older documents that pass are taken unchanged and stored as the current schema on the next commit.
    project.schemaVersion = KronosProject::currentSchema;
    return project;
}

} // namespace

std::vector<DraftSetlist> KronosProject::analysisSetlists() const {
    std::vector<DraftSetlist> setlists = draftSetlists;
    if (!libraryEntries.empty()) {
        DraftSetlist& library =
            setlists.emplace_back(DraftSetlist{UUID::random(), kLibrarySetlistName, {}, {}});
        library.slots.reserve(libraryEntries.size());
        for (const LibraryEntry& entry : libraryEntries) {
            library.slots.push_back(entry.slot);
        }
    }
    return setlists;
}

std::vector<const DraftSlot*> KronosProject::analysisSlots() const {
    std::vector<const DraftSlot*> slots;
    for (const DraftSetlist& setlist : draftSetlists) {
        for (const DraftSlot& slot : setlist.slots) {
            slots.push_back(&slot);
        }
    }
    for (const LibraryEntry& entry : libraryEntries) {
        slots.push_back(&entry.slot);
    }
    return slots;
}

std::unordered_set<UUID> KronosProject::analysisSlotIDs() const {
    std::unordered_set<UUID> ids;
    for (const DraftSlot* slot : analysisSlots()) {
        ids.insert(slot->id);
    }
    return ids;
}

void to_json(json& out, const KronosProject& project) {
    out = json{{"schemaVersion", project.schemaVersion},
               {"id", project.id},
               {"sources", project.sources},
               {"resources", project.resources},
               {"dependencies", project.dependencies},
               {"roots", project.roots},
               {"draftSetlists", project.draftSetlists},
               {"emptyTarget", project.emptyTarget},
               {"libraryEntries", project.libraryEntries},
               {"libraryRelocations", project.libraryRelocations},
               {"libraryRedirects", project.libraryRedirects},
               {"removedCombis", project.removedCombis},
               {"removedPrograms", project.removedPrograms},
               {"soundEdits", project.soundEdits},
               {"combiEdits", project.combiEdits}};
    JSONCoding::putOptional(out, "exportSettings", project.exportSettings);
    JSONCoding::putOptional(out, "fullSetBaseSourceID", project.fullSetBaseSourceID);
    JSONCoding::putOptional(out, "secondaryLibrary", project.secondaryLibrary);
    JSONCoding::putOptional(out, "exportReview", project.exportReview);
    JSONCoding::putOptional(out, "externalLibraryProfile", project.externalLibraryProfile);
}

void from_json(const json& in, KronosProject& project) {
    project = decodeProject(in);
}

} // namespace tessaro
