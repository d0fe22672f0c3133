/*
 * Opens a PCG file as the browsed source: a task reads it and matches it against the project, then
 * apply() installs the result and emits the change signals. Set list enumeration, slot lookup,
 * selection and paging work on the state installed there. A successful opening also goes to the
 * front of a history kept in the settings and takes the file's fingerprint off the hidden list;
 * both lists are stored as JSON arrays.
 */
#include "Tessaro/Controllers/SourceSession.h"

#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Tessaro/Controllers/ErrorDescription.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kOpenKey = QStringLiteral("openSource");

// The path as a file location standardises it: absolute, "." and ".." removed, links left alone.
fs::path standardized(const fs::path& path) {
    return fs::absolute(path).lexically_normal();
}

// The path with every symbolic link resolved, then standardised; as far as it exists.
fs::path resolved(const fs::path& path) {
    // With the error_code overload a failed lookup, such as a loop of links, does not throw; the
    // path then keeps its links and is only standardised.
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path), error);
    return error ? standardized(path) : canonical.lexically_normal();
}

template <typename Value>
std::vector<Value> decodedList(const QByteArray& stored) {
    if (stored.isEmpty()) {
        return {};
    }
    try {
        const nlohmann::json json =
            nlohmann::json::parse(stored.constData(), stored.constData() + stored.size());
        if (!json.is_array()) {
            return {};
        }
        // Throws when an element does not convert, so a single bad entry empties the whole list.
        return json.get<std::vector<Value>>();
    } catch (const std::exception&) {
        return {}; // an unreadable value counts as empty; the next write replaces it
    }
}

