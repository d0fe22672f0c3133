/*
 * Adds a copied sound to a project as a source of its own. copyIntoLibrary first settles where the
 * bytes come from: a trial whole-set export when needsSnapshot finds that the stored record would
 * play other programs at its target, a source of the project, or the PCG at the request's path.
 * cloneSource then archives that PCG under a new id, and the stored edits that travel along are
 * bound to this id before the library entry is appended. The passed project changes in memory
 * only, so the caller still has to commit it.
 */
#include "TargetLibrary/LibraryCopySource.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/SoundEditError.h"
#include "Project/LibraryLayout.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Slots/PCGWorkingSetImport.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Files.h"
#include "Support/RemovedTree.h"
#include "WholeSet/WholeSetExportManifest.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

namespace tessaro::LibraryEditor {

namespace fs = std::filesystem;

namespace {

// "WholeSet.json" is small; a larger file there is not one the exporter wrote.
constexpr std::size_t kMaximumManifestBytes = std::size_t{16} * 1024 * 1024;

// The programs the edited record plays.
std::vector<PCGObjectAddress> playedPrograms(const Bytes& record, PCGObjectKind kind) {
    // Bank and index are taken as raw bytes at the offsets the layout gives for this kind of
    // record. A program played by two timbres is listed twice, which does no harm because the
    // caller only looks for the first one that fails its test.
    std::vector<PCGObjectAddress> played;
    for (const LibraryLayout::ProgramReferenceBytes& reference :
         LibraryLayout::programReferences(record, kind)) {
        played.push_back({PCGObjectKind::program, record[reference.bankByte], record[reference.indexByte]});
    }
    return played;
}

// The record of the sound with its stored sound edit applied; at most one edit may exist.
Bytes editedRecord(const Bytes& record, const UUID& sourceID, const PCGObjectAddress& address,
                   const KronosProject& project) {
    const SoundControlEdit* found = nullptr;
    for (const SoundControlEdit& edit : project.soundEdits) {
        if (edit.sourceID == sourceID && edit.address == address) {
            // The search goes on after the first match just to find a second one: with two edits
            // for one sound, the order of the list would decide how it sounds.
            if (found) {
                throw SoundEditError::invalidSettings();
            }
            found = &edit;
        }
    }
    if (!found) {
        return record;
    }
    found->validate();
    // The settings were made for the bytes in expectedRecord. Applied to any other record they
    // would give a sound nobody has edited, so a difference ends the step.
    if (found->expectedRecord != record) {
        throw SoundEditError::changedSource();
    }
    return found->settings.applying(record);
}

// The PCG of the trial whole-set copy of `copyProject`, written into `folder` through the staged project.
fs::path trialCopy(const KronosProject& copyProject, const fs::path& staged, const fs::path& folder) {
    // The exporter reads its project from a file, so the snapshot has to be written first. The
    // returned path lies inside `folder` and is good only until the caller's guard removes that
    // folder.
    ProjectRepository::writeSnapshot(copyProject, staged);
    WholeSetExporter::write(staged, folder, KarmaWaveformPolicy::preserve());
    // The name of the exported PCG is not known beforehand and is taken from the manifest.
    const Bytes manifest = readWholeFile(folder / "WholeSet.json", kMaximumManifestBytes);
    const WholeSetExportManifest decoded =
        WholeSetExportManifest::decodeDocument(std::string(manifest.begin(), manifest.end()));
    return folder / decoded.pcg;
}

} // namespace

bool needsSnapshot(const LibraryEditRequest& request, const KronosProject& project) {
    if (project.secondaryLibrary && request.physicalSource) {
        return true;
    }
    if (!request.sourceID) {
        return false;
    }
    const UUID& sourceID = *request.sourceID;
    const auto source = std::ranges::find_if(
        project.sources, [&](const SourceVersion& version) { return version.id == sourceID; });
    // For an unknown source the answer is false and not an error: copyIntoLibrary then takes the
    // PCG at the request's path as a new source.
    if (source == project.sources.end()) {
        return false;
    }
    const Bytes record = ProjectSoundEditor::record(*source, request.address);
    // The edits are applied before the programs are looked up, since an edit can change which
    // programs the sound plays. The stored record alone could give the wrong answer.
    Bytes edited = editedRecord(record, sourceID, request.address, project);
    if (request.address.kind == PCGObjectKind::combi) {
        edited = ProjectCombiEditor::apply(project.combiEdits, sourceID, request.address, record, edited);
    }
    const bool ofBase = project.fullSetBaseSourceID == sourceID;
    for (const PCGObjectAddress& played : playedPrograms(edited, request.address.kind)) {
        if (isLibraryAlias(project, sourceID, played)) {
            return true;
        }
        // Numbers in a base record are meant for the base's own places. If a timbre plays bank 2,
        // index 5 and that program now lies at bank 3, index 5, the copied bytes would reach
        // another sound, so the answer is true. If it still lies at bank 2, index 5, the loop goes
        // on to the next program.
        if (ofBase) {
            const std::optional<PCGObjectAddress> physical = libraryPhysical(project, {sourceID, played});
            if (!physical || *physical != played) {
                return true;
            }
        }
    }
    return false;
}

LibraryCopy copyIntoLibrary(const LibraryEditPreview& preview, KronosProject& project,
                            const PCGObjectAddress& target, const fs::path& projectURL) {
    const LibraryEditRequest& request = preview.request;
    // Bytes and snapshot tests use this project, while `project` is the one being changed. They
    // are separate objects and may differ.
    const KronosProject& copyProject = preview.copyProject ? *preview.copyProject : preview.expected;
    fs::path sourceURL = request.sourcePath;
    PCGObjectAddress sourceAddress = request.address;
    const fs::path staged =
        projectURL.parent_path() / (std::string(kCopyStagingPrefix) + UUID::random().toString() + ".json");
    const fs::path folder =
        fs::temp_directory_path() / (std::string(kCopyFolderPrefix) + UUID::random().toString());
    // Both are removed on every way out of the step, also when nothing was made there.
    const RemovedTree stagedGuard(staged);
    const RemovedTree folderGuard(folder);

    bool fromSnapshot = false;
    std::optional<SourceVersion> version;
    // Without a target place there is no address to read in a trial copy, so such a request goes
    // on with its source id or path.
    if (request.physicalSource && needsSnapshot(request, copyProject)) {
        if (copyProject.id != request.projectID) {
            throw WholeSetMergeError::stalePlan();
        }
        sourceURL = trialCopy(copyProject, staged, folder);
        // The exported set holds the sound at its target place, so the original address no longer
        // applies. The new entry records this address too.
        sourceAddress = *request.physicalSource;
        fromSnapshot = true;
    } else if (request.sourceID) {
        const auto found = std::ranges::find_if(
            project.sources, [&](const SourceVersion& source) { return source.id == *request.sourceID; });
        if (found != project.sources.end()) {
            // This is a copy, so the push_back into project.sources further down cannot leave it
            // dangling.
            version = *found;
        }
    }
    // This must be settled before the next step fills `version`, because afterwards a described
    // PCG looks the same as a source of the project.
    const bool newSource = !version;
    if (newSource) {
        version = PCGWorkingSetImport::describedSource(sourceURL);
    }
    ClonedSource cloned = cloneSource(*version, newSource, projectURL);
    const SourceVersion& clone = cloned.clone;
    project.sources.push_back(clone);

    // The edits are gathered in separate lists first. Appending to project.soundEdits or
    // project.combiEdits while reading from them could invalidate the iterators.
    std::vector<SoundControlEdit> soundEdits;
    std::vector<CombiTimbreEdit> combiEdits;
    // Stored edits carry addresses of the original source and only their sourceID is rewritten
    // below, so they need not fit the place read from a trial copy.
    if (!fromSnapshot) {
        // A given list wins even when it is empty, which means a copy without sound edits. Without
        // a list, sound edits are taken from the project only if the request names a target place;
        // combi edits are taken in either case.
        if (request.copiedSoundEdits) {
            soundEdits = *request.copiedSoundEdits;
        } else if (request.physicalSource) {
            // The filter looks at the source and not at the sound, so edits of other sounds in the
            // same PCG come along as well.
            std::ranges::copy_if(project.soundEdits, std::back_inserter(soundEdits),
                                 [&](const SoundControlEdit& edit) { return edit.sourceID == version->id; });
        }
        if (request.copiedCombiEdits) {
            combiEdits = *request.copiedCombiEdits;
        } else {
            std::ranges::copy_if(project.combiEdits, std::back_inserter(combiEdits),
                                 [&](const CombiTimbreEdit& edit) { return edit.sourceID == version->id; });
        }
    }
    for (SoundControlEdit& edit : soundEdits) {
        edit.sourceID = clone.id;
        project.soundEdits.push_back(std::move(edit));
    }
    for (CombiTimbreEdit& edit : combiEdits) {
        edit.sourceID = clone.id;
        project.combiEdits.push_back(std::move(edit));
    }

    LibraryEntry entry = LibraryEntry::make(clone.id, sourceAddress, target, preview.sourceName);
    // The identity has to be taken before the entry is moved into the list.
    const LibraryObjectID placed = entry.identity();
    project.libraryEntries.push_back(std::move(entry));
    // This comes after the last step that changes the project, so an earlier exception still
    // removes the clone's folder. From here on the folder stays, and the returned path tells the
    // caller what to remove if the project is not committed.
    cloned.folder->keep();
    return {placed, projectURL.parent_path() / "Sources" / clone.id.toString()};
}

ClonedSource cloneSource(const SourceVersion& version, bool newSource, const fs::path& projectURL) {
    // A new source is cloned from an archive under its own random id, which nothing will ever name: only
    // the clone stays.
    std::optional<RemovedTree> newSourceArchive;
    if (newSource) {
        // The guard is set before cloning, so the temporary archive also goes when cloning throws.
        // For a source already in the project it stays empty, because that archive is still in
        // use.
        newSourceArchive.emplace(projectURL.parent_path() / "Sources" / version.id.toString());
    }
    ClonedSource cloned{ProjectSourceArchive::cloneIdentity(version, UUID::random(), projectURL,
                                                            WholeSetExporter::exportWriters().exportFolders),
                        nullptr};
    // The folder is named after the clone's id, so its guard can be made only once the clone
    // exists.
    cloned.folder = std::make_unique<RemovedTree>(projectURL.parent_path() / "Sources" / cloned.clone.id.toString());
    return cloned;
}

} // namespace tessaro::LibraryEditor
