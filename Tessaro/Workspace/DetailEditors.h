#pragma once

#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QObject>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tessaro::app {

// How the editors of the detail page load the shown sound; registered by the editor views.
struct DetailEditorHooks {
    // Loads the combi editor for `timbre` of the shown combi.
    std::function<void(int timbre)> loadCombiEditor;
    // Loads the sound editor; `resetNavigation` starts it at its first page.
    std::function<void(bool resetNavigation)> loadSoundEditor;
};

// The editors' state that belongs to the sound shown: the selected rows of the combi editor. Whenever
// another sound is shown, or the detail closes, the selection is emptied and the editors load afresh, so
// that nothing chosen for one sound carries over to the next; a timbre focus waiting for a combi is taken
// once that combi shows. Interface thread only.
class DetailEditors : public QObject {
    Q_OBJECT

public:
    DetailEditors(SoundDetails& details, WorkspacePresenter& presenter, QObject* parent = nullptr);

    const std::set<int>& selectedCombiTimbres() const noexcept { return selectedCombiTimbres_; }
    const std::optional<int>& combiSelectionAnchor() const noexcept { return combiSelectionAnchor_; }

    void setEditorHooks(DetailEditorHooks hooks) { hooks_ = std::move(hooks); }
    // Loads the sound editor through its hook (nothing without one), as after a change stored elsewhere.
    void loadSoundEditor(bool resetNavigation) const;
    // Replaces the selected rows and the anchor of Shift-click ranges; announces a change only.
    void setCombiSelection(std::set<int> selection, std::optional<int> anchor);
    // Selects `timbre` alone, as the anchor too, and loads the combi editor for it (a jump to a timbre of
    // the combi shown).
    void focusTimbre(int timbre);

Q_SIGNALS:
    // Emitted after the combi selection changed.
    void combiSelectionChanged();

private:
    void detailChanged();
    void loadCombiEditor(int timbre) const;

    SoundDetails& details_;
    WorkspacePresenter& presenter_;
    DetailEditorHooks hooks_;
    std::optional<std::string> shown_;
    std::set<int> selectedCombiTimbres_;
    std::optional<int> combiSelectionAnchor_;
};

} // namespace tessaro::app
