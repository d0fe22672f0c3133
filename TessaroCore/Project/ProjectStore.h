#pragma once

#include "Document/KronosProject.h"
#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "Services/FileStager.h"
#include "Support/Bytes.h"
#include "Support/TaskLocal.h"
#include "Support/UUID.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessaro {

// The only reader of the project document and its load-change-commit operations. Every change reads the
// file, loads and validates the project, applies one change and commits the whole project through
// ProjectRepository::replaceExpectingContents against the bytes it read, so a commit made by anyone in
// between refuses this one with ProjectRepositoryError::changedProject. Holds nothing between calls.
namespace ProjectStore {

// How a source PCG with its side files relates to the sources of a project.
struct SourceCheck {
    enum class Kind { sameVersion, changedAtKnownLocation, newSource };

    Kind kind = Kind::newSource;
    std::optional<UUID> sourceID{}; // present for sameVersion and changedAtKnownLocation

    static SourceCheck sameVersion(const UUID& id) { return {Kind::sameVersion, id}; }
    static SourceCheck changedAtKnownLocation(const UUID& id) { return {Kind::changedAtKnownLocation, id}; }
    static SourceCheck newSource() { return {}; }

    bool operator==(const SourceCheck&) const = default;
};

// The largest project document that is read; far above any project a user builds.
inline constexpr std::size_t maximumDocumentBytes = std::size_t{256} * 1024 * 1024;

// Reads the document at `from` (FileError, EFBIG above maximumDocumentBytes) and loads it as the
// overload below does.
KronosProject load(const std::filesystem::path& from);

// The project held in `contents`, bytes read from the document at `projectURL` (which is not read
// again), so that a change can be committed against exactly the bytes it was made from. The location
// hints of every archived source are derived from its archive path inside the document's folder (stored
// hints are ignored; SourceArchiveError::unsafePath for a path outside "Sources/<its own upper-case
// id>/files/" or one the resolver refuses), the hints of the export base from basePCGRelativePath. Then
// the project is validated. Decoding errors pass through as the JSON library's. Nothing is written back.
KronosProject load(ByteView contents, const std::filesystem::path& projectURL);

// Binds a memo of the last project document loaded to the running operation for the scope's lifetime:
// inside it, load of the very bytes at the very path loaded before returns a copy of the project it gave
// then, without decoding and validating the document again. For an operation that loads one document
// several times; a load that fails is not remembered, nor one of a project with archived sources or an
// export base, whose paths each load checks against the folders as they are then. A scope inside a bound one
// reuses the outer memo. Work handed to other threads sees the binding through TaskContext; the memo is safe
// to use from several threads at once.
class LoadScope {
public:
    LoadScope();
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

