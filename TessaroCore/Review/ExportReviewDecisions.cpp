/*
 * Turns the tone decisions of an export review into sound edits of a project and writes the result
 * over the project file. Decisions are completed from what the project already holds, checked
 * against the inventory's cases, and then replayed onto sound edits whose earlier tone fields have
 * been cleared. Both writing paths, a plain save and the automatic resolution of pending cases, go
 * through the same preparation. They load the project from bytes they keep, refuse if it differs
 * from the caller's copy, and replace the file only while it still holds those bytes.
 */
#include "Review/ExportReviewDecisions.h"

#include "Document/SlotBatchError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/SoundEditError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace tessaro::ExportReview {

namespace {

constexpr std::string_view kCannotKeepSound =
    "Diese Auswahl kann den gespeicherten Klang nicht garantiert erhalten. Wähle für den markierten Fall "
    "ausdrücklich „Deaktivieren · Klangänderung möglich“, sofern angeboten.";

// One common offset is enough: {4, 9} and {9, 12} overlap. An absent field overlaps with nothing.
bool sharesOffset(const std::optional<std::vector<std::int64_t>>& offsets,
                  const std::vector<std::int64_t>& others) {
    return offsets && std::ranges::any_of(*offsets, [&](std::int64_t offset) {
               return std::ranges::find(others, offset) != others.end();
           });
}

// Leaves the union of both lists, ascending and without duplicates: a field of {9, 4} joined with
// {4, 2} becomes {2, 4, 9}. An absent field becomes present, even when `offsets` is empty.
void joinToneOffsets(std::optional<std::vector<std::int64_t>>& field,
                     const std::vector<std::int64_t>& offsets) {
    std::set<std::int64_t> joined(offsets.begin(), offsets.end());
    if (field) {
        joined.insert(field->begin(), field->end());
    }
    field = std::vector<std::int64_t>(joined.begin(), joined.end());
}

// Presence counts, not content: a field holding an empty list still makes this true.
bool hasToneDecisionFields(const SoundCommonSettings& settings) {
    return settings.frozenToneOffsets || settings.forcedToneOffsets || settings.forcedEXiTone;
}

void clearToneDecisionFields(SoundCommonSettings& settings) {
    settings.frozenToneOffsets.reset();
    settings.forcedToneOffsets.reset();
    settings.forcedEXiTone.reset();
}

// A source the inventory cannot open: known to the project, but without a PCG to read.
bool unreadableReviewSource(const KronosProject& project, const UUID& id) {
    // An ID the project does not list gives false, so callers treat it differently from a listed
    // source without a PCG location.
    const auto source = std::ranges::find(project.sources, id, &SourceVersion::id);
    return source != project.sources.end() && !source->pcgLocationHint;
}

// The source UUID is the part of the case ID before the first "/"; without a slash the whole text
// is tried.
std::optional<UUID> toneCaseSource(std::string_view caseID) {
    return UUID::fromString(caseID.substr(0, caseID.find('/')));
}

// Returns exactly one choice per listed case. A choice in `settings` wins; a case it leaves out
// gets what `choice` derives from the project. An entry without a listed case is dropped, unless
// its source has no PCG location: its case could not be listed then, so dropping it would lose a
// decision, and the call throws instead.
std::map<std::string, ToneReviewChoice> completedChoices(const ExportReviewSettings& settings,
                                                         const KronosProject& project,
                                                         const std::vector<ToneReviewCase>& cases) {
    std::map<std::string, ToneReviewChoice> choices = settings.toneChoices;
    for (const ToneReviewCase& toneCase : cases) {
        if (!choices.contains(toneCase.id)) {
            choices.emplace(toneCase.id, choice(toneCase, project));
        }
    }
    // The views point into the IDs of `cases`, which must stay unchanged while this set is in use.
    std::set<std::string_view> listed;
    for (const ToneReviewCase& toneCase : cases) {
        listed.insert(toneCase.id);
    }
    std::erase_if(choices, [&](const auto& entry) {
        if (listed.contains(entry.first)) {
            return false;
        }
        const std::optional<UUID> source = toneCaseSource(entry.first);
        if (source && unreadableReviewSource(project, *source)) {
            throw ProjectError::missingSource();
        }
        return true;
    });
    return choices;
}

// Expects a choice for every case, as `completedChoices` provides; `at` throws otherwise. The
// first loop finishes before the second begins, so a disallowed `disable` anywhere is reported
// ahead of a `forceDisable` without offsets.
void checkDecisions(const std::map<std::string, ToneReviewChoice>& choices,
                    const std::vector<ToneReviewCase>& cases) {
    for (const ToneReviewCase& toneCase : cases) {
        if (choices.at(toneCase.id) == ToneReviewChoice::disable && !toneCase.canDisable) {
            throw WholeSetMergeError::blocked(std::string(kCannotKeepSound));
        }
    }
    for (const ToneReviewCase& toneCase : cases) {
        if (choices.at(toneCase.id) == ToneReviewChoice::forceDisable && toneCase.offsets.empty()) {
            throw SoundEditError::invalidSettings();
        }
    }
}

// Clears the tone fields of the sounds the inventory examined, so they can be rebuilt from the decisions.
// Those of other sounds stay: a sound of a source without PCG cannot be examined, and its frozen or forced
// controls would otherwise vanish for good.
void clearExaminedToneFields(KronosProject& project) {
    // Tone fields of a source without PCG location stop the preparation here, because no case
    // could rebuild them.
    const auto examined = reviewedOwners(project);
    for (SoundControlEdit& edit : project.soundEdits) {
        if (examined.contains({edit.sourceID, edit.address})) {
            clearToneDecisionFields(edit.settings);
        } else if (hasToneDecisionFields(edit.settings) && unreadableReviewSource(project, edit.sourceID)) {
            throw ProjectError::missingSource();
        }
    }
}

// Adds one decision to the edit of the case's sound. Several cases can share an owner, so each
// call builds on the settings the previous one left: cases with offsets {3} and {5}, both
// disabled, end as one edit freezing {3, 5}. This depends on the old tone fields having been
// cleared beforehand.
void applyDecision(const ToneReviewCase& toneCase, ToneReviewChoice decision, KronosProject& project) {
    const auto found = std::ranges::find_if(project.soundEdits, [&](const SoundControlEdit& edit) {
        return edit.sourceID == toneCase.sourceID && edit.address == toneCase.owner;
    });
    // Without an edit, the starting settings are read from the sound's own record, so the new edit
    // carries its present values besides the tone decision.
    SoundCommonSettings settings = found != project.soundEdits.end()
                                       ? found->settings
                                       : SoundCommonSettings::readOf(toneCase.expectedRecord, project,
                                                                     toneCase.sourceID, toneCase.owner);
    if (decision == ToneReviewChoice::disable) {
        joinToneOffsets(settings.frozenToneOffsets, toneCase.offsets);
    } else if (toneCase.exiDisable) {
        if (!settings.forcedEXiTone) {
            settings.forcedEXiTone.emplace();
        }
        // Appended without a duplicate check, unlike the offsets; clearing first keeps a repeated
        // save from piling up entries.
        settings.forcedEXiTone->push_back(*toneCase.exiDisable);
    } else {
        joinToneOffsets(settings.forcedToneOffsets, toneCase.offsets);
    }
    // The record comes from the case even when an edit existed, so the edit then expects the bytes
    // the inventory saw.
    SoundControlEdit edit{toneCase.sourceID, toneCase.owner, toneCase.expectedRecord, std::move(settings)};
    if (found != project.soundEdits.end()) {
        *found = std::move(edit);
    } else {
        project.soundEdits.push_back(std::move(edit));
    }
}

// Compares the record before and after applying the settings, so an edit whose settings merely
// repeat the record's values counts as no change.
bool changesNothing(const SoundControlEdit& edit) {
    return edit.settings.applying(edit.expectedRecord) == edit.expectedRecord;
}

Bytes readReviewedProjectBytes(const std::filesystem::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

// Loads the stored project from bytes just read and refuses when it is not the one the caller holds.
KronosProject loadReviewedProject(ByteView contents, const std::filesystem::path& projectURL,
                                  const KronosProject& expected) {
    KronosProject loaded = ProjectStore::load(contents, projectURL);
    if (loaded != expected) {
        throw SlotBatchError::staleProject();
    }
    return loaded;
}

// The file must still hold the bytes the change was computed from; the locked write compares once more.
void commitReviewOver(const KronosProject& prepared, const std::filesystem::path& projectURL,
                      const Bytes& contents) {
    // Catches a file changed while the project was being prepared. Cancellation is checked after
    // this, as the last step before the write begins.
    if (readReviewedProjectBytes(projectURL) != contents) {
        throw SlotBatchError::staleProject();
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(prepared, projectURL, contents);
}

} // namespace

// A stored choice is returned as it is, even `pending`, without a look at the sound edits.
// Otherwise the owner's edit decides, forced fields before frozen ones: with offset 5 both forced
// and frozen, a case on {5} reads as `forceDisable`.
ToneReviewChoice choice(const ToneReviewCase& toneCase, const KronosProject& project) {
    if (project.exportReview) {
        if (const auto stored = project.exportReview->toneChoices.find(toneCase.id);
            stored != project.exportReview->toneChoices.end()) {
            return stored->second;
        }
    }
    const auto edit = std::ranges::find_if(project.soundEdits, [&](const SoundControlEdit& candidate) {
        return candidate.sourceID == toneCase.sourceID && candidate.address == toneCase.owner;
    });
    if (edit == project.soundEdits.end()) {
        return ToneReviewChoice::pending;
    }
    const SoundCommonSettings& settings = edit->settings;
    // A forced EXi tone is matched by timbre and program, since one owner's edit can hold entries
    // for several of them.
    if (settings.forcedEXiTone &&
        std::ranges::any_of(*settings.forcedEXiTone, [&](const EXiToneDisable& forced) {
            return forced.timbre == toneCase.timbre && forced.program == toneCase.program;
        })) {
        return ToneReviewChoice::forceDisable;
    }
    if (sharesOffset(settings.forcedToneOffsets, toneCase.offsets)) {
        return ToneReviewChoice::forceDisable;
    }
    if (sharesOffset(settings.frozenToneOffsets, toneCase.offsets)) {
        return ToneReviewChoice::disable;
    }
    return ToneReviewChoice::pending;
}

// Works on its own copy of the project, so a throw leaves the caller's untouched. A passed
// inventory must describe this same project; without one it is read here.
KronosProject preparing(const ExportReviewSettings& settings, KronosProject project,
                        const std::optional<ExportReviewInventory>& inventory) {
    const std::vector<ToneReviewCase> cases =
        inventory ? inventory->tone : readInventoryInGate(project, false).tone;
    // Must come before the review settings are replaced and the tone fields cleared, because
    // `choice` reads both to fill the gaps.
    const std::map<std::string, ToneReviewChoice> choices = completedChoices(settings, project, cases);
    checkDecisions(choices, cases);

    // An ID stays marked automatic only while its case is still set to `disable`; changing it to
    // `forceDisable` or `pending` removes the mark. An absent list stays absent.
    std::optional<std::vector<std::string>> automatic;
    if (settings.automaticToneIDs) {
        automatic.emplace();
        std::ranges::copy_if(
            *settings.automaticToneIDs, std::back_inserter(*automatic), [&](const std::string& id) {
                const auto decided = choices.find(id);
                return decided != choices.end() && decided->second == ToneReviewChoice::disable;
            });
    }
    project.exportReview = ExportReviewSettings{choices, settings.omittedSlots, automatic,
                                                settings.assumeEXsAvailable, settings.easyActions};

    // Clearing before replaying makes the edits follow the current choices: a case set back to
    // `pending` loses its earlier offsets instead of keeping them.
    clearExaminedToneFields(project);
    for (const ToneReviewCase& toneCase : cases) {
        const ToneReviewChoice decision = choices.at(toneCase.id);
        if (decision == ToneReviewChoice::disable || decision == ToneReviewChoice::forceDisable) {
            applyDecision(toneCase, decision, project);
        }
    }
    // Runs after the last decision, since an edit emptied by the clearing may have been filled
    // again. It covers the project's whole edit list, not just the edits touched here.
    std::erase_if(project.soundEdits, changesNothing);
    ProjectSoundEditor::verify(project);
    return project;
}

void save(const ExportReviewSettings& settings, const std::filesystem::path& projectURL,
          const KronosProject& expected) {
    // The same bytes serve for loading and for the later comparison, so a change to the file in
    // between is noticed.
    const Bytes contents = readReviewedProjectBytes(projectURL);
    const KronosProject loaded = loadReviewedProject(contents, projectURL, expected);
    commitReviewOver(preparing(settings, loaded), projectURL, contents);
}

KronosProject resolveAutomatic(const std::filesystem::path& projectURL, const KronosProject& expected) {
    // The loaded project is discarded; this call is made for its check, so a stale project is
    // refused before the inventory is read.
    loadReviewedProject(readReviewedProjectBytes(projectURL), projectURL, expected);
    ExportReviewInventory inventory = readInventoryInGate(expected, false);
    ExportReviewSettings settings = expected.exportReview.value_or(ExportReviewSettings{});

    std::set<std::string> automatic;
    if (settings.automaticToneIDs) {
        automatic.insert(settings.automaticToneIDs->begin(), settings.automaticToneIDs->end());
    }
    bool decided = false;
    for (const ToneReviewCase& toneCase : inventory.tone) {
        // Takes just the pending cases that can be disabled and have offsets. Earlier decisions
        // stay, and the remaining pending cases are left for the user.
        if (toneCase.canDisable && !toneCase.offsets.empty() &&
            choice(toneCase, expected) == ToneReviewChoice::pending) {
            settings.toneChoices[toneCase.id] = ToneReviewChoice::disable;
            automatic.insert(toneCase.id);
            decided = true;
        }
    }
    // With nothing newly decided, the file is not written.
    if (!decided) {
        return expected;
    }
    settings.automaticToneIDs = std::vector<std::string>(automatic.begin(), automatic.end());

    // Read again because the file may have changed while the inventory was being collected. The
    // inventory was built from `expected`, and the equality check on loading is what allows its
    // use for `loaded`.
    const Bytes contents = readReviewedProjectBytes(projectURL);
    const KronosProject loaded = loadReviewedProject(contents, projectURL, expected);
    commitReviewOver(preparing(settings, loaded, std::move(inventory)), projectURL, contents);
    return ProjectStore::load(projectURL);
}

} // namespace tessaro::ExportReview
