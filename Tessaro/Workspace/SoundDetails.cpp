/*
 * Opens, stacks and closes the detail page of a sound. The open methods work out address, file,
 * source and slot, then hand the navigation to the guard, whose callback starts a background load.
 * A load that succeeds moves the page shown so far onto the history and takes its place; going
 * back pops that history. Opening and going back do nothing while a task is loading, whereas a
 * change of source or working set closes the page and its history at once.
 */
#include "Tessaro/Workspace/SoundDetails.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGInspectionCache.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <algorithm>
#include <system_error>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kDetailKey = QStringLiteral("soundDetails");

// Checking a slot record for exactly this length also makes the reads of bytes 24 to 26 valid.
constexpr std::size_t kSlotRecordBytes = 542;
constexpr std::size_t kSlotTypeByte = 24;
constexpr std::size_t kSlotBankByte = 25;
constexpr std::size_t kSlotIndexByte = 26;

// The file a path names once its symbolic links are followed; the path itself when that fails.
fs::path resolvedFile(const fs::path& file) {
    // Canonical needs an existing file, and this overload reports a failure through the error code
    // instead of throwing. A missing file is then compared by its tidied spelling: "a/../b.PCG"
    // becomes "b.PCG".
    std::error_code error;
    fs::path resolved = fs::canonical(file, error);
    return error ? file.lexically_normal() : resolved;
}

// The pointer leads into the project's own list, so it must not be kept beyond a change of that
// list. Null means the project has no such source.
const SourceVersion* sourceOf(const KronosProject& project, const UUID& id) {
    const auto found = std::find_if(project.sources.begin(), project.sources.end(),
                                    [&id](const SourceVersion& source) { return source.id == id; });
    return found == project.sources.end() ? nullptr : &*found;
}

// The library object lying now where the base sound `address` of `source` went, with its source; none
// when the sound has no place in the target, nothing owns that place, or the records cannot tell.
std::optional<LibraryObjectID> currentOwner(const KronosProject& project, const UUID& source,
                                            const PCGObjectAddress& address) {
    try {
        const std::optional<PCGObjectAddress> physical = libraryPhysical(project, {source, address});
        return physical
                   ? LibraryEditor::identity(*physical, project, std::span<const WholeSetMergePlacement>{})
                   : std::nullopt;
    } catch (const Error&) {
        // Without an owner the caller opens the slot's own address in its own source instead.
        return std::nullopt;
    }
}

} // namespace

SoundDetails::SoundDetails(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                           SourceSession& source, SetlistController& setlists, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), source_(source), setlists_(setlists) {
    // Details and history carry source and slot IDs of the state they were opened in, so none of
    // them outlives a switch.
    connect(&source_, &SourceSession::sourceChanged, this, &SoundDetails::closeDetails);
    connect(&project_, &ProjectSession::workingSetActivated, this, &SoundDetails::closeDetails);
    connect(&project_, &ProjectSession::workingSetCleared, this, &SoundDetails::closeDetails);
}

void SoundDetails::openProgram(const PCGObjectAddress& address, const fs::path& file,
                               std::optional<UUID> projectSourceID, std::optional<UUID> draftSlotID) {
    if (tasks_.loading()) {
        return;
    }
    // The arguments are captured by value, so the callback does not depend on the caller's objects
    // whenever the guard runs it.
    guard_.requestDetailNavigation([this, address, file, projectSourceID, draftSlotID] {
        loadSoundDetails(address, file, projectSourceID, draftSlotID);
    });
}

void SoundDetails::openSourceDetail(const PCGSlotSummary& slot) {
    if (!slot.reference || !source_.sourceURL()) {
        tasks_.setStatus(QStringLiteral("Dieser Slot enthält kein unterstütztes Program oder keine Combi."));
        return;
    }
    // No source ID is passed; the load looks for one by the file.
    openProgram(slot.reference->address(), *source_.sourceURL(), std::nullopt, std::nullopt);
}

void SoundDetails::openDraftDetail(const DraftSlot& slot) {
    const std::optional<KronosProject>& project = project_.project();
    const SourceVersion* source = project ? sourceOf(*project, slot.sourceID) : nullptr;
    if (source == nullptr || !source->pcgLocationHint || slot.rawSlot.size() != kSlotRecordBytes) {
        return;
    }
    // Bit 1 marks a song, that is, types 2 and 3. Past this test the two low bits can only be 0
    // for a combi or 1 for a program.
    if ((slot.rawSlot[kSlotTypeByte] & 0x02) != 0) {
        tasks_.setStatus(QStringLiteral("Song-Details werden nicht unterstützt."));
        return;
    }
    if (tasks_.loading()) {
        return;
    }
    // Copied here because the source pointer leads into the project, which the callback must fetch
    // afresh.
    const fs::path file = *source->pcgLocationHint;
    guard_.requestDetailNavigation([this, slot, file] {
        setlists_.selectDraftSlot(slot.id);
        // Type, bank and index are taken from the raw bytes: 0x01, 0x23, 0x05 give program, bank
        // 3, index 5, as only the low five bits of the second byte count.
        const PCGObjectAddress address{(slot.rawSlot[kSlotTypeByte] & 0x03) == 0 ? PCGObjectKind::combi
                                                                                 : PCGObjectKind::program,
                                       slot.rawSlot[kSlotBankByte] & 0x1F, slot.rawSlot[kSlotIndexByte]};
        const std::optional<KronosProject>& project = project_.project();
        // In a project built on this source, another sound may now lie where the slot points. The
        // owner of that place is then opened from its own file, still tied to this slot.
        if (project && project->fullSetBaseSourceID == slot.sourceID) {
            if (const std::optional<LibraryObjectID> owner = currentOwner(*project, slot.sourceID, address)) {
                const SourceVersion* ownerSource = sourceOf(*project, owner->sourceID);
                if (ownerSource != nullptr && ownerSource->pcgLocationHint) {
                    loadSoundDetails(owner->address, *ownerSource->pcgLocationHint, owner->sourceID, slot.id);
                    return;
                }
            }
        }
        loadSoundDetails(address, file, slot.sourceID, slot.id);
    });
}

