/*
 * Merges one batch of table changes for a single combi into the project's stored edits and commits
 * the result. save loads the document, makes sure the source is in it, and hands the project to a
 * TableSave, which changes it only in memory. There the steps depend on their order: readRecords
 * fills the records the others work from, edit and changeOutput collect timbre edits in working_,
 * store writes these into the project, and check applies and verifies them. An output behind an
 * insert effect bypasses working_ and changes the combi's sound edit directly. The document is
 * replaced last, against the bytes read first.
 */
#include "SoundEditing/ProjectCombiTableEditor.h"

#include "Document/CombiEditError.h"
#include "Document/DraftDependencyError.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectError.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGTimbreSettings.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaro::ProjectCombiTableEditor {

namespace {

namespace fs = std::filesystem;

// Signed like the timbre keys of save's maps, so that the range checks below also catch negative
// numbers.
constexpr std::int64_t kTableTimbres = static_cast<std::int64_t>(PCGCombiReader::kTimbres);
constexpr std::size_t kTableProgramIndexByte = 0; // in a timbre block
constexpr std::size_t kTableProgramBankByte = 1;
constexpr std::size_t kTablePanByte = 14;
// drumTimbre looks at the oscillator mode only in a record of exactly this size.
constexpr std::size_t kProgramRecordBytes = 4960;
constexpr std::size_t kOscillatorModeByte = 2558; // bits 0–2; 2 is a drum program
constexpr std::uint8_t kDrumMode = 2;
constexpr std::int64_t kTimbreHardLeftPan = 1;
constexpr std::int64_t kHardRightPan = 127;
constexpr std::int64_t kCentrePan = 64;
constexpr std::int64_t kEffectHardLeftPan = 0;

// The pan an output asks for: a stereo pair centres a hard-panned sound and keeps any other pan; a mono
// output pans hard to its side (a timbre's hard left is 1, an effect output's 0); the single outputs keep it.
std::int64_t panFor(CombiOutput output, std::int64_t pan, std::int64_t hardLeft) {
    switch (output) {
    case CombiOutput::stereo:
    case CombiOutput::pair12:
    case CombiOutput::pair34:
        // For a timbre (hardLeft 1), pan 1 or 127 becomes 64 and pan 30 stays 30. Pan 0 also
        // stays, because it is the hard left of an effect output only.
        return pan == hardLeft || pan == kHardRightPan ? kCentrePan : pan;
    case CombiOutput::left:
        return hardLeft;
    case CombiOutput::right:
        return kHardRightPan;
    default:
        return pan;
    }
}
constexpr std::int64_t kBitsPerByte = 8;

// Start of a timbre's block within the combi record; timbre 2 starts two blocks after
// kTimbreBlocksOffset. There is no range check here, so callers must first have limited the timbre
// to 0–15: a negative one would turn into a huge offset in the cast.
std::size_t blockOffset(std::int64_t timbre) {
    return PCGCombiReader::kTimbreBlocksOffset +
           PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(timbre);
}

// Sort key for store. It is compared as text, so timbre 10 comes before timbre 2; the order is
// repeatable, not numeric.
std::string orderKey(const CombiTimbreEdit& edit) {
    return fmt::format("{}/{}/{}/{}", edit.sourceID.toString(), edit.bank, edit.index, edit.timbre);
}

// Does not compare address.kind. edit rejects every address that is not a combi before it calls
// this, and store only asks for timbres that edit has accepted.
bool sameTimbre(const CombiTimbreEdit& edit, const UUID& sourceID, const PCGObjectAddress& address,
                std::int64_t timbre) {
    return edit.sourceID == sourceID && edit.bank == address.bankID && edit.index == address.index &&
           edit.timbre == timbre;
}

// One save: the loaded project, the combi's records and the timbre edits collected so far.
class TableSave {
public:
    TableSave(KronosProject project, const UUID& sourceID, const PCGObjectAddress& address)
        : project_(std::move(project)), sourceID_(sourceID), address_(address) {}

