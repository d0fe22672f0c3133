/*
 * Turns decisions on export issues into stored project changes: combi timbre edits, omitted slots,
 * disabled sample zones and a library profile. A batch starts from a copy of `expected`, and each
 * decision edits that same copy in turn, so later ones build on earlier ones. Whether an issue is
 * still current is judged against `expected`, never against the half-changed copy. Source files
 * are verified before their records are read and again at the end of each decision. Only
 * applyBatch writes, with one replace after everything has passed.
 */
#include "Review/ExportIssueResolution.h"

#include "Document/CombiEditError.h"
#include "Document/ProjectError.h"
#include "Document/SlotBatchError.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/SoundEditError.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Review/ExportReviewDecisions.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

namespace {

// Timbre t occupies 188 bytes from 4802 + 188 * t. Timbre 15 therefore starts at 7622 and ends
// before 7810, which is the least length a combi record needs here.
constexpr std::size_t kResolveFirstTimbreOffset = 4'802;
constexpr std::size_t kResolveTimbreBlockBytes = 188;
constexpr std::int64_t kResolveTimbres = 16;
constexpr std::size_t kResolveTimbreStatusByte = 2;
constexpr int kResolveTimbreStatusShift = 5;
constexpr std::size_t kResolveTimbreMuteByte = 34;
constexpr std::uint8_t kResolveTimbreMuteBit = 0x80;
constexpr int kResolveStatusInternal = 1; // "INT"
constexpr int kResolveStatusBoth = 2;     // "BTH"
constexpr std::int64_t kResolveStatusOff = 0;

// The type byte of EXi slot s lies at 2857 + 1052 * s, so slot 1 has it at 3909.
constexpr std::size_t kResolveEXiTypeOffset = 2'857;
constexpr std::size_t kResolveEXiSlotStride = 1'052;
constexpr std::uint8_t kResolveSampledEXiType = 4;
constexpr std::int64_t kResolveEXiSlots = 2;
constexpr std::int64_t kResolveEXiReferences = 4;
constexpr std::int64_t kResolveZonesPerOscillator = 8;

constexpr std::int64_t kResolveSampleZoneSchema = 22;
constexpr std::int64_t kResolveHighestPianoType = 255;

// A source without a PCG location counts as not found. Callers rely on this: a non-null result can
// have its location dereferenced unchecked, as verifyUnchanged does.
const SourceVersion* resolvedSource(const KronosProject& project, const UUID& id) {
    const auto found = std::ranges::find(project.sources, id, &SourceVersion::id);
    return found == project.sources.end() || !found->pcgLocationHint ? nullptr : &*found;
}

void verifyUnchanged(const SourceVersion& source) {
    SourceFingerprint::verify(source, *source.pcgLocationHint);
}

// A slot in a draft set list must still be in the list the use names, so one moved to another list
// no longer matches there. A library entry is matched by slot and source alone.
bool slotStillPresent(const KronosProject& project, const ExportIssueUse& use) {
    const auto isUseSlot = [&](const DraftSlot& slot) {
        return slot.id == use.slot.id && slot.sourceID == use.sourceID;
    };
    const auto inList = [&](const DraftSetlist& setlist) {
        return setlist.id == use.slot.listID && std::ranges::any_of(setlist.slots, isUseSlot);
    };
    return std::ranges::any_of(project.draftSetlists, inList) ||
           std::ranges::any_of(project.libraryEntries,
                               [&](const LibraryEntry& entry) { return isUseSlot(entry.slot); });
}

// "<source>/<bank>/<index>/<timbre>" compared as text: timbre 10 sorts before timbre 2.
std::string combiEditOrderKey(const CombiTimbreEdit& edit) {
    return fmt::format("{}/{}/{}/{}", edit.sourceID.toString(), edit.bank, edit.index, edit.timbre);
}

bool sameTimbre(const CombiTimbreEdit& edit, const UUID& source, const PCGObjectAddress& combi,
                std::int64_t timbre) {
    return edit.sourceID == source && edit.bank == combi.bankID && edit.index == combi.index &&
           edit.timbre == timbre;
}

// The timbre must still play the use's program, as the user saw the combi.
void requirePlaying(ByteView effectiveCombi, const ExportIssueUse& use, std::int64_t timbre) {
    // The range is tested before the offset is computed, because a negative timbre would turn into
    // a huge unsigned offset.
    if (timbre < 0 || timbre >= kResolveTimbres || use.program.kind != PCGObjectKind::program) {
        throw SlotBatchError::staleProject();
    }
    const ByteView block =
        slice(effectiveCombi, kResolveFirstTimbreOffset + kResolveTimbreBlockBytes * timbre,
              kResolveTimbreBlockBytes);
    // The status is the top three bits of the byte: 0x45 gives 2, which plays, and 0x65 gives 3,
    // which does not. The low five bits are ignored.
    const int status = block[kResolveTimbreStatusByte] >> kResolveTimbreStatusShift;
    // The timbre has to be unmuted too and still name the same program, with the bank in byte 1
    // and the index in byte 0. Otherwise the decision would silence a sound the issue was not
    // about.
    const bool playing = (status == kResolveStatusInternal || status == kResolveStatusBoth) &&
                         (block[kResolveTimbreMuteByte] & kResolveTimbreMuteBit) == 0 &&
                         use.program.bankID == block[1] && use.program.index == block[0];
    if (!playing) {
        throw SlotBatchError::staleProject();
    }
}

CombiTimbreEdit timbreEdit(const KronosProject& project, const UUID& source, const PCGObjectAddress& combi,
                           std::int64_t timbre, ByteView sourceRecord, ExportIssueAction action) {
    CombiTimbreEdit edit;
    // Starting from the edit already in `project` keeps its other changes. When one batch mutes a
    // timbre and another of its decisions switches it off, the single edit carries both.
    const auto existing = std::ranges::find_if(project.combiEdits, [&](const CombiTimbreEdit& stored) {
        return sameTimbre(stored, source, combi, timbre);
    });
    if (existing != project.combiEdits.end()) {
        edit = *existing;
    }
    edit.sourceID = source;
    edit.bank = combi.bankID;
    edit.index = combi.index;
    edit.timbre = timbre;
    // The expected bytes come from the unedited source record, not from the effective one that
    // requirePlaying looks at, so they describe the source even where an earlier edit has changed
    // the timbre.
    const ByteView block = slice(sourceRecord, kResolveFirstTimbreOffset + kResolveTimbreBlockBytes * timbre,
                                 kResolveTimbreBlockBytes);
    edit.expectedTimbre.assign(block.begin(), block.end());
    if (action == ExportIssueAction::mute) {
        edit.muted = true;
    } else {
        edit.statusCode = kResolveStatusOff;
    }
    return edit;
}

void resolveUses(const ExportPreparationIssue& issue, ExportIssueAction action, const KronosProject& expected,
                 KronosProject& project) {
    // The pointers lead into project.sources. They stay valid because this function changes only
    // the review settings and the combi edits, and must stay so until the last check below.
    std::unordered_map<UUID, const SourceVersion*> sourcesMet;
    std::set<std::tuple<UUID, PCGObjectAddress, std::int64_t>> changed;
    for (const ExportIssueUse& use : issue.uses) {
        const SourceVersion* source = resolvedSource(project, use.sourceID);
        if (source == nullptr || !slotStillPresent(project, use)) {
            throw SlotBatchError::staleProject();
        }
        verifyUnchanged(*source);
        sourcesMet.emplace(source->id, source);
        // Omitting acts on the slot as a whole, so it needs no timbre and skips the timbre checks.
        // A slot already omitted, for instance through another issue, is not added twice.
        if (action == ExportIssueAction::omit) {
            if (!project.exportReview) {
                project.exportReview = ExportReviewSettings{};
            }
            std::vector<UUID>& omitted = project.exportReview->omittedSlots;
            if (std::ranges::find(omitted, use.slot.id) == omitted.end()) {
                omitted.push_back(use.slot.id);
            }
            continue;
        }
        if (!use.timbre) {
            continue;
        }
        // Only a combi has timbres; a program use that claims one no longer describes the project.
        if (use.owner.kind != PCGObjectKind::combi) {
            throw SlotBatchError::staleProject();
        }
        // Several slots can play the same combi, so two uses may name one timbre. The second is
        // passed over after its source and slot have been checked.
        if (!changed.emplace(source->id, use.owner, *use.timbre).second) {
            continue;
        }
        const Bytes sourceRecord = ProjectSoundEditor::record(*source, use.owner);
        // The effective record is built from `expected`. With `project`, a timbre muted by an
        // earlier decision of the batch would no longer count as playing, and the second decision
        // on it would fail as stale.
        const Bytes effective =
            ProjectCombiTableEditor::effectiveRecord(expected, source->id, use.owner, sourceRecord);
        requirePlaying(effective, use, *use.timbre);
        const CombiTimbreEdit edit =
            timbreEdit(project, source->id, use.owner, *use.timbre, sourceRecord, action);
        edit.validate();
        // The old edit is removed before the new one is added, which keeps one edit per timbre.
        // Nothing is lost, since timbreEdit started from the old one.
        std::erase_if(project.combiEdits, [&](const CombiTimbreEdit& stored) {
            return sameTimbre(stored, source->id, use.owner, *use.timbre);
        });
        project.combiEdits.push_back(edit);
    }
    // Nothing was changed because no use carried a timbre. Throwing keeps a mute or switch-off
    // from appearing to succeed without effect.
    if (action != ExportIssueAction::omit && changed.empty()) {
        throw CombiEditError::invalidEdit();
    }
    // Sorting by source, bank, index and timbre makes the order of the list independent of the
    // order in which the decisions came.
    std::ranges::stable_sort(project.combiEdits, {}, combiEditOrderKey);
    // Each source is checked once more after the last read, so a file that changed while its
    // records were being read fails the decision.
    for (const auto& [id, source] : sourcesMet) {
        verifyUnchanged(*source);
    }
}

// Keeps the list ascending and free of duplicates, and creates it when unset: adding 9 to {1, 12}
// gives {1, 9, 12}, and adding 9 again changes nothing.
void addZoneNumber(std::optional<std::vector<std::int64_t>>& list, std::int64_t number) {
    std::vector<std::int64_t> numbers = list.value_or(std::vector<std::int64_t>{});
    numbers.push_back(number);
    std::ranges::sort(numbers);
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    list = std::move(numbers);
}

void switchZonesOff(const ExportPreparationIssue& issue, KronosProject& project) {
    if (issue.sampleZones.empty()) {
        throw SoundEditError::invalidSettings();
    }
    // One snapshot per source serves all its zones, so a source with many zones is opened once.
    // The keys also tell which sources to verify again at the end.
    std::unordered_map<UUID, std::unique_ptr<PCGInspectionSnapshot>> opened;
    for (const ExportIssueSampleZone& zone : issue.sampleZones) {
        const SourceVersion* source = resolvedSource(project, zone.sourceID);
        // Zones carry their own source id, so the test for the whole-set base that prepareDecision
        // makes on the uses does not cover them.
        if (source == nullptr || zone.sourceID == project.fullSetBaseSourceID) {
            throw ProjectError::missingSource();
        }
        verifyUnchanged(*source);
        auto& snapshot = opened[source->id];
        if (!snapshot) {
            snapshot = std::make_unique<PCGInspectionSnapshot>(
                std::filesystem::path(*source->pcgLocationHint), PCGInspectionSnapshot::SlotSummaries::omit);
        }
        const PCGCatalogEntry* entry = snapshot->findEntry(zone.program);
        // The zone's numbering depends on the engine, so a program that now has another engine
        // must not receive the edit.
        const PCGProgramEngine engine = zone.exi ? PCGProgramEngine::exi : PCGProgramEngine::hd1;
        if (entry == nullptr || entry->engine != engine) {
            throw SoundEditError::invalidSettings();
        }
        const Bytes record = snapshot->record(zone.program);
        // The search runs in `project`, which already holds the edits of earlier zones. Two zones
        // of one program thus add up in one edit instead of the second replacing the first.
        const auto stored = std::ranges::find_if(project.soundEdits, [&](const SoundControlEdit& edit) {
            return edit.sourceID == source->id && edit.address == zone.program;
        });
        SoundCommonSettings settings =
            stored != project.soundEdits.end() ? stored->settings
                                            : SoundCommonSettings::readOf(record, project, source->id, zone.program);
        if (zone.exi) {
            // Only the sampled instrument type plays references that can be switched off.
            if (zone.oscillator < 0 || zone.oscillator >= kResolveEXiSlots || zone.zone < 0 ||
                zone.zone >= kResolveEXiReferences ||
                record.at(kResolveEXiTypeOffset + kResolveEXiSlotStride * zone.oscillator) !=
                    kResolveSampledEXiType) {
                throw SoundEditError::invalidSettings();
            }
            // Slot and reference are folded into one number, four per slot: slot 1, reference 2
            // becomes 1 * 4 + 2 = 6.
            addZoneNumber(settings.disabledEXiSampleZones,
                          zone.oscillator * kResolveEXiReferences + zone.zone);
        } else {
            // Here there are eight zones per oscillator, so oscillator 1, zone 3 becomes 11. The
            // two lists count differently and their numbers cannot be exchanged.
            addZoneNumber(settings.disabledSampleZones,
                          zone.oscillator * kResolveZonesPerOscillator + zone.zone);
        }
        project.schemaVersion = kResolveSampleZoneSchema;
        SoundControlEdit edit{source->id, zone.program, record, std::move(settings)};
        edit.validate();
        std::erase_if(project.soundEdits, [&](const SoundControlEdit& other) {
            return other.sourceID == edit.sourceID && other.address == edit.address;
        });
        project.soundEdits.push_back(std::move(edit));
    }
    project.validate();
    for (const SourceVersion& source : project.sources) {
        if (opened.contains(source.id)) {
            verifyUnchanged(source);
        }
    }
}

void prepareDecision(const ExportPreparationIssue& issue, ExportIssueAction action,
                     const KronosProject& expected, KronosProject& project) {
    // The issue must have been computed from exactly this project. Comparing with `project`
    // instead would reject every decision after the first one that changed something.
    if (!issue.checkedProject || *issue.checkedProject != expected) {
        throw SlotBatchError::staleProject();
    }
    // These conditions hold for all actions, so switching sample zones off also needs at least one
    // use, even though it works from the zones.
    if (!ExportIssueResolution::resolvable(issue.requirement) || issue.uses.empty() ||
        std::ranges::any_of(issue.uses, [&](const ExportIssueUse& use) {
            return use.sourceID == project.fullSetBaseSourceID;
        })) {
        throw CombiEditError::invalidEdit();
    }
    if (action == ExportIssueAction::sampleZonesOff) {
        switchZonesOff(issue, project);
    } else {
        resolveUses(issue, action, expected, project);
    }
}

// Two decisions on one issue, such as mute and omit, would leave the outcome to their order, so
// the batch is refused before anything is prepared.
void requireDistinctIssues(const std::vector<ExportIssueDecision>& decisions) {
    std::unordered_set<std::string> ids;
    for (const ExportIssueDecision& decision : decisions) {
        if (!ids.insert(decision.issue.id()).second) {
            throw CombiEditError::invalidEdit();
        }
    }
}

void recordLibraryProfile(const std::map<std::int64_t, bool>& pianoConfirmations,
                          const std::optional<ExternalLibraryProfile>& libraryProfile,
                          const KronosProject& expected, KronosProject& project) {
    const SourceVersion* target = reviewTargetSource(expected);
    if (target == nullptr) {
        throw SoundEditError::invalidSettings();
    }
    // All piano types are checked before the first change, including those being withdrawn.
    for (const auto& [pianoType, installed] : pianoConfirmations) {
        if (pianoType < 0 || pianoType > kResolveHighestPianoType) {
            throw SoundEditError::invalidSettings();
        }
    }
    const std::string& fingerprint = target->metadataFingerprint;
    if (libraryProfile) {
        if (libraryProfile->targetFingerprint != fingerprint) {
            throw SlotBatchError::staleProject();
        }
        libraryProfile->validate();
        // The given profile is stored first so that it becomes the base below, and the
        // confirmations are then laid over it.
        project.externalLibraryProfile = libraryProfile;
    }
    // A profile of another target set confirms nothing here and is replaced, not merged.
    const bool sameTarget =
        project.externalLibraryProfile && project.externalLibraryProfile->targetFingerprint == fingerprint;
    const ExternalLibraryProfile base =
        sameTarget
            ? *project.externalLibraryProfile
            : ExternalLibraryProfile(fingerprint, std::string(ExternalLibraryProfile::defaultInstrumentName),
                                     {}, std::nullopt);
    // Confirmations change only the types they name: a base with {3, 7} and the confirmations 7 =
    // false, 9 = true gives {3, 9}.
    std::set<std::int64_t> pianos;
    if (base.confirmedPianoTypes) {
        pianos.insert(base.confirmedPianoTypes->begin(), base.confirmedPianoTypes->end());
    }
    for (const auto& [pianoType, installed] : pianoConfirmations) {
        if (installed) {
            pianos.insert(pianoType);
        } else {
            pianos.erase(pianoType);
        }
    }
    // The rebuilt profile takes its name and installed libraries from the base. Its piano list is
    // passed as set even when empty, and in ascending order because it comes from a set.
    project.externalLibraryProfile =
        ExternalLibraryProfile(fingerprint, base.instrumentName, base.installedEXs,
                               std::vector<std::int64_t>(pianos.begin(), pianos.end()));
}

} // namespace

