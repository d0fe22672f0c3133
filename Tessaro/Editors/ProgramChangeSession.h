#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "Document/KronosProject.h"
#include "SoundEditing/ProgramChange.h"
#include "Tessaro/Common/RefreshClock.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

// One program the dialog offers: its address, the name to show (the project's name for it winning, shown
// verbatim; empty for a program without a name) and its slot label ("Program U-A 005").
struct ProgramChangeRow {
    PCGObjectAddress address;
    QString name;
    QString label;

    bool operator==(const ProgramChangeRow&) const = default;
};

// One slot of the program's effect chain. A slot holding "No Effect" is a link of the chain and cannot
// be chosen; any other is a switch, on while the selection takes it over.
struct ProgramEffectChainRow {
    int slot = 0;
    bool link = false;
    QString text; // a switch's label, "IFX 1 · <effect>"; empty for a link, which the view names
    bool on = false;
    QString targetText; // "→ IFX 7" where the first placement of the slot lands; empty without one

    bool operator==(const ProgramEffectChainRow&) const = default;
};

// One insert-effect slot of the combi as the usage check found it.
struct ProgramEffectUsageEntry {
    QString title;       // "IFX 4 · <effect>"
    QStringList reasons; // who uses the slot (German texts); empty for a free slot
    bool used = false;

    bool operator==(const ProgramEffectUsageEntry&) const = default;
};

// What the effect section of the dialog shows for a preview, in German for the view to translate.
struct ProgramEffectView {
    // "2 Plätze benötigt · 1 frei · 2 aufräumbar"; none without a usage report.
    std::optional<QString> summary;
    QString chainText; // "IFX 1 → IFX 2"; empty without a chain
    std::vector<ProgramEffectChainRow> chain;
    std::optional<QString> cleanup; // the slots set to "No Effect" to free them; none when there are none
    std::vector<QString> shared;    // the texts about the program's master and total effects
    std::vector<ProgramEffectUsageEntry> usage;

    bool operator==(const ProgramEffectView&) const = default;
};

// The effect section of `preview` with the IFX selection `selectedIFX` (none: the whole chain).
ProgramEffectView programEffectView(const ProgramChangePreview& preview,
                                    const std::optional<std::set<int>>& selectedIFX);

// The IFX selection after chain slot `slot` was switched `on` or off: from `selectedIFX` (none: every slot
// of `chain`), without the chain's "No Effect" links, with `slot` added or removed. Switching off the last
// slot leaves an empty selection, which is not none.
std::set<int> switchedIFX(const std::vector<IFXSlotUsage>& chain,
                          const std::optional<std::set<int>>& selectedIFX, int slot, bool on);

// The programs a dialog offers, named and labelled for one project, each with the text a search looks in
// (display name, a blank and the slot label, lower-cased by the rules of the search's language).
struct ProgramChangeList {
    std::vector<ProgramChangeRow> rows;
    std::vector<std::string> searchTexts;
};

// The offered programs of `context` for `project`, in the context's order: a program removed from the
// whole-set base only where the library redirects its slot. Pure; any thread.
ProgramChangeList programChangeList(const ProgramChangeContext& context, const KronosProject& project,
                                    const std::string& locale);

