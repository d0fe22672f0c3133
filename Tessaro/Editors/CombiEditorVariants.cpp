#include "Document/CombiVariantError.h"
#include "Document/ProjectCombiVariant.h"
#include "SoundEditing/ProjectCombiVariantCreation.h"
#include "Support/Cancellation.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Editors/CombiEditorController.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>

namespace tessaro::app {

namespace {

// The one running creation of a variant.
const QString kCombiVariantKey = QStringLiteral("createCombiVariant");

// The combi `slot` plays; none for a slot of another kind or an unsupported combi, which no variant
// box counts.
std::optional<PCGObjectAddress> variantSlotCombi(const DraftSlot& slot) {
    try {
        return ProjectCombiVariant::address(slot);
    } catch (const CombiVariantError&) {
        return std::nullopt;
    }
}

// `slot` plays combi `combi` of source version `source`.
bool playsCombiOf(const DraftSlot& slot, const UUID& source, const PCGObjectAddress& combi) {
    return slot.sourceID == source && variantSlotCombi(slot) == combi;
}

} // namespace

std::optional<CombiVariantSlot> CombiEditorController::variantSlot(const SoundDetail& detail) const {
    const KronosProject* project = shownProject();
    if (project == nullptr || detail.entry.address.kind != PCGObjectKind::combi || !detail.draftSlotID ||
        !detail.sourceID) {
        return std::nullopt;
    }
    for (const DraftSetlist& setlist : project->draftSetlists) {
        const auto found = std::ranges::find(setlist.slots, *detail.draftSlotID, &DraftSlot::id);
        if (found == setlist.slots.end()) {
            continue;
        }
        // Slot ids are unique within a project: the first match decides.
        if (!playsCombiOf(*found, *detail.sourceID, detail.entry.address)) {
            return std::nullopt;
        }
        return CombiVariantSlot{setlist.id, setlist.name, *found};
    }
    return std::nullopt;
}

std::optional<CombiVariantControls> CombiEditorController::combiVariantControls(const SoundDetail& detail) const {
    std::optional<CombiVariantSlot> place = variantSlot(detail);
    if (!place) {
        return std::nullopt;
    }
    const KronosProject& project = *shownProject();
    CombiVariantControls controls;
    for (const DraftSetlist& setlist : project.draftSetlists) {
        controls.usage += static_cast<std::size_t>(std::ranges::count_if(setlist.slots, [&](const DraftSlot& slot) {
            return playsCombiOf(slot, place->slot.sourceID, detail.entry.address);
        }));
    }
    const auto source = std::ranges::find(project.sources, place->slot.sourceID, &SourceVersion::id);
    controls.ownVariant = source != project.sources.end() && source->combiVariant.has_value();
    controls.place = std::move(*place);
    return controls;
}

void CombiEditorController::createCombiVariant(const SoundDetail& detail) {
    guarded([this, detail] { startCombiVariant(detail); });
}

void CombiEditorController::startCombiVariant(const SoundDetail& detail) {
    const std::optional<CombiVariantSlot> place = variantSlot(detail);
    if (tasks_.loading() || !place || !project_.projectURL()) {
        return;
    }
    const UUID setlist = place->setlistID;
    const UUID slot = place->slot.id;
    tasks_.setStatus(QStringLiteral("Lege eigene Combi-Variante an …"));
    // The core removes a half-made variant archive on every failure and checks for a cancel once more
    // right before it commits, so the creation may be cancelled like any copy of files.
    project_.commit<UUID>(
        kCombiVariantKey, TaskRunner::Cancellation::allowed,
        [setlist, slot, expected = place->slot.sourceID, projectURL = *project_.projectURL()] {
            return ProjectCombiVariant::create(slot, setlist, expected, projectURL,
                                               WholeSetExporter::exportWriters().exportFolders);
        },
        [this](const TaskOutcome<UUID>& outcome) {
            tasks_.setStatus(QStringLiteral("Combi-Variante nicht angelegt: %1")
                                 .arg(outcome.error ? describe(outcome.error)
                                                    : QString::fromUtf8(Cancelled().what())));
            Q_EMIT changed();
        },
        // The variant is committed whatever the read-back brings; when the project could not be read back
        // the session says so after this sentence and the detail stays as it was.
        [this, setlist, slot](const UUID& variant) {
            // The detail opens once the commit no longer counts as running work, which would refuse it.
            QMetaObject::invokeMethod(
                this, [this, setlist, slot, variant] { reopenVariantSlot(setlist, slot, variant); },
                Qt::QueuedConnection);
            return QStringLiteral("Eigene Combi-Variante angelegt.");
        });
}

void CombiEditorController::reopenVariantSlot(const UUID& setlist, const UUID& slot, const UUID& variant) {
    const KronosProject* project = shownProject();
    if (project == nullptr) {
        return;
    }
    const auto list = std::ranges::find(project->draftSetlists, setlist, &DraftSetlist::id);
    if (list == project->draftSetlists.end()) {
        return;
    }
    const auto found = std::ranges::find(list->slots, slot, &DraftSlot::id);
    // A slot that does not play the variant comes from a project that was not read back (or was changed
    // again elsewhere): the detail on display stays.
    if (found == list->slots.end() || found->sourceID != variant) {
        return;
    }
    const DraftSlot reopened = *found;
    details_.closeDetails();
    variantAnnouncement_.emplace(slot, variant);
    details_.openDraftDetail(reopened);
}

void CombiEditorController::announceCombiVariant() {
    if (!variantAnnouncement_) {
        return;
    }
    const std::optional<SoundDetail>& detail = details_.detail();
    const bool reopened = detail && detail->draftSlotID == variantAnnouncement_->first &&
                          detail->sourceID == variantAnnouncement_->second;
    variantAnnouncement_.reset();
    if (reopened) {
        // Said again once the detail's own loading has written its status.
        QMetaObject::invokeMethod(
            this, [this] { tasks_.setStatus(QStringLiteral("Eigene Combi-Variante angelegt.")); },
            Qt::QueuedConnection);
    }
}

} // namespace tessaro::app
