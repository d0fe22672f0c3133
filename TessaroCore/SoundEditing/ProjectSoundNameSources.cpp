/*
 * Renames one sound of a stored project by changing the name override in its sound edit. The
 * document is loaded and compared with the caller's copy, the edit is rebuilt on the record the
 * source holds now, proved through ProjectSoundEditor::verify, and only then committed. The steps
 * before the commit work on a local project, so a throw among them leaves the file alone.
 */
#include "SoundEditing/ProjectSoundNameSources.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectError.h"
#include "Document/ProjectSoundName.h"
#include "Document/SlotBatchError.h"
#include "PCG/SoundEditError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Text.h"

#include <algorithm>

namespace tessaro::ProjectSoundName {

KronosProject rename(const UUID& sourceID, const PCGObjectAddress& address, std::string_view to,
                     const std::filesystem::path& projectURL, const KronosProject& expected) {
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project = ProjectStore::load(contents, projectURL);
    if (project != expected) {
        throw SlotBatchError::staleProject();
    }
    const std::string name = trimmedSpaces(to);
    // Called for its errors alone: a name that cannot be encoded is refused before the source is
    // read.
    encode(name);
    if (!canRename(sourceID, address, project)) {
        throw ProjectError::missingSource();
    }
    const auto source = std::ranges::find(project.sources, sourceID, &SourceVersion::id);
    const Bytes current = ProjectSoundEditor::record(*source, address);
    const auto ofSound = [&](const SoundControlEdit& edit) {
        return edit.sourceID == sourceID && edit.address == address;
    };
    const auto stored = std::ranges::find_if(project.soundEdits, ofSound);
    if (stored != project.soundEdits.end() && stored->expectedRecord != current) {
        throw SoundEditError::changedSource();
    }
    SoundCommonSettings settings =
        stored != project.soundEdits.end() ? stored->settings : SoundCommonSettings::read(current);
    const std::string storedName =
        Latin1::decodeName(ByteView(current).first(std::min(current.size(), kNameBytes)));
    std::optional<std::string> override;
    // With "Piano" in the record, typing "Piano" leaves the override unset, while "Grand" sets it.
    if (name != storedName) {
        override = name;
    }
    if (settings.nameOverride == override) {
        return project;
    }
    settings.nameOverride = std::move(override);
    const SoundControlEdit edit{sourceID, address, current, std::move(settings)};
    edit.validate();

    // The sound's other settings were copied into `edit`, so they survive this erase; the edit is
    // put back only if it still alters the record.
    std::erase_if(project.soundEdits, ofSound);
    if (edit.settings.applying(current) != current) {
        project.soundEdits.push_back(edit);
    }
    if (project.fullSetBaseSourceID == sourceID && project.exportSettings) {
        if (const std::optional<PCGObjectAddress> physical = libraryPhysical(project, {sourceID, address})) {
            std::erase(project.exportSettings->availableAddresses, *physical);
        }
    }
    // Verifying a project with this one edit keeps unrelated edits, and sources only they use,
    // from blocking the rename. The edit is proved even when it was just dropped as changing
    // nothing.
    KronosProject alone = project;
    alone.soundEdits = {edit};
    ProjectSoundEditor::verify(alone);
    throwIfCancelled();
    ProjectRepository::commit(project, projectURL, [&] {
        if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != contents) {
            throw ProjectRepositoryError::changedProject();
        }
    });
    return project;
}

} // namespace tessaro::ProjectSoundName