namespace ExportIssueResolution {

bool resolvable(const ExportRequirement& requirement) {
    switch (requirement.family) {
    case ExportRequirementFamily::sampleBank:
    case ExportRequirementFamily::externalBank:
        return true;
    case ExportRequirementFamily::dynamicReferences:
        return requirement.address.find("ToneAdjust") != std::string::npos;
    default:
        return false;
    }
}


KronosProject preparingBatch(const std::vector<ExportIssueDecision>& decisions,
                             const std::map<std::int64_t, bool>& pianoConfirmations,
                             const std::optional<ExternalLibraryProfile>& libraryProfile,
                             const std::optional<ExportReviewSettings>& reviewSettings,
                             const KronosProject& expected) {
    requireDistinctIssues(decisions);
    // The review settings go in first, so slots omitted by the decisions are added to the new
    // settings rather than to the old ones.
    KronosProject project = reviewSettings ? ExportReview::preparing(*reviewSettings, expected) : expected;
    for (const ExportIssueDecision& decision : decisions) {
        prepareDecision(decision.issue, decision.action, expected, project);
    }
    // Without a profile or confirmations this step is skipped, so a batch of plain decisions does
    // not need a target source.
    if (libraryProfile || !pianoConfirmations.empty()) {
        recordLibraryProfile(pianoConfirmations, libraryProfile, expected, project);
    }
    project.validate();
    ProjectSoundEditor::verify(project);
    ProjectCombiEditor::verify(project);
    return project;
}

void applyBatch(const std::vector<ExportIssueDecision>& decisions,
                const std::map<std::int64_t, bool>& pianoConfirmations,
                const std::optional<ExternalLibraryProfile>& libraryProfile,
                const std::optional<ExportReviewSettings>& reviewSettings, const KronosProject& expected,
                const std::filesystem::path& projectURL) {
    AnalysisWorkGate::perform([&] {
        const FileHashScope hashes;
        const PCGReadScope reads;
        if (ProjectStore::load(projectURL) != expected) {
            throw SlotBatchError::staleProject();
        }
        // The empty batch returns only after the comparison above, so even then the caller learns
        // that the stored project is out of date.
        if (decisions.empty() && pianoConfirmations.empty() && !libraryProfile && !reviewSettings) {
            return;
        }
        requireDistinctIssues(decisions);
        const KronosProject changed =
            preparingBatch(decisions, pianoConfirmations, libraryProfile, reviewSettings, expected);
        throwIfCancelled();
        // With nothing to write there is no replace to notice a project changed in the meantime,
        // so the stored one is loaded and compared again here.
        if (changed == expected) {
            if (ProjectStore::load(projectURL) != expected) {
                throw SlotBatchError::staleProject();
            }
            return;
        }
        ProjectRepository::replace(changed, projectURL, expected);
    });
}

void apply(const ExportPreparationIssue& issue, ExportIssueAction action, const KronosProject& expected,
           const std::filesystem::path& projectURL) {
    applyBatch({ExportIssueDecision{issue, action}}, {}, std::nullopt, std::nullopt, expected, projectURL);
}

} // namespace ExportIssueResolution

} // namespace tessaro