    struct Memo;

private:
    std::unique_ptr<Memo> owned_; // null when an outer scope's memo is reused
    std::optional<TaskLocal<Memo>::Binding> binding_; // declared last: unbinds before the memo goes
};

// True when `project` is already in the form load gives at `projectURL`: the current schema, and the
// location hints of its archived sources and of its export base as load derives them there. Its own
// encoding stored at `projectURL` then loads as this very project (when it is valid), so a document
// holding exactly those bytes need not be parsed to be compared with it. False for an archive path load
// refuses.
bool isLoadedForm(const KronosProject& project, const std::filesystem::path& projectURL);

// Writes the project as a new document or copy (ProjectRepository::writeSnapshot).
void save(const KronosProject& project, const std::filesystem::path& to);

// Classifies a PCG with its side files (exactly the files listed; they enter only through their
// fingerprint) against the project's sources; sources of own combi variants never match. An unknown
// source is newSource, not an error. Validates the project first; fingerprint errors pass through.
// Reads no project file.
SourceCheck checkSource(const std::vector<std::filesystem::path>& files, const KronosProject& project);

// Records where a source's PCG lies now (its standardised path and folder). The files there must still
// give the source's fingerprint (FingerprintError::sourceChanged), side files included. An archived
// source changes nothing and writes nothing: its hints come from the archive. ProjectError missingSource
// for an unknown id.
void recordSourcePCGLocation(const UUID& sourceID, const std::filesystem::path& pcgURL,
                             const std::filesystem::path& projectURL);

// Stages `from` (which must lie inside `sourceRoot`) into `stagingDirectory` and records its digest as
// the resource's stagedFileHash. ProjectError missingResource for an unknown id; errors of the staging
// pass through. When the commit fails the staged copy stays: it is named by its content and harmless.
StagedFile attachFile(const UUID& resourceID, const std::filesystem::path& from,
                      const std::filesystem::path& sourceRoot, const std::filesystem::path& projectURL,
                      const std::filesystem::path& stagingDirectory);

// The draft mutations. Each is one load-change-commit; refusals happen before anything is written, and
// the rules an operation does not check itself (128 set lists and slots, unique in-range positions,
// unique slot ids, known sources, record format) are refused by the validation of the commit. Set lists
// and slots are found by id, the first match in list order. Names are checked by DraftSetlistName.

// Appends a new empty set list without settings.
DraftSetlist createDraftSetlist(std::string_view named, const std::filesystem::path& projectURL);
// Commits even when the name does not change.
void renameDraftSetlist(const UUID& setlistID, std::string_view to, const std::filesystem::path& projectURL);
// Appends "Kopie von <name>" with the original's settings and a copy of every slot under a new id; no
// resource or root is made for the copies.
DraftSetlist copyDraftSetlist(const UUID& setlistID, const std::filesystem::path& projectURL);
// Moves the slot to list index `at` of set list `to` (0 … its slot count, less one within the same
// list; ProjectError invalidDraftPosition outside). The slot keeps its targetPosition.
void moveDraftSlot(const UUID& slotID, const UUID& from, const UUID& to, std::int64_t at,
                   const std::filesystem::path& projectURL);
// Inserts a copy under a new id at list index `at` (0 … slot count of `to`) and returns the new id.
UUID copyDraftSlot(const UUID& slotID, const UUID& from, const UUID& to, std::int64_t at,
                   const std::filesystem::path& projectURL);
// Removes the slot and releases its sample link (releaseSampleLinks); an export review that omitted it
// forgets it (pruneOmittedSlots).
void removeDraftSlot(const UUID& slotID, const UUID& from, const std::filesystem::path& projectURL);
// Appends the slot as given.
void appendDraftSlot(const DraftSlot& slot, const UUID& to, const std::filesystem::path& projectURL);
// Appends the slot together with its source: a known source must have the same metadata fingerprint
// (ProjectError sourceVersionMismatch) and takes over the given location and archive, unless that would
// drop its archive; a new source must not repeat a stored one's files (ProjectError duplicateSource).
// ProjectError missingSource when the slot is not of `source`.
void appendDraftSlot(const DraftSlot& slot, const SourceVersion& source, const UUID& to,
                     const std::filesystem::path& projectURL);
// Stores the slot over the stored one of the same id, which must equal `expectedPrevious` when given
// (SlotBatchError::staleProject), and whose origin must stay (ProjectError invalidDraftSlot). The slot's
// "draft-slot" resource takes its name as display name.
void replaceDraftSlot(const DraftSlot& slot, const UUID& in, const std::filesystem::path& projectURL,
                      const std::optional<DraftSlot>& expectedPrevious);

// Pieces of the draft mutations that the slot and set-list editors share. They change the project in
// memory only and never fail.

// Releases the sample links of the slots: every "draft-slot-samples" root on a "draft-slot" resource
// whose originalAddress reads as one of the ids (UUID text in either letter case; other text matches
// nothing) leaves `roots`, the others keep their order. Resources and dependencies stay.
void releaseSampleLinks(KronosProject& project, const std::unordered_set<UUID>& slotIDs);

// Keeps in the export review's omittedSlots, in their order, only the ids of slots that a set list of
// analysisSetlists() still holds. A project without review settings stays without.
void pruneOmittedSlots(KronosProject& project);

// Whether a new source would repeat a stored one: equal metadata fingerprints, and content fingerprints
// that do not tell them apart (one absent, or both equal).
bool repeatsSource(const SourceVersion& stored, const SourceVersion& given);

} // namespace ProjectStore

} // namespace tessaro
