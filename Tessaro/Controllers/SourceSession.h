#pragma once

#include "Document/SourceVersion.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGSetListReader.h"
#include "Tessaro/Controllers/AppSettings.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::app {

// What a "select the page" command of a set-list panel takes: the slots of the page shown, or all.
enum class SelectionScope { page, all };

// The PCG file the window browses, read-only, as its source: its set-list slots and catalog, and which
// source of the working project it is. The file and its side files are never written; a known project
// source only gets its new place recorded in the project. Interface thread only.
class SourceSession : public QObject {
    Q_OBJECT

public:
    static constexpr int kSlotsPerSetlist = 128;
    static constexpr int kSlotsPerPage = 16;
    static constexpr int kPages = kSlotsPerSetlist / kSlotsPerPage;

    SourceSession(TaskRunner& tasks, ProjectSession& project, WorkspaceGuard& guard, AppSettings& settings,
                  QObject* parent = nullptr);

    // Opens `pcg` once the guard lets it (nothing while work runs; behind the unsaved-changes question
    // while an editor holds values). `expectedSourceID` names the project or remembered source the user
    // picked; none for a file chosen in a file dialog.
    void open(const std::filesystem::path& pcg, const std::optional<UUID>& expectedSourceID);

    // Opens `pcg` without the guard. Reads the side files' fingerprint and the PCG (through the shared
    // inspection cache) in the background, matches the file against the project's sources and records
    // a matched source's new place in the project; then the file becomes the open source, is remembered
    // and the status line counts its slots. A failure writes "Datei nicht lesbar: " and the reason and
    // keeps the previous source open. Runs to its end once started.
    void openUnchecked(const std::filesystem::path& pcg, const std::optional<UUID>& expectedSourceID);

    // Puts `source` first in the remembered sources (one entry per fingerprint and per path) and takes its
    // fingerprint off the hidden list. A list that cannot be encoded is left as stored.
    void rememberBrowserSource(const SourceVersion& source);
    // Takes every remembered entry of `source`'s fingerprint off the list and hides the fingerprint (a
    // project source too, until it is opened again): "Quelle aus der Auswahl entfernt. Dateien und
    // übernommene Klänge bleiben erhalten.". No file and nothing of the project changes.
    void removeBrowserSource(const SourceVersion& source);
    // Empties the stored remembered and hidden sources (the session that knew them has ended).
    void forgetBrowserSources();
    // Lets go of the open source: no file, no slots or catalog, no selection, "Keine Quelle geöffnet".
    void closeSource();
    // The remembered sources as stored; an unreadable value counts as none.
    std::vector<SourceVersion> rememberedSources() const;
    // The hidden fingerprints as stored; an unreadable value counts as none.
    std::vector<std::string> hiddenBrowserSources() const;
    // The sources the source menu offers: the project's sources in project order, then the remembered
    // ones, newest first; without combi variants, sources without a PCG path and hidden fingerprints,
    // and only the first source of each fingerprint. Worked out afresh on every call.
    std::vector<SourceVersion> availableBrowserSources() const;
    // The menu's label of `source` (data, shown verbatim): its file name, with " · " and the first eight
    // digits of its fingerprint while another offered source has a file of that name, and " ✓" while it
    // is the open source; the id for a source without path.
    QString browserSourceTitle(const SourceVersion& source) const;

    const std::optional<std::filesystem::path>& sourceRoot() const noexcept { return sourceRoot_; }
    const std::optional<std::filesystem::path>& sourceURL() const noexcept { return sourceURL_; }
    const std::optional<SourceVersion>& sourceVersion() const noexcept { return sourceVersion_; }
    // The file name of the open source; "Keine Quelle geöffnet" (to be translated) while none is open.
    const QString& sourceName() const noexcept { return sourceName_; }
    // The open source's file name without its extension; "Keine Quelle geöffnet" (to be translated)
    // while none is open.
    QString sourceSetTitle() const;
    // Every slot of the open source, 128 per set list in file order, and its programs and combis: those
    // of the snapshot the inspection cache gave, which the session shares instead of copying.
    const std::vector<PCGSlotSummary>& slots() const noexcept;
    const std::vector<PCGCatalogEntry>& catalog() const noexcept;
    // The source's set lists as (number, name), from the first slot of each block of 128.
    std::vector<std::pair<int, std::string>> setlists() const;
    // The slot `slot` of set list `selectedList`; null when the source has none there.
    const PCGSlotSummary* slot(int slot) const;

