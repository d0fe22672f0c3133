/*
 * Reads the sound rows of the open source and of the working project in the background and keeps
 * the last result for the interface thread. refresh() copies its inputs out of the two sessions,
 * read() turns them into two row lists without touching the object, and the completion stores them
 * and emits rowsChanged().
 */
#include "Tessaro/Controllers/LibrarySetlistRows.h"

#include "Browser/SoundBrowserInventory.h"
#include "PCG/PCGInspectionCache.h"
#include "Support/Error.h"
#include "Tessaro/Controllers/ErrorDescription.h"

namespace tessaro::app {

namespace {

const QString kLibraryRowsKey = QStringLiteral("librarySetlistRows");

// Keeps the first failure's sentence; a cancellation is no failure and passes on.
void noteFailure(QString& issue, const std::exception_ptr& error) {
    // Rethrowing gives access to the type behind the pointer. The Cancelled handler has to stand
    // before the catch-all, or a cancelled read would be noted as a failed side.
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // When both sides fail, the source's sentence stays, because that side is read first.
        if (issue.isEmpty()) {
            issue = describe(error);
        }
    }
}

} // namespace

LibrarySetlistRows::LibrarySetlistRows(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                                       QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), source_(source) {}

LibrarySetlistSides LibrarySetlistRows::read(const std::optional<std::filesystem::path>& sourceURL,
                                             const std::optional<UUID>& sourceID,
                                             const std::optional<KronosProject>& project) {
    LibrarySetlistSides sides;
    PCGInspectionCache& cache = PCGInspectionCache::shared();
    if (sourceURL) {
        // Each side has its own try block, so an unreadable source still leaves the project's rows
        // listed.
        try {
            sides.source = SoundBrowserInventory::source(*sourceURL, sourceID, cache).rows;
        } catch (...) {
            noteFailure(sides.issue, std::current_exception());
        }
    }
    if (project) {
        try {
            sides.target = SoundBrowserInventory::project(*project, cache).rows;
        } catch (...) {
            noteFailure(sides.issue, std::current_exception());
        }
    }
    return sides;
}

void LibrarySetlistRows::refresh() {
    // The inputs are copied here because the job runs on another thread while the sessions may
    // move on.
    const std::optional<std::filesystem::path> sourceURL = source_.sourceURL();
    const std::optional<SourceVersion>& version = source_.sourceVersion();
    const std::optional<UUID> sourceID = version ? std::optional<UUID>(version->id) : std::nullopt;
    const std::optional<KronosProject> project = project_.project();
    tasks_.runQuietly<LibrarySetlistSides>(
        kLibraryRowsKey, [sourceURL, sourceID, project] { return read(sourceURL, sourceID, project); },
        [this](TaskOutcome<LibrarySetlistSides> outcome) {
            if (outcome.value) {
                sides_ = std::move(*outcome.value);
            } else if (outcome.error) {
                sides_ = LibrarySetlistSides{{}, {}, describe(outcome.error)};
            } else {
                // Neither value nor error means the read was given up: the earlier rows stay and
                // no signal is sent.
                return;
            }
            Q_EMIT rowsChanged();
        });
}

} // namespace tessaro::app
