/*
 * Joins the rows of the library's source and target side into one answer for the dialog and passes
 * the library's changes on as rowsChanged. sides() gives nothing until neither side is loading, so
 * listeners ask again after each signal.
 */
#include "Tessaro/Library/LibrarySetlistRows.h"

namespace tessaro::app {

LibrarySetlistRows::LibrarySetlistRows(LibraryController& library, QObject* parent)
    : QObject(parent), library_(library) {
    connect(&library_, &LibraryController::rowsApplied, this, &LibrarySetlistRows::rowsChanged);
    // A failed build shows its issue without new rows, and a finished one ends the loading state.
    connect(&library_, &LibraryController::paneChanged, this, &LibrarySetlistRows::rowsChanged);
}

std::optional<LibrarySetlistSides> LibrarySetlistRows::sides() const {
    if (library_.loading(LibrarySide::source) || library_.loading(LibrarySide::target)) {
        return std::nullopt;
    }
    return LibrarySetlistSides{library_.rows(LibrarySide::source), library_.rows(LibrarySide::target), issue()};
}

QString LibrarySetlistRows::issue() const {
    for (const LibrarySide side : {LibrarySide::source, LibrarySide::target}) {
        // Only a side that lists nothing reports its issue; the source is asked first, so its
        // message wins when both failed.
        if (!library_.loading(side) && library_.rows(side).empty() && !library_.issues(side).empty()) {
            return QString::fromStdString(library_.issues(side).front());
        }
    }
    return {};
}

} // namespace tessaro::app