template <typename Value>
std::optional<QByteArray> encodedList(const std::vector<Value>& values) {
    try {
        // dump() throws on text that is not valid UTF-8, which a file path may contain. Callers
        // then skip the write and the stored value stays as it was.
        return QByteArray::fromStdString(nlohmann::json(values).dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Carries the task's result to apply(), which moves the parts into the session.
struct SourceSession::Opened {
    std::vector<PCGSlotSummary> slots;
    std::vector<PCGCatalogEntry> catalog;
    std::string fingerprint;
    std::optional<UUID> matched;
    std::optional<KronosProject> reloaded; // after a recorded location
};

SourceSession::SourceSession(TaskRunner& tasks, ProjectSession& project, WorkspaceGuard& guard,
                             AppSettings& settings, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), guard_(guard), settings_(settings) {}

void SourceSession::open(const fs::path& pcg, const std::optional<UUID>& expectedSourceID) {
    // The callback holds copies of both arguments, so it does not depend on the caller's
    // references when the guard runs it.
    guard_.requestDetailNavigation([this, pcg, expectedSourceID] { openUnchecked(pcg, expectedSourceID); });
}

void SourceSession::openUnchecked(const fs::path& given, const std::optional<UUID>& expectedSourceID) {
    const fs::path pcg = fs::absolute(given);
    tasks_.setStatus(QStringLiteral("Lese ") + QString::fromStdString(pcg.filename().string()) +
                     QStringLiteral(" …"));
    // Copied before the task starts: the work below captures these values and not the session, so
    // it never reads project_.
    std::optional<KronosProject> project = project_.project();
    std::optional<fs::path> projectURL = project_.projectURL();
    tasks_.run<Opened>(
        kOpenKey, TaskRunner::Cancellation::runsToEnd,
        [pcg, expectedSourceID, project = std::move(project), projectURL = std::move(projectURL)] {
            Opened opened;
            const std::vector<fs::path> files = SourceFingerprint::metadataFiles(pcg);
            const auto snapshot = PCGInspectionCache::shared().snapshot(pcg);
            opened.fingerprint = SourceFingerprint::calculate(files);
            if (project) {
                opened.matched = matchedProjectSource(*project, opened.fingerprint, expectedSourceID, pcg);
            }
            // Needs both a match and a project location. The project is loaded again after the
            // recording so that the session can adopt the version holding the new location.
            if (opened.matched && projectURL) {
                ProjectStore::recordSourcePCGLocation(*opened.matched, pcg, *projectURL);
                opened.reloaded = ProjectStore::load(*projectURL);
            }
            opened.slots = snapshot->slots();
            opened.catalog = snapshot->catalog();
            return opened;
        },
        [this, pcg](TaskOutcome<Opened> outcome) {
            // Without a value apply() is not reached, so the source opened before stays in place
            // with its selection and page.
            if (!outcome.value) {
                if (outcome.error) { // the opening runs to its end: no cancellation to report
                    tasks_.setStatus(QStringLiteral("Datei nicht lesbar: ") +
                                     QString::fromStdString(errorDescription(outcome.error)));
                }
                return;
            }
            apply(std::move(*outcome.value), pcg);
        });
}

void SourceSession::apply(Opened opened, const fs::path& pcg) {
    // Adopted first, because the search for the matched source below reads the project from
    // project_.
    if (opened.reloaded) {
        project_.adoptReloadedProject(std::move(*opened.reloaded));
    }
    slots_ = std::move(opened.slots);
    sourceRoot_ = pcg.parent_path();
    sourceURL_ = pcg;

    const std::string folderHint = standardized(pcg).parent_path().string();
    const std::string fileHint = standardized(pcg).string();
    std::optional<SourceVersion> version;
    if (const auto& project = project_.project(); project && opened.matched) {
        const auto found =
            std::find_if(project->sources.begin(), project->sources.end(),
                         [&](const SourceVersion& source) { return source.id == *opened.matched; });
        if (found != project->sources.end()) {
            // The hints are changed in this copy only. If the matched id is not in the project by
            // now, version stays empty and the file is treated as browsed only.
            version = *found;
            version->locationHint = folderHint;
            version->pcgLocationHint = fileHint;
        }
    }
    if (!version) {
        // Browsing only: not part of the project, and a new identity at every opening.
        version = SourceVersion{UUID::random(), opened.fingerprint, folderHint,  fileHint,
                                std::nullopt,   std::nullopt,       std::nullopt};
    }
    sourceVersion_ = std::move(version);
    rememberBrowserSource(*sourceVersion_);

    sourceName_ = QString::fromStdString(pcg.filename().string());
    // Assigned directly, since setSelectedList() could emit selectionChanged() while catalog_
    // still holds the previous file's entries.
    selectedList_ = 0;
    tasks_.setStatus(QString::number(slots_.size()) +
                     QStringLiteral(" Slots geladen. Quelle bleibt unverändert."));
    sourcePage_ = 0;
    catalog_ = std::move(opened.catalog);
    // Emitted after every field is replaced, so a directly connected receiver that reads the
    // session sees the new source throughout.
    Q_EMIT sourceChanged();
    Q_EMIT selectionChanged();
}

std::vector<std::pair<int, std::string>> SourceSession::setlists() const {
    std::vector<std::pair<int, std::string>> result;
    // Takes number and name from the first slot of each block, so it relies on slots_ being
    // grouped by set list. With 128 slots to a list, 256 slots give two entries, from positions 0
    // and 128; no slots give an empty result.
    for (std::size_t first = 0; first < slots_.size(); first += kSlotsPerSetlist) {
        result.emplace_back(slots_[first].setlist, slots_[first].setlistName);
    }
    return result;
}

// The pointer refers into slots_ and is invalid once another opening replaces them; null when the
// selected list has no such slot.
const PCGSlotSummary* SourceSession::slot(int slot) const {
    // Set list n holds entries n × 128 … n × 128 + 127; the search only serves a source laid out otherwise.
    const auto position =
        static_cast<std::size_t>(selectedList_) * kSlotsPerSetlist + static_cast<std::size_t>(slot);
    if (selectedList_ >= 0 && slot >= 0 && position < slots_.size() &&
        slots_[position].setlist == selectedList_ && slots_[position].slot == slot) {
        return &slots_[position];
    }
    const auto found = std::find_if(slots_.begin(), slots_.end(), [&](const PCGSlotSummary& summary) {
        return summary.setlist == selectedList_ && summary.slot == slot;
    });
    return found == slots_.end() ? nullptr : &*found;
}

void SourceSession::setSelectedList(int setlist) {
    if (setlist == selectedList_) {
        return;
    }
    // The number is not checked against the loaded slots; for a list that does not exist slot()
    // returns null.
    selectedList_ = setlist;
    sourcePage_ = 0;
    Q_EMIT selectionChanged();
}

void SourceSession::setSourcePage(int page) {
    // Clamped before the comparison, so asking for page -1 while on page 0 changes nothing and
    // emits nothing.
    page = std::clamp(page, 0, kPages - 1);
    if (page == sourcePage_) {
        return;
    }
    sourcePage_ = page;
    Q_EMIT selectionChanged();
}

// Newest first, as rememberBrowserSource() inserts at the front.
std::vector<SourceVersion> SourceSession::rememberedSources() const {
    return decodedList<SourceVersion>(settings_.data(AppSettings::browserSourceHistoryKey));
}

std::vector<std::string> SourceSession::hiddenBrowserSources() const {
    return decodedList<std::string>(settings_.data(AppSettings::hiddenBrowserSourcesKey));
}

void SourceSession::writeHidden(std::vector<std::string> hidden) {
    std::sort(hidden.begin(), hidden.end());
    if (const std::optional<QByteArray> encoded = encodedList(hidden)) {
        settings_.setData(AppSettings::hiddenBrowserSourcesKey, *encoded);
    }
}

void SourceSession::rememberBrowserSource(const SourceVersion& source) {
    std::vector<std::string> hidden = hiddenBrowserSources();
    // The hidden list holds metadata fingerprints, so opening a hidden file again makes it visible
    // wherever it now lies.
    std::erase(hidden, source.metadataFingerprint);
    writeHidden(std::move(hidden));

    std::vector<SourceVersion> remembered = rememberedSources();
    std::erase_if(remembered, [&](const SourceVersion& entry) {
        // Either match drops the older entry: the fingerprint catches a file opened from a new
        // place, the location one whose content changed in place. An entry without a location can
        // only match by fingerprint, since apply() sets the hint in both of its cases.
        return entry.metadataFingerprint == source.metadataFingerprint ||
               entry.pcgLocationHint == source.pcgLocationHint;
    });
    remembered.insert(remembered.begin(), source);
    if (const std::optional<QByteArray> encoded = encodedList(remembered)) {
        settings_.setData(AppSettings::browserSourceHistoryKey, *encoded);
    }
}

// An equal fingerprint is required throughout. A combi variant is matched only when the caller
// expects its id; neither location nor fingerprint alone selects it.
std::optional<UUID> matchedProjectSource(const KronosProject& project, const std::string& fingerprint,
                                         const std::optional<UUID>& expectedSourceID, const fs::path& pcg) {
    // Links are resolved on both sides, so a file opened through a link matches its recorded real
    // path.
    const fs::path opened = resolved(pcg);
    for (const SourceVersion& source : project.sources) {
        if (source.metadataFingerprint != fingerprint) {
            continue;
        }
        if (expectedSourceID && source.id == *expectedSourceID) {
            return source.id;
        }
        if (!source.combiVariant && source.pcgLocationHint && resolved(*source.pcgLocationHint) == opened) {
            return source.id;
        }
    }
    // A separate pass, so that a match by fingerprint alone cannot win over a later source at the
    // opened location. If A and B share the fingerprint and only B lies there, B is returned
    // although A comes first.
    for (const SourceVersion& source : project.sources) {
        if (!source.combiVariant && source.metadataFingerprint == fingerprint) {
            return source.id;
        }
    }
    return std::nullopt;
}

} // namespace tessaro::app