    KronosProject& project() { return project_; }

    // Must run before edit, changeOutput and check. sourceRecord_ is the combi as the source holds
    // it, the base every edit is stored against; effective_ adds the project's stored edits.
    // effective_ is not refreshed later, so routes and pans read from it describe the combi as it
    // was before this save. Applying the stored edits here also stops the save if one of them no
    // longer fits the source.
    void readRecords(const SourceVersion& source) {
        source_ = source;
        sourceRecord_ = ProjectSoundEditor::record(source, address_);
        effective_ = effectiveRecord(project_, sourceID_, address_, sourceRecord_);
    }

    // The working edit of `timbre` by the merge rule, changed by `change` and put back.
    template <typename Change>
    void edit(std::int64_t timbre, Change change) {
        if (timbre < 0 || timbre >= kTableTimbres || address_.kind != PCGObjectKind::combi) {
            throw CombiEditError::invalidEdit();
        }
        CombiTimbreEdit next;
        // An edit already begun in this save goes before the stored one. A status and then a mute
        // for timbre 3 therefore end up in one edit; starting from the stored edit again would
        // lose the status.
        if (const auto working = working_.find(timbre); working != working_.end()) {
            next = working->second;
        } else if (const auto stored = std::ranges::find_if(
                       project_.combiEdits,
                       [&](const CombiTimbreEdit& e) { return sameTimbre(e, sourceID_, address_, timbre); });
                   stored != project_.combiEdits.end()) {
            next = *stored;
        }
        // Set in every case, because an edit that is neither in working_ nor stored starts out
        // empty.
        next.sourceID = sourceID_;
        next.bank = address_.bankID;
        next.index = address_.index;
        next.timbre = timbre;
        // The expected block comes from the source record, not from effective_: an edit is applied
        // to the source's bytes, and store compares against them to see whether it still changes
        // anything.
        const ByteView block = slice(sourceRecord_, blockOffset(timbre), PCGTimbreSettings::kBlockBytes);
        next.expectedTimbre.assign(block.begin(), block.end());
        change(next);
        working_[timbre] = std::move(next);
    }

    void changeOutput(const CombiOutputChange& change) {
        if (change.timbre < 0 || change.timbre >= kTableTimbres) {
            throw CombiEditError::invalidEdit();
        }
        // The route is read from the combi with its stored edits, so an output changed in an
        // earlier save counts here.
        const CombiOutputPath route =
            CombiOutputRouting::read(effective_, change.timbre, drumTimbre(change.timbre));
        // The new output switches the drum kit's own routing off (useDrumKitBus below), so the
        // caller has to agree to that explicitly.
        if (route.drumKit && !change.replaceDrumKitRouting) {
            throw CombiEditError::invalidEdit();
        }
        // When the route ends at an insert effect, that effect's output decides where the sound
        // goes. The timbre's own bus and pan stay as they are, and no timbre edit is made.
        if (const std::optional<int> effect = route.terminalEffect()) {
            changeEffectOutput(*effect, change.output);
            return;
        }
        // Starts from the effective pan, so a pan from a stored edit is kept where the output
        // allows it. Asking for the left output gives 1, for the right 127.
        const std::int64_t newPan =
            panFor(change.output, effective_[blockOffset(change.timbre) + kTablePanByte], kTimbreHardLeftPan);
        edit(change.timbre, [&](CombiTimbreEdit& e) {
            e.pan = newPan;
            e.busCode = timbreBusCode(change.output);
            e.useDrumKitBus = false;
        });
    }