// The state of one program change dialog, one per context: the program chosen, the effect options, the
// search text and the preview of the current choice. The list of programs is built in the background
// when the dialog starts and again for a changed project (thousands of names: the window stays
// responsive meanwhile, programsLoading() tells the view). A preview is made in the background 0.15 s
// after the choice (program, options or project) last changed, so that clicking quickly through programs
// prepares once, for the one the user stops at; a newer choice drops the run of an older one. The search
// only filters the list. Applying hands the preview to the window's apply action and finishes the
// session on success. Interface thread only.
class ProgramChangeSession : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPreparationPause{150};

    // Makes the preview of a choice; any thread.
    using Prepare = std::function<ProgramChangePreview(
        const KronosProject& project, const UUID& sourceID, const PCGObjectAddress& combi, int timbre,
        const PCGObjectAddress& program, const ProgramChangeOptions& options)>;
    // Stores a preview; hands none on success, else the text to show.
    using Apply = std::function<void(const ProgramChangePreview& preview,
                                     std::function<void(std::optional<QString>)> done)>;

    // `locale` names the language the search compares in ("de", "tr" …). `project` is the window's project
    // as a shared value (ProjectSession::sharedProject): the background work reads it, nothing copies it.
    ProgramChangeSession(ProgramChangeContext context, std::shared_ptr<const KronosProject> project,
                         TaskRunner& tasks, RefreshClock& clock, Apply apply, std::string locale,
                         Prepare prepare = ProgramChange::prepare, QObject* parent = nullptr);
    // Gives up a waiting or running preparation.
    ~ProgramChangeSession() override;

    const ProgramChangeContext& context() const noexcept { return context_; }
    const KronosProject& project() const noexcept { return *project_; }
    const PCGObjectAddress& selected() const noexcept { return selected_; }
    const ProgramChangeOptions& options() const noexcept { return options_; }
    const QString& query() const noexcept { return query_; }
    const std::optional<ProgramChangePreview>& preview() const noexcept { return preview_; }
    // The last failure of preparing or applying.
    const std::optional<QString>& error() const noexcept { return error_; }
    bool preparing() const noexcept { return preparing_; }
    bool saving() const noexcept { return saving_; }
    // Identifies one preparation: the project's revision, the program, the three switches and the IFX
    // selection ("all" for none, else the slots ascending, joined by ",").
    QString key() const;

    // The programs offered, in the context's order: a program removed from the whole-set base only where
    // the library redirects its slot, and with a search text only those whose name and label contain it.
    // Empty until the list was built.
    const std::vector<ProgramChangeRow>& programs() const noexcept { return shownPrograms_; }
    // The list of programs is being built (at the start, or again for a changed project).
    bool programsLoading() const noexcept { return programsLoading_; }
    // What the effect section shows; none without a preview.
    std::optional<ProgramEffectView> effectView() const;
    // The apply button acts: a preview that can be applied, nothing preparing or saving.
    bool canApply() const;

    // Builds the list of programs and prepares the initial choice: when the dialog appears.
    void start();
    // Chooses `program` and takes over its whole chain again.
    void select(const PCGObjectAddress& program);
    void setQuery(const QString& query);
    void setCopyEffects(bool copy);
    void setCopyMFX(bool copy);
    void setCopyTFX(bool copy);
    // A chain slot's switch (see switchedIFX).
    void switchIFX(int slot, bool on);
    // "Combi-Effekte behalten und nur Program wechseln": every option back to its start.
    void keepCombiEffects();
    // The window's project changed while the dialog is open: prepared again against it, and the list built
    // again; an equal project changes nothing.
    void setProject(std::shared_ptr<const KronosProject> project);
    // Hands the preview to the apply action; the result is shown, or the session finishes.
    void apply();

Q_SIGNALS:
    // Emitted after anything the dialog shows changed.
    void changed();
    // Emitted once the change was stored; the dialog closes.
    void finished();

private:
    void setOptions(ProgramChangeOptions options);
    void setFlag(bool ProgramChangeOptions::*flag, bool on);
    // Starts the pause of a new preparation when the key changed since the last one.
    void prepareIfChanged();
    void schedule();
    void launch();
    void loadPrograms();
    void filterPrograms();

    ProgramChangeContext context_;
    std::shared_ptr<const KronosProject> project_;
    TaskRunner& tasks_;
    RefreshClock& clock_;
    Apply apply_;
    std::string locale_;
    Prepare prepare_;
    QString runKey_;
    QString listKey_;
    ProgramChangeList list_;
    std::vector<ProgramChangeRow> shownPrograms_;
    bool programsLoading_ = false;
    PCGObjectAddress selected_;
    ProgramChangeOptions options_;
    QString query_;
    std::optional<ProgramChangePreview> preview_;
    std::optional<QString> error_;
    bool preparing_ = false;
    bool saving_ = false;
    UUID revision_ = UUID::random();
    QString preparedKey_;
    std::unique_ptr<RefreshClock::Wait> wait_;
};

} // namespace tessaro::app
