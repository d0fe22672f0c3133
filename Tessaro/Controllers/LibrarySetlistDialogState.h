#pragma once

#include "Tessaro/Controllers/SetlistController.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {

// One of the 16 cells of the dialog's slot grid, as its tile shows it.
struct LibrarySetlistCell {
    int position = 0;
    QString name; // the slot's name, verbatim; empty for a free position
    QString kind; // "COMBI", "PROG" or "SONG"; empty for a free position
    int color = 0;
    bool selected = false;
    bool empty = true;

    bool operator==(const LibrarySetlistCell&) const = default;
};

// The state of the dialog "Zur Setlist hinzufügen …" for one request, and everything it shows worked out
// from it, so that the view only presents. The state is set once from the request and then changes by
// the controls; the inputs (project, rows) are handed in again whenever the window's change, and every
// derived value is worked out afresh from them on each call.
class LibrarySetlistDialogState {
public:
    static constexpr int kPrograms = 0;
    static constexpr int kCombis = 1;
    static constexpr std::int64_t kAllBanks = -1;
    static constexpr int kCellsPerPage = SetlistController::kPositionsPerPage;

    LibrarySetlistDialogState(LibrarySetlistRequest request, KronosProject project,
                              std::vector<SoundBrowserRow> sourceRows, std::vector<SoundBrowserRow> targetRows);

    // The side the dialog starts on: with an initial sound, the target library exactly when it lists
    // that sound (same id, source and file); without one, the target library when it lists anything.
    static bool initialTarget(const LibrarySetlistRequest& request, const std::vector<SoundBrowserRow>& targetRows);

    // The inputs the window passes: the project shown (the request's own while it shows none) and both
    // sides' rows. The state stays as the user set it.
    void setInputs(KronosProject project, std::vector<SoundBrowserRow> sourceRows,
                   std::vector<SoundBrowserRow> targetRows);

    const LibrarySetlistRequest& request() const noexcept { return request_; }
    const KronosProject& project() const noexcept { return project_; }
    bool startedOnTarget() const noexcept { return initialTarget_; }

    // Programs (0) or combis (1); another kind forgets the chosen sound and the bank filter.
    int kind() const noexcept { return kind_; }
    void setKind(int kind);
    // The target library's rows (true) or the open source's; the other side forgets the same.
    bool targetSounds() const noexcept { return targetSounds_; }
    void setTargetSounds(bool target);
    const QString& search() const noexcept { return search_; }
    void setSearch(const QString& search) { search_ = search; }
    std::int64_t bank() const noexcept { return bank_; }
    void setBank(std::int64_t bank) { bank_ = bank; }
    const std::optional<std::string>& soundID() const noexcept { return soundID_; }
    void setSoundID(std::optional<std::string> id) { soundID_ = std::move(id); }
    const UUID& listID() const noexcept { return listID_; }
    void setListID(const UUID& id) { listID_ = id; }
    int position() const noexcept { return position_; }
    void setPosition(int position);
    // The page of the slot grid (0–7); a position off the new page moves to its first position.
    int page() const noexcept { return page_; }
    void setPage(int page);

    // The instrument's label of bank `bank` for the chosen kind ("U-D", "I-A", "Bank 10").
    QString bankName(std::int64_t bank) const;
    // The row's bank label and its index, "U-D 005".
    QString addressLabel(const SoundBrowserRow& row) const;
    // "setlist-dialog/<request id>/<row id>": what a row dragged out of the list carries.
    QString dragValue(const SoundBrowserRow& row) const;
    // The chosen side's rows of the chosen kind with their initial sound, sorted by bank and index.
    std::vector<SoundBrowserRow> availableRows() const;
    // The banks of availableRows, ascending.
    std::vector<std::int64_t> banks() const;
    // availableRows passing the bank filter and the search.
    std::vector<SoundBrowserRow> rows() const;
    // The chosen row while the list shows it.
    std::optional<SoundBrowserRow> sound() const;
    // The chosen set list of the project; null when it has none of that id.
    const DraftSetlist* list() const;
    // The chosen position holds a slot, which a placement replaces.
    bool occupied() const;
    // The cells of the page shown, in position order.
    std::vector<LibrarySetlistCell> cells() const;
    // The set-list menu's entries: "%03d · name" for each set list of the project in order.
    std::vector<std::pair<UUID, QString>> setlistEntries() const;

    // A text drop on the cell of `position`: the row it names among those listed, which becomes the chosen
    // sound at that position, for placing at once; none (changing nothing) while `busy`, for anything but
    // one text, for a text that names no listed row of this request, or without a set list.
    std::optional<SoundBrowserRow> drop(const QStringList& texts, int position, bool busy);
    // The row drop() would take for `texts`, changing nothing.
    std::optional<SoundBrowserRow> droppedRow(const QStringList& texts, bool busy) const;

private:
    PCGObjectKind objectKind() const;
    std::int64_t displayBank(const SoundBrowserRow& row) const;

    LibrarySetlistRequest request_;
    KronosProject project_;
    std::vector<SoundBrowserRow> sourceRows_;
    std::vector<SoundBrowserRow> targetRows_;
    bool initialTarget_ = false;
    bool targetSounds_ = false;
    int kind_ = kPrograms;
    QString search_;
    std::int64_t bank_ = kAllBanks;
    std::optional<std::string> soundID_;
    UUID listID_;
    int position_ = 0;
    int page_ = 0;
};

} // namespace tessaro::app