    // The set list shown (0–127) and its page of 16 slots (0–7). Choosing another set list returns to
    // page 0 and lets the slot selection go; the selection survives page changes.
    int selectedList() const noexcept { return selectedList_; }
    void setSelectedList(int setlist);
    int sourcePage() const noexcept { return sourcePage_; }
    void setSourcePage(int page);

    // The search text of the source panel. A slot matches while it is empty, or when the slot's name or
    // the name of the program or combi it plays contains it, in any case.
    const QString& search() const noexcept { return search_; }
    void setSearch(const QString& search);
    bool matchesSearch(const PCGSlotSummary& slot) const;

    // While on, a plain click toggles a slot as a Strg-click does.
    bool sourceMultiMode() const noexcept { return sourceMultiMode_; }
    void setSourceMultiMode(bool on);

    // The selected slot numbers of the shown set list, and the focused one.
    const std::set<int>& selectedSourceSlots() const noexcept { return selectedSourceSlots_; }
    const std::optional<int>& selectedSlot() const noexcept { return selectedSlot_; }
    // A click on slot `slot` (nothing while work runs): Umschalt selects the range from the anchor (added
    // to the selection with Strg), Strg or the multi-selection mode toggles the slot, a plain click
    // selects it alone; the focused slot follows.
    void selectSource(int slot, Qt::KeyboardModifiers modifiers);
    // Selects the slots of the page shown (added to the selection while `adding`, which callers set for
    // the multi-selection mode or a held Strg key) or of the whole set list.
    void selectSourcePage(SelectionScope scope, bool adding);
    // Slot `slot` alone becomes the selection and the focused slot.
    void selectSingleSourceSlot(int slot);
    // The slots `slots` (at least one) become the selection, the smallest of them the focused slot.
    void selectSourceSlots(std::set<int> slots);
    // "Auswahl aufheben".
    void clearSourceSelection();
    // The slots a take-over takes: those of the shown set list whose numbers are selected (or the focused
    // slot while none is), in slot order; selected numbers the source lacks are left out.
    std::vector<PCGSlotSummary> chosenSlots() const;
    // The drag text of source tile `slot`: the selected slots when it is one of them, else the slot
    // alone, with the open source's version and the shown set list; empty without an open source.
    QString sourceDragPayload(int slot) const;

Q_SIGNALS:
    // Emitted after another file became the open source (or the same file again); views rebuild.
    void sourceChanged();
    // Emitted after the shown set list, the page, the search, the multi-selection mode or the selected
    // slots changed.
    void selectionChanged();

private:
    struct Opened;

    void apply(Opened opened, const std::filesystem::path& pcg);
    void writeHidden(std::vector<std::string> hidden);
    void writeRemembered(const std::vector<SourceVersion>& remembered);
    // The focused slot with its rule: none empties the selection, a slot outside it becomes the
    // selection alone.
    void setSelectedSlot(std::optional<int> slot);
    void forgetSelection();

    TaskRunner& tasks_;
    ProjectSession& project_;
    WorkspaceGuard& guard_;
    AppSettings& settings_;
    std::optional<std::filesystem::path> sourceRoot_;
    std::optional<std::filesystem::path> sourceURL_;
    std::optional<SourceVersion> sourceVersion_;
    QString sourceName_ = QStringLiteral("Keine Quelle geöffnet");
    std::shared_ptr<const PCGInspectionSnapshot> snapshot_; // of the open source; null while none is open
    int selectedList_ = 0;
    int sourcePage_ = 0;
    QString search_;
    bool sourceMultiMode_ = false;
    std::set<int> selectedSourceSlots_;
    std::optional<int> selectedSlot_;
    std::optional<int> sourceSelectionAnchor_;
};

// The project source that the file `pcg` with metadata fingerprint `fingerprint` is: first one of the
// fingerprint that is the expected source or (not being a combi variant) was last seen at the same file,
// links resolved; else the first non-variant source of the fingerprint wherever it lies; else none.
std::optional<UUID> matchedProjectSource(const KronosProject& project, const std::string& fingerprint,
                                         const std::optional<UUID>& expectedSourceID,
                                         const std::filesystem::path& pcg);

} // namespace tessaro::app