    // Call after the last edit and before check, which reads the edits from the project. Each
    // working edit replaces whatever was stored for its timbre.
    void store() {
        for (const auto& entry : working_) {
            const std::int64_t timbre = entry.first;
            const CombiTimbreEdit& edit = entry.second;
            edit.validate();
            std::erase_if(project_.combiEdits, [&](const CombiTimbreEdit& e) {
                return sameTimbre(e, sourceID_, address_, timbre);
            });
            // An edit that leaves its source block as it is gets dropped, so setting a timbre back
            // to its source values also removes its stored edit. Solo is tested separately, so
            // that a solo edit stays even when the block comes out the same.
            if (edit.solo || edit.applying(edit.expectedTimbre) != edit.expectedTimbre) {
                project_.combiEdits.push_back(edit);
            }
        }
        // Sorts the edits of the whole project, so that their order depends on what they address
        // and not on when they were made. std::move is only a cast here: orderKey has read the
        // edit before the pair takes over its contents.
        std::vector<std::pair<std::string, CombiTimbreEdit>> keyed;
        keyed.reserve(project_.combiEdits.size());
        for (CombiTimbreEdit& edit : project_.combiEdits) {
            keyed.emplace_back(orderKey(edit), std::move(edit));
        }
        std::ranges::stable_sort(keyed, {}, &std::pair<std::string, CombiTimbreEdit>::first);
        project_.combiEdits.clear();
        for (auto& [key, edit] : keyed) {
            project_.combiEdits.push_back(std::move(edit));
        }
    }

    // Needs the result of store. The record is thrown away; the call is made for its errors, as it
    // applies the new sound and timbre edits to the source record once. The assignment check gets
    // only the timbres touched in this save, while validate covers the whole project.
    void check() {
        effectiveRecord(project_, sourceID_, address_, sourceRecord_);
        std::vector<CombiTimbreEdit> edits;
        for (const auto& [timbre, edit] : working_) {
            edits.push_back(edit);
        }
        ProjectCombiEditor::verifyAssignments(edits, source_);
        project_.validate();
    }

private:
    // A timbre may follow a drum kit's per-key outputs when it plays a drum program, or a program the
    // source cannot show us: then only the switch itself tells.
    bool drumTimbre(std::int64_t timbre) const {
        if (!source_.pcgLocationHint) {
            throw DraftDependencyError::missingPCGPath();
        }
        const std::size_t block = blockOffset(timbre);
        const PCGObjectAddress program{PCGObjectKind::program, effective_[block + kTableProgramBankByte],
                                       effective_[block + kTableProgramIndexByte]};
        // Opened outside the try block: a PCG that cannot be opened fails the save, and only a
        // failure to read this one program counts as a possible drum timbre.
        const PCGInspectionSnapshot snapshot(fs::path(*source_.pcgLocationHint),
                                             PCGInspectionSnapshot::SlotSummaries::materialize);
        Bytes record;
        try {
            record = snapshot.record(program);
        } catch (const Error&) {
            return true;
        }
        // The upper five bits are masked off: 0x0A gives 2, a drum program, and 0x09 gives 1,
        // which is not. A record of another size counts as no drum program.
        return record.size() == kProgramRecordBytes && (record[kOscillatorModeByte] & 0x07) == kDrumMode;
    }

    void changeEffectOutput(int effect, CombiOutput output) {
        const std::int64_t newPan =
            panFor(output, effective_[CombiOutputRouting::outputPanOffset(effect)], kEffectHardLeftPan);
        const auto stored = std::ranges::find_if(project_.soundEdits, [&](const SoundControlEdit& e) {
            return e.sourceID == sourceID_ && e.address == address_;
        });
        // Continues from the stored sound edit if there is one, so its other settings survive. The
        // copy is also needed because the erase further down invalidates the iterator.
        SoundCommonSettings settings =
            stored != project_.soundEdits.end() ? stored->settings : SoundCommonSettings::read(sourceRecord_);
        const std::string codeKey = parameterKey(CombiOutputRouting::outputCodeOffset(effect));
        const std::string panKey = parameterKey(CombiOutputRouting::outputPanOffset(effect));
        std::vector<SoundParameterChange> changes =
            settings.parameterChanges.value_or(std::vector<SoundParameterChange>{});
        // Earlier changes of the same two parameters go first, so that each key appears once with
        // its new value.
        std::erase_if(changes,
                      [&](const SoundParameterChange& c) { return c.key == codeKey || c.key == panKey; });
        changes.push_back({codeKey, effectOutputCode(output)});
        changes.push_back({panKey, newPan});
        settings.parameterChanges = std::move(changes);
        // Leaves the combi with exactly one sound edit, made against the source record.
        std::erase_if(project_.soundEdits, [&](const SoundControlEdit& e) {
            return e.sourceID == sourceID_ && e.address == address_;
        });
        project_.soundEdits.push_back({sourceID_, address_, sourceRecord_, std::move(settings)});
    }

