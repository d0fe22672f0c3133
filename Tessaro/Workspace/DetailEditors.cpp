/*
 * Resets the editors' selection when the id of the shown sound changes and reloads them through
 * the registered hooks. A missing hook is skipped, so the selection works before the editor views
 * have registered.
 */
#include "Tessaro/Workspace/DetailEditors.h"

namespace tessaro::app {

DetailEditors::DetailEditors(SoundDetails& details, WorkspacePresenter& presenter, QObject* parent)
    : QObject(parent), details_(details), presenter_(presenter) {
    // Taking over the id already shown keeps a first signal for that same sound from counting as a
    // change.
    if (details_.detail()) {
        shown_ = details_.detail()->id();
    }
    connect(&details_, &SoundDetails::detailChanged, this, &DetailEditors::detailChanged);
}

void DetailEditors::loadCombiEditor(int timbre) const {
    if (hooks_.loadCombiEditor) {
        hooks_.loadCombiEditor(timbre);
    }
}

void DetailEditors::loadSoundEditor(bool resetNavigation) const {
    if (hooks_.loadSoundEditor) {
        hooks_.loadSoundEditor(resetNavigation);
    }
}

void DetailEditors::setCombiSelection(std::set<int> selection, std::optional<int> anchor) {
    if (selection == selectedCombiTimbres_ && anchor == combiSelectionAnchor_) {
        return;
    }
    selectedCombiTimbres_ = std::move(selection);
    combiSelectionAnchor_ = anchor;
    Q_EMIT combiSelectionChanged();
}

// Unlike setCombiSelection this does not compare first: focusing the timbre already selected loads
// the editor and emits again.
void DetailEditors::focusTimbre(int timbre) {
    selectedCombiTimbres_ = {timbre};
    combiSelectionAnchor_ = timbre;
    loadCombiEditor(timbre);
    Q_EMIT combiSelectionChanged();
}

void DetailEditors::detailChanged() {
    const std::optional<SoundDetail>& detail = details_.detail();
    std::optional<std::string> shown = detail ? std::optional(detail->id()) : std::nullopt;
    // The history changes without the shown sound changing (going back to the same sound, say).
    if (shown == shown_) {
        return;
    }
    shown_ = std::move(shown);
    selectedCombiTimbres_.clear();
    combiSelectionAnchor_.reset();
    loadCombiEditor(0);
    loadSoundEditor(true);
    const std::optional<TimbreFocus>& focus = presenter_.targetUsageFocus();
    if (focus && detail && detail->sourceID == focus->sourceID && detail->entry.address == focus->address) {
        // The timbre is copied first because focus may refer to the very value the next call
        // clears. Clearing it makes the focus work once, and the return avoids a second signal
        // after the one from focusTimbre.
        const int timbre = focus->timbre;
        presenter_.setTargetUsageFocus(std::nullopt);
        focusTimbre(timbre);
        return;
    }
    Q_EMIT combiSelectionChanged();
}

} // namespace tessaro::app
