/*
 * Changes the program of one timbre in a combi the project owns, in two steps. The first hands the
 * presenter a request built from the detail on display; the second takes the resulting preview and
 * applies it as a project commit, then reloads both editors. The detail is looked up when a step
 * needs it, so a sound that was closed or replaced meanwhile ends the request silently.
 */
#include "Tessaro/Editors/CombiEditorController.h"

#include "Support/Error.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <algorithm>
#include <utility>

namespace tessaro::app {

namespace {

const QString kProgramChangeKey = QStringLiteral("applyProgramChange");
const QString kProgramChangeBusy = QStringLiteral("Das Projekt wird gerade bearbeitet. Bitte kurz warten.");

} // namespace

// Only the two ids are captured, because the opening may run after both references have gone; the
// presenter is captured by reference and must still exist by then.
void CombiEditorController::openProgramChange(const SoundDetail& detail, const DetailTimbre& timbre,
                                              WorkspacePresenter& presenter) {
    // The parked opening looks at the sound when it runs: after "Speichern" the saved program is the one
    // preselected, after "Verwerfen" the one stored before.
    guarded([this, &presenter, id = detail.id(), timbre = timbre.id] {
        const DetailTimbre* found = ownedShownTimbre(id, timbre);
        if (found == nullptr) {
            return;
        }
        const SoundDetail& shown = *details_.detail();
        presenter.presentProgramChange({UUID::random(), *shown.sourceID, shown.entry.address, timbre,
                                        effectiveCombiProgram(shown, *found), shown.programs});
    });
}

// The pointer leads into the detail held by details_, so it must be used at once and not kept
// across a reload. Null means another sound, a combi not owned, or an unknown timbre id.
const DetailTimbre* CombiEditorController::ownedShownTimbre(const std::string& detailID, int timbre) const {
    const std::optional<SoundDetail>& shown = details_.detail();
    if (!shown || shown->id() != detailID || !ownsCombi(*shown)) {
        return nullptr;
    }
    const auto found = std::ranges::find(shown->timbres, timbre, &DetailTimbre::id);
    return found == shown->timbres.end() ? nullptr : &*found;
}

void CombiEditorController::applyProgramChange(const ProgramChangePreview& preview,
                                               std::function<void(std::optional<QString>)> done) {
    // Refused before saving_ is set, so this way out has nothing to reset.
    if (tasks_.loading() || !project_.projectURL()) {
        done(kProgramChangeBusy);
        return;
    }
    saving_ = true;
    project_.commit<bool>(
        kProgramChangeKey, TaskRunner::Cancellation::allowed,
        [preview, projectURL = *project_.projectURL()] {
            ProgramChange::apply(preview, projectURL);
            return true;
        },
        [this, done](const TaskOutcome<bool>& outcome) {
            saving_ = false;
            Q_EMIT changed();
            // An outcome without an error is a cancel, which is reported with the text of
            // Cancelled.
            done(outcome.error ? describe(outcome.error) : QString::fromUtf8(Cancelled().what()));
        },
        [this, done](const bool&) {
            saving_ = false;
            loadCombiEditor(selectedTimbreIndex_);
            editors_.loadSoundEditor(true);
            done(std::nullopt);
            return QStringLiteral(
                "Programwechsel gespeichert. Effekte und Routing gemäß Vorschau übernommen. "
                "Rückgängig mit Strg+Z.");
        });
}

} // namespace tessaro::app
