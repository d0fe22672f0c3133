#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace tessaro::app {

// The sounds the dialog "Zur Setlist hinzufügen …" offers: those of the open source and those of the
// project seen as its target set.
struct LibrarySetlistSides {
    std::vector<SoundBrowserRow> source;
    std::vector<SoundBrowserRow> target;
    // Why a side lists nothing (the German sentence of its failure); empty when both were read.
    QString issue;
};

// The one place the dialog takes its rows from. It reads both sides in the background for the source and
// project the window shows when asked; whatever the window lists of them by itself can take its place
// here without the dialog noticing. Interface thread only.
class LibrarySetlistRows : public QObject {
    Q_OBJECT

public:
    LibrarySetlistRows(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                       QObject* parent = nullptr);

    // The rows last read; none before the first read has ended.
    const std::optional<LibrarySetlistSides>& sides() const noexcept { return sides_; }
    // Reads both sides anew for the source and project shown now; a read still running is given up.
    void refresh();

    // Both sides of `sourceURL` (stamped with `sourceID`) and `project`, through the shared inspection
    // cache; off the interface thread. A side that cannot be read lists nothing and says why; a
    // cancellation passes through.
    static LibrarySetlistSides read(const std::optional<std::filesystem::path>& sourceURL,
                                    const std::optional<UUID>& sourceID,
                                    const std::optional<KronosProject>& project);

Q_SIGNALS:
    // Emitted after a read ended and sides() holds its rows.
    void rowsChanged();

private:
    TaskRunner& tasks_;
    ProjectSession& project_;
    SourceSession& source_;
    std::optional<LibrarySetlistSides> sides_;
};

} // namespace tessaro::app