    // Parameter keys count in bits, the routing offsets in bytes: byte 100 becomes "combi:800".
    static std::string parameterKey(std::size_t byteOffset) {
        return fmt::format("combi:{}", static_cast<std::int64_t>(byteOffset) * kBitsPerByte);
    }

    KronosProject project_;
    UUID sourceID_;
    PCGObjectAddress address_;
    SourceVersion source_;
    Bytes sourceRecord_;
    Bytes effective_;
    // At most one edit per timbre, gathered over all calls of edit and written to the project by
    // store.
    std::map<std::int64_t, CombiTimbreEdit> working_;
};

// The pointer leads into project.sources and is lost when that list grows or the project is moved;
// null when the id is missing.
const SourceVersion* findSource(const KronosProject& project, const UUID& id) {
    const auto found = std::ranges::find(project.sources, id, &SourceVersion::id);
    return found == project.sources.end() ? nullptr : &*found;
}

} // namespace

Bytes effectiveRecord(const KronosProject& project, const UUID& sourceID, const PCGObjectAddress& address,
                      ByteView original) {
    return ProjectCombiEditor::exportedRecord(project.soundEdits, project.combiEdits, sourceID, address,
                                              original);
}

void save(const UUID& sourceID, const PCGObjectAddress& address,
          const std::map<std::int64_t, std::int64_t>& statuses, const std::map<std::int64_t, bool>& mutes,
          const std::map<std::int64_t, bool>& solos, const std::optional<CombiOutputChange>& output,
          const KronosProject& expectedProject, const fs::path& projectURL,
          const std::optional<SourceVersion>& donor, const ExportFolderKinds& exportFolders) {
    // These bytes are the reference for the whole save: the project is loaded from them, and the
    // document must still match them at the end.
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject loaded = ProjectStore::load(contents, projectURL);
    if (loaded != expectedProject) {
        throw CombiEditError::changedProject();
    }
    if (findSource(loaded, sourceID) == nullptr && donor && donor->id == sourceID) {
        SourceVersion archived = ProjectSourceArchive::capture(*donor, projectURL, false, exportFolders);
        // A capture may answer with another source the project already holds; only the donor's own
        // identity can stand for the edited source.
        if (archived.id == sourceID) {
            loaded.sources.push_back(std::move(archived));
        }
    }
    // Searched again in any case, since the donor may just have been appended.
    const SourceVersion* source = findSource(loaded, sourceID);
    if (source == nullptr) {
        throw ProjectError::missingSource();
    }
    // Copied, because the next line moves the project that source points into.
    const SourceVersion found = *source;
    TableSave table(std::move(loaded), sourceID, address);
    table.readRecords(found);
    // The order of the three loops does not matter, as each sets a field of its own and edit
    // merges them per timbre.
    for (const auto& status : statuses) {
        table.edit(status.first, [&](CombiTimbreEdit& e) { e.statusCode = status.second; });
    }
    for (const auto& mute : mutes) {
        table.edit(mute.first, [&](CombiTimbreEdit& e) { e.muted = mute.second; });
    }
    for (const auto& solo : solos) {
        table.edit(solo.first, [&](CombiTimbreEdit& e) { e.solo = solo.second; });
    }
    if (output) {
        table.changeOutput(*output);
    }
    table.store();
    table.check();
    // Catches a document changed during the work above. The commit gets the same bytes and covers
    // the time after this read.
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != contents) {
        throw CombiEditError::changedProject();
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(table.project(), projectURL, contents);
}

} // namespace tessaro::ProjectCombiTableEditor