// The ID given by the caller wins, then the first project source whose file resolves to the same
// path, then the opened source. That last comparison uses the tidied paths only and follows no
// symbolic links.
std::optional<UUID> SoundDetails::detailSourceID(const fs::path& file,
                                                 std::optional<UUID> projectSourceID) const {
    if (projectSourceID) {
        return projectSourceID;
    }
    const fs::path wanted = resolvedFile(file);
    if (const std::optional<KronosProject>& project = project_.project()) {
        for (const SourceVersion& source : project->sources) {
            if (source.pcgLocationHint && resolvedFile(*source.pcgLocationHint) == wanted) {
                return source.id;
            }
        }
    }
    if (source_.sourceURL() && source_.sourceVersion() &&
        source_.sourceURL()->lexically_normal() == file.lexically_normal()) {
        return source_.sourceVersion()->id;
    }
    return std::nullopt;
}

void SoundDetails::loadSoundDetails(const PCGObjectAddress& address, const fs::path& file,
                                    std::optional<UUID> projectSourceID, std::optional<UUID> draftSlotID) {
    if (tasks_.loading()) {
        return;
    }
    const std::optional<KronosProject>& project = project_.project();
    // Details are read from the file, which does not know about cleared places, so these are
    // turned away before the load. The page closes without entering the history, and older entries
    // stay reachable. Without a given source ID this test does not apply.
    if (projectSourceID && project && project->fullSetBaseSourceID == projectSourceID &&
        std::find(project->removedPrograms.begin(), project->removedPrograms.end(), address) !=
            project->removedPrograms.end()) {
        detail_.reset();
        Q_EMIT detailChanged();
        tasks_.setStatus(
            QStringLiteral("Dieser Program-Platz wurde geleert und ist für neue Klänge freigegeben."));
        return;
    }
    // Settled before the task starts, so the background work uses its captured copies and does not
    // touch the project.
    const std::optional<UUID> sourceID = detailSourceID(file, projectSourceID);
    tasks_.setStatus(QStringLiteral("Öffne Klangdetails …"));
    tasks_.run<SoundDetail>(
        kDetailKey, TaskRunner::Cancellation::allowed,
        [address, file, sourceID, draftSlotID] {
            const auto snapshot = PCGInspectionCache::shared().snapshot(file);
            return SoundDetail::build(*snapshot, address, file, sourceID, draftSlotID);
        },
        [this](TaskOutcome<SoundDetail> outcome) {
            // Cancelling or failing leaves the page and the history as they were; only the status
            // line changes.
            if (outcome.cancelled) {
                tasks_.setStatus(QStringLiteral("Öffnen der Klangdetails abgebrochen."));
                return;
            }
            if (outcome.error) {
                tasks_.setStatus(QStringLiteral("Klangdetails nicht verfügbar: %1")
                                     .arg(QString::fromStdString(errorDescription(outcome.error))));
                return;
            }
            // Pushed only once the new detail is there. With A shown, opening B leaves A in the
            // history; going back shows A again, and going back once more closes the page.
            if (detail_) {
                detailHistory_.push_back(std::move(*detail_));
            }
            detail_ = std::move(*outcome.value);
            Q_EMIT detailChanged();
            tasks_.setStatus(QStringLiteral("Klangdetails aus geprüftem Lesestand geladen."));
        });
}

void SoundDetails::goBackFromDetail() {
    if (tasks_.loading()) {
        return;
    }
    guard_.requestDetailNavigation([this] {
        if (detailHistory_.empty()) {
            detail_.reset();
        } else {
            detail_ = std::move(detailHistory_.back());
            detailHistory_.pop_back();
        }
        Q_EMIT detailChanged();
    });
}

// Runs without asking the guard or waiting for a task. With nothing open it returns early, so no
// needless change is signalled.
void SoundDetails::closeDetails() {
    if (!detail_ && detailHistory_.empty()) {
        return;
    }
    detail_.reset();
    detailHistory_.clear();
    Q_EMIT detailChanged();
}

} // namespace tessaro::app
