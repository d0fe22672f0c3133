/*
 * Loads the project document, classifies sources against it and carries out changes to it. Both
 * load overloads end in decodeAndValidate, which decodes, derives the location hints from the
 * document's folder and then validates, in that order. Most changes run as a lambda inside
 * changing, which hands it a freshly loaded project and commits the result against the bytes read;
 * a throw from the lambda leaves the document as it was, because the commit comes afterwards. The
 * state that can outlast a call is the memo a LoadScope binds, and load by contents consults it
 * before decoding.
 */
#include "Project/ProjectStore.h"

#include "Document/DraftSetlistName.h"
#include "Document/ProjectDocument.h"
#include "Document/SlotBatchError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/PathNormalization.h"
#include "Support/SourceArchiveError.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <type_traits>

namespace tessaro::ProjectStore {

namespace fs = std::filesystem;

namespace {

// load and isLoadedForm both take the base of the relative paths from here, so they derive the
// same hints for the same document path.
fs::path folderOf(const fs::path& projectURL) {
    return lexicallyStandardized(projectURL).parent_path();
}

// A view on the same memory, not a copy: the bytes must outlive whatever reads the text.
std::string_view textOf(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Overwrites both hints of the base source whatever they held, the folder hint being the parent of
// the PCG path. Shared by load and isLoadedForm, which must agree on the derived form.
void rebaseExportBase(ProjectExportSettings& settings, const fs::path& projectFolder) {
    const fs::path base = ProjectSourceArchive::relativeURL(settings.basePCGRelativePath, projectFolder);
    settings.baseSource.pcgLocationHint = base.string();
    settings.baseSource.locationHint = base.parent_path().string();
}

// One load-change-commit cycle: the file is read once, the change is made on the project decoded from
// those bytes and committed only if the file still holds exactly them.
template <typename Change>
auto changing(const fs::path& projectURL, Change&& change) {
    // These bytes serve twice, as the input of the load and as the expected contents at the
    // commit. Reading the file a second time for the commit would let a foreign change in between
    // pass unnoticed.
    const Bytes contents = readWholeFile(projectURL, maximumDocumentBytes);
    KronosProject project = load(contents, projectURL);
    throwIfCancelled();
    // A change without a result needs its own branch, since a void value cannot be held in a
    // variable across the commit.
    if constexpr (std::is_void_v<std::invoke_result_t<Change, KronosProject&>>) {
        change(project);
        ProjectRepository::replaceExpectingContents(project, projectURL, contents);
    } else {
        // The result is held by value until the commit has succeeded. When the commit throws, the
        // caller gets no id or set list that the document does not contain.
        auto result = change(project);
        ProjectRepository::replaceExpectingContents(project, projectURL, contents);
        return result;
    }
}

// The pointer leads into the vector itself, so writing through it changes the project. It dangles
// once the vector grows or loses elements before it; null means no match.
template <typename Element, typename Predicate>
Element* firstWhere(std::vector<Element>& elements, Predicate&& predicate) {
    const auto found = std::find_if(elements.begin(), elements.end(), predicate);
    return found == elements.end() ? nullptr : &*found;
}

// The reference stays good while slots are added or removed, but not after an insertion into
// draftSetlists that reallocates it.
DraftSetlist& findSetlist(KronosProject& project, const UUID& id) {
    DraftSetlist* found =
        firstWhere(project.draftSetlists, [&](const DraftSetlist& candidate) { return candidate.id == id; });
    if (found == nullptr) {
        throw ProjectError::missingDraftSetlist();
    }
    return *found;
}

std::vector<DraftSlot>::iterator findSlot(DraftSetlist& setlist, const UUID& id) {
    const auto found = std::find_if(setlist.slots.begin(), setlist.slots.end(),
                                    [&](const DraftSlot& candidate) { return candidate.id == id; });
    if (found == setlist.slots.end()) {
        throw ProjectError::missingDraftSlot();
    }
    return found;
}

// `highest` is itself allowed, as an insertion may go behind the last element: for a list of 3
// slots passed as 3, the indexes 0 to 3 pass and 4 is refused. The sign is tested first because a
// negative value cast to unsigned would become a huge number, and the cast back is in range after
// both tests.
std::ptrdiff_t checkedIndex(std::int64_t at, std::size_t highest) {
    if (at < 0 || static_cast<std::uint64_t>(at) > highest) {
        throw ProjectError::invalidDraftPosition();
    }
    return static_cast<std::ptrdiff_t>(at);
}

// Compares the address with the text toString gives, character for character, whereas draftSlotOf
// parses the address into an id.
bool isDraftSlotResourceOf(const Resource& resource, const UUID& slotID) {
    return resource.kind == Resource::kDraftSlotKind && resource.originalAddress == slotID.toString();
}

// The slot id a "draft-slot" resource stands for; absent for other kinds and for text that is no UUID.
std::optional<UUID> draftSlotOf(const Resource& resource) {
    return resource.kind == Resource::kDraftSlotKind ? UUID::fromString(resource.originalAddress)
                                                     : std::nullopt;
}

// The four fields that say where a slot came from; a replacement may differ in everything else.
bool keepsOrigin(const DraftSlot& replacement, const DraftSlot& stored) {
    return replacement.sourceID == stored.sourceID && replacement.sourceSetlist == stored.sourceSetlist &&
           replacement.sourceSlot == stored.sourceSlot && replacement.directObject == stored.directObject;
}

// The id decides first. An unknown id adds the source unless its files repeat a stored one under
// another id; a known id must carry the same metadata fingerprint, and then just its location,
// archive and content fingerprint can change.
void mergeSource(KronosProject& project, const SourceVersion& source) {
    SourceVersion* stored = firstWhere(
        project.sources, [&](const SourceVersion& candidate) { return candidate.id == source.id; });
    if (stored == nullptr) {
        if (std::any_of(project.sources.begin(), project.sources.end(),
                        [&](const SourceVersion& candidate) { return repeatsSource(candidate, source); })) {
            throw ProjectError::duplicateSource();
        }
        project.sources.push_back(source);
        return;
    }
    if (stored->metadataFingerprint != source.metadataFingerprint) {
        throw ProjectError::sourceVersionMismatch();
    }
    // A location without an archive never replaces an archived copy: the archive is what survives a
    // moved or deleted original.
    const bool wouldDropArchive = !source.archiveRelativePath && stored->archiveRelativePath;
    // The four fields move together, so hints, archive path and content fingerprint come from the
    // same source record. Given without a PCG hint, or without an archive while the stored one has
    // one, the source leaves the stored record untouched.
    if (source.pcgLocationHint && !wouldDropArchive) {
        stored->locationHint = source.locationHint;
        stored->pcgLocationHint = source.pcgLocationHint;
        stored->archiveRelativePath = source.archiveRelativePath;
        stored->contentFingerprint = source.contentFingerprint;
    }
}

} // namespace

// One remembered load: path, bytes and project belong together and change under one lock.
// `project` is empty until the first remember, and find then reports nothing.
struct LoadScope::Memo {
    std::mutex mutex;
    fs::path projectURL;
    Bytes contents;
    std::optional<KronosProject> project;

    std::optional<KronosProject> find(ByteView document, const fs::path& at) {
        const std::lock_guard lock(mutex);
        // The path counts as well as the bytes, because the same document in another folder is a
        // different key. The cheap tests come first, and the four-iterator form of std::equal also
        // tells apart contents of which one is merely the beginning of the other.
        if (!project || at != projectURL ||
            !std::equal(document.begin(), document.end(), contents.begin(), contents.end())) {
            return std::nullopt;
        }
        // Copied while the lock is held, so a remember on another thread cannot alter the project
        // halfway through the copy.
        return project;
    }

    // Replaces the previous entry: after loading A and then B, a load of A is decoded again.
    void remember(ByteView document, const fs::path& at, const KronosProject& loaded) {
        const std::lock_guard lock(mutex);
        projectURL = at;
        contents.assign(document.begin(), document.end());
        project = loaded;
    }
};

namespace {

// Created at the first call and shared by every scope and load. Each scope binds its own memo to
// it, so the memo's contents are not shared through this object itself.
const TaskLocal<LoadScope::Memo>& boundLoads() {
    static const TaskLocal<LoadScope::Memo> local;
    return local;
}

// The project that `decode(findings)` decodes, rebased and validated.
template <typename Decode>
KronosProject decodeAndValidate(const fs::path& projectURL, Decode&& decode) {
    const fs::path projectFolder = folderOf(projectURL);
    // The slots' own rule, and what validation asks of the slots besides, are found as each slot is read,
    // while its record is at hand; the rebasing below touches no slot.
    DraftSlotFindings slots;
    KronosProject project = namingFile(projectURL, [&] { return decode(slots); });
    // Rebased before validation, so the checks see the derived hints and not the stored ones.
    for (SourceVersion& source : project.sources) {
        source = ProjectSourceArchive::rebased(source, projectFolder);
    }
    if (project.exportSettings) {
        rebaseExportBase(*project.exportSettings, projectFolder);
    }
    ProjectValidation::validate(project, slots);
    return project;
}

KronosProject decodeAndValidate(ByteView contents, const fs::path& projectURL) {
    return decodeAndValidate(projectURL, [&](DraftSlotFindings& slots) {
        return ProjectDocument::decode(textOf(contents), slots);
    });
}

} // namespace

KronosProject load(const fs::path& from) {
    const FileDescriptor file(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        throw FileError(FileOperation::reading, from, errno);
    }
    // A large document's set lists are parsed while the rest of it is still read. A bound memo compares
    // the whole document before anything is decoded, so the document is read first then.
    struct stat status {};
    // A failed fstat or something other than a regular file, such as a pipe, gives no usable size;
    // the document is then read whole first.
    const bool large = ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
                       ProjectDocument::worthReadingAhead(static_cast<std::size_t>(status.st_size));
    if (!large || boundLoads().current() != nullptr) {
        // Read through the descriptor that was measured, so a file put at the path meanwhile does
        // not mix with this one.
        const Bytes contents = readWholeFile(file.get(), from, maximumDocumentBytes);
        return load(contents, from);
    }
    // Declared outside the lambda so the buffer lives until decoding, rebasing and validation are
    // over. The reader fills it while the decoder works on the pieces reported to it.
    Bytes contents;
    return decodeAndValidate(from, [&](DraftSlotFindings& slots) {
        return ProjectDocument::decodeWhileReading(
            [&](const PieceRead& piece) {
                readWholeFile(file.get(), from, maximumDocumentBytes, piece, contents);
            },
            contents, slots);
    });
}

// Inside a bound scope both members stay empty, so destroying the inner scope neither unbinds nor
// frees the outer memo.
LoadScope::LoadScope() {
    if (boundLoads().current() != nullptr) {
        return;
    }
    owned_ = std::make_unique<Memo>();
    binding_.emplace(boundLoads(), owned_.get());
}

// Defined here because destroying the unique_ptr needs the complete Memo, which the header just
// declares.
LoadScope::~LoadScope() = default;

KronosProject load(ByteView contents, const fs::path& projectURL) {
    LoadScope::Memo* const memo = boundLoads().current();
    if (memo == nullptr) {
        return decodeAndValidate(contents, projectURL);
    }
    // find has already made the copy, so it is moved out instead of being copied a second time.
    if (std::optional<KronosProject> known = memo->find(contents, projectURL)) {
        return std::move(*known);
    }
    // A throw here skips the remembering below, and the memo keeps its earlier entry.
    KronosProject project = decodeAndValidate(contents, projectURL);
    // Only a load that looked at nothing but the bytes and the path is remembered: the paths of archived
    // sources and of an export base are checked against the folders as they are now (a link put there
    // meanwhile is refused), so each load checks them again.
    const bool archived = std::any_of(project.sources.begin(), project.sources.end(),
                                      [](const SourceVersion& source) { return source.archiveRelativePath; });
    if (!archived && !project.exportSettings) {
        memo->remember(contents, projectURL, project);
    }
    return project;
}

bool isLoadedForm(const KronosProject& project, const fs::path& projectURL) {
    if (project.schemaVersion != KronosProject::currentSchema) {
        return false;
    }
    const fs::path projectFolder = folderOf(projectURL);
    try {
        for (const SourceVersion& source : project.sources) {
            // Deriving the hints again must change nothing. A source whose stored hint differs
            // from the derived one makes the answer false, even if the rest matches.
            if (ProjectSourceArchive::rebased(source, projectFolder) != source) {
                return false;
            }
        }
    } catch (const SourceArchiveError&) {
        return false; // a load would refuse the archive path, so no document loads as this project
    }
    if (project.exportSettings) {
        // Rebased on a copy, since the project is const and the original is needed for the
        // comparison.
        ProjectExportSettings settings = *project.exportSettings;
        rebaseExportBase(settings, projectFolder);
        return settings == *project.exportSettings;
    }
    return true;
}

void save(const KronosProject& project, const fs::path& to) {
    ProjectRepository::writeSnapshot(project, to);
}

SourceCheck checkSource(const std::vector<fs::path>& files, const KronosProject& project) {
    project.validate();
    const std::string fingerprint = SourceFingerprint::calculate(files);
    std::vector<const SourceVersion*> candidates;
    // Keeps the order of the project's sources, so the first match in that order wins in the
    // searches below.
    for (const SourceVersion& source : project.sources) {
        if (!source.combiVariant) {
            candidates.push_back(&source);
        }
    }
    // The fingerprint is tried against all candidates before any location, so unchanged files are
    // recognised even after they moved.
    for (const SourceVersion* source : candidates) {
        if (source->metadataFingerprint == fingerprint) {
            return SourceCheck::sameVersion(source->id);
        }
    }

    std::vector<fs::path> pcgs;
    std::copy_if(files.begin(), files.end(), std::back_inserter(pcgs), [](const fs::path& file) {
        const std::string extension = file.extension().string();
        // The extension includes its dot and is compared without regard to case: ".pcg" becomes
        // "PCG". The test for empty comes first because substr(1) on an empty view throws.
        return !extension.empty() && uppercased(std::string_view(extension).substr(1)) == "PCG";
    });
    // With no PCG or several there is no single location to compare, so the files count as a new
    // source.
    if (pcgs.size() != 1) {
        return SourceCheck::newSource();
    }
    const fs::path pcg = lexicallyStandardized(pcgs.front());
    for (const SourceVersion* source : candidates) {
        if (source->pcgLocationHint && *source->pcgLocationHint == pcg.string()) {
            return SourceCheck::changedAtKnownLocation(source->id);
        }
    }
    const std::string folder = pcg.parent_path().string();
    const SourceVersion* onlyInFolder = nullptr;
    for (const SourceVersion* source : candidates) {
        // The folder is a weaker clue, used for sources that have no PCG path recorded. It must
        // point to exactly one: with two such sources in the same folder the choice would be a
        // guess, and the answer is newSource.
        if (!source->pcgLocationHint && source->locationHint == folder) {
            if (onlyInFolder != nullptr) {
                return SourceCheck::newSource();
            }
            onlyInFolder = source;
        }
    }
    return onlyInFolder == nullptr ? SourceCheck::newSource()
                                   : SourceCheck::changedAtKnownLocation(onlyInFolder->id);
}

// Written out instead of using changing, because an archived source returns after the check
// without any commit.
void recordSourcePCGLocation(const UUID& sourceID, const fs::path& pcgURL, const fs::path& projectURL) {
    const Bytes contents = readWholeFile(projectURL, maximumDocumentBytes);
    KronosProject project = load(contents, projectURL);
    SourceVersion* source =
        firstWhere(project.sources, [&](const SourceVersion& candidate) { return candidate.id == sourceID; });
    if (source == nullptr) {
        throw ProjectError::missingSource();
    }
    // Checked before the archive test, so changed files are refused for an archived source too.
    SourceFingerprint::verify(*source, pcgURL);
    if (source->archiveRelativePath) {
        // The hints of an archived source are derived from its archive at every load.
        return;
    }
    const fs::path pcg = lexicallyStandardized(pcgURL);
    source->locationHint = pcg.parent_path().string();
    source->pcgLocationHint = pcg.string();
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, contents);
}

StagedFile attachFile(const UUID& resourceID, const fs::path& from, const fs::path& sourceRoot,
                      const fs::path& projectURL, const fs::path& stagingDirectory) {
    return changing(projectURL, [&](KronosProject& project) {
        // Looked up before staging, so an unknown id leaves no copy in the staging folder.
        Resource* resource = firstWhere(
            project.resources, [&](const Resource& candidate) { return candidate.id == resourceID; });
        if (resource == nullptr) {
            throw ProjectError::missingResource();
        }
        StagedFile staged = FileStager::stage(from, sourceRoot, stagingDirectory);
        resource->stagedFileHash = staged.sha256;
        return staged;
    });
}

DraftSetlist createDraftSetlist(std::string_view named, const fs::path& projectURL) {
    return changing(projectURL, [&](KronosProject& project) {
        DraftSetlist created{UUID::random(), DraftSetlistName::checked(named), {}, std::nullopt};
        project.draftSetlists.push_back(created);
        return created;
    });
}

void renameDraftSetlist(const UUID& setlistID, std::string_view to, const fs::path& projectURL) {
    changing(projectURL, [&](KronosProject& project) {
        DraftSetlist& renamed = findSetlist(project, setlistID);
        renamed.name = DraftSetlistName::checked(to);
    });
}

DraftSetlist copyDraftSetlist(const UUID& setlistID, const fs::path& projectURL) {
    return changing(projectURL, [&](KronosProject& project) {
        // A copy by value, as the push_back below may move the set lists in memory. Slots get new
        // ids too, since slot ids must be unique in the project.
        DraftSetlist copy = findSetlist(project, setlistID);
        copy.name = DraftSetlistName::copyName(copy.name);
        copy.id = UUID::random();
        for (DraftSlot& copiedSlot : copy.slots) {
            copiedSlot.id = UUID::random();
        }
        project.draftSetlists.push_back(copy);
        return copy;
    });
}

void moveDraftSlot(const UUID& slotID, const UUID& from, const UUID& to, std::int64_t at,
                   const fs::path& projectURL) {
    changing(projectURL, [&](KronosProject& project) {
        DraftSetlist& origin = findSetlist(project, from);
        DraftSetlist& destination = findSetlist(project, to);
        const auto moving = findSlot(origin, slotID);
        const bool sameSetlist = &origin == &destination;
        // Within one list the index counts positions after the removal. In A, B, C, moving A to 2
        // leaves B, C and inserts behind C, giving B, C, A; 3 is refused, because just two slots
        // remain.
        const std::ptrdiff_t index = checkedIndex(at, destination.slots.size() - (sameSetlist ? 1 : 0));
        // Taken out before the erase, which invalidates `moving`. The index is checked earlier
        // still and stays usable, being a number and not an iterator.
        DraftSlot moved = *moving;
        origin.slots.erase(moving);
        destination.slots.insert(destination.slots.begin() + index, std::move(moved));
    });
}

UUID copyDraftSlot(const UUID& slotID, const UUID& from, const UUID& to, std::int64_t at,
                   const fs::path& projectURL) {
    return changing(projectURL, [&](KronosProject& project) {
        DraftSetlist& origin = findSetlist(project, from);
        DraftSetlist& destination = findSetlist(project, to);
        // Copied by value because origin and destination may be the same list, where the insertion
        // shifts or reallocates the slots.
        DraftSlot copy = *findSlot(origin, slotID);
        const std::ptrdiff_t index = checkedIndex(at, destination.slots.size());
        copy.id = UUID::random();
        destination.slots.insert(destination.slots.begin() + index, copy);
        return copy.id;
    });
}

void removeDraftSlot(const UUID& slotID, const UUID& from, const fs::path& projectURL) {
    changing(projectURL, [&](KronosProject& project) {
        DraftSetlist& origin = findSetlist(project, from);
        origin.slots.erase(findSlot(origin, slotID));
        // Works from the id alone, so it does not matter that the slot is already gone. The
        // pruning after it does need the erase first, as it keeps the ids still present.
        releaseSampleLinks(project, {slotID});
        pruneOmittedSlots(project);
    });
}

void appendDraftSlot(const DraftSlot& slot, const UUID& to, const fs::path& projectURL) {
    changing(projectURL, [&](KronosProject& project) { findSetlist(project, to).slots.push_back(slot); });
}

void appendDraftSlot(const DraftSlot& slot, const SourceVersion& source, const UUID& to,
                     const fs::path& projectURL) {
    changing(projectURL, [&](KronosProject& project) {
        if (slot.sourceID != source.id) {
            throw ProjectError::missingSource();
        }
        // If the set list turns out to be missing afterwards, the merged source is discarded with
        // the in-memory project.
        mergeSource(project, source);
        findSetlist(project, to).slots.push_back(slot);
    });
}

void replaceDraftSlot(const DraftSlot& slot, const UUID& in, const fs::path& projectURL,
                      const std::optional<DraftSlot>& expectedPrevious) {
    changing(projectURL, [&](KronosProject& project) {
        DraftSlot& stored = *findSlot(findSetlist(project, in), slot.id);
        // Compared before the origin check, so a slot changed meanwhile is reported as stale and
        // not as an invalid replacement.
        if (expectedPrevious && stored != *expectedPrevious) {
            throw SlotBatchError::staleProject();
        }
        if (!keepsOrigin(slot, stored)) {
            throw ProjectError::invalidDraftSlot();
        }
        stored = slot;
        // Both the source and the slot id must match. A slot without such a resource is stored all
        // the same, and none is created for it.
        Resource* resource = firstWhere(project.resources, [&](const Resource& candidate) {
            return candidate.sourceID == slot.sourceID && isDraftSlotResourceOf(candidate, slot.id);
        });
        if (resource != nullptr) {
            resource->displayName = slot.name;
        }
    });
}

// Two passes: first the ids of the resources standing for the slots, then the roots that point to
// them. A root with another role on the same resource stays.
void releaseSampleLinks(KronosProject& project, const std::unordered_set<UUID>& slotIDs) {
    std::unordered_set<UUID> released;
    for (const Resource& resource : project.resources) {
        const std::optional<UUID> slot = draftSlotOf(resource);
        if (slot && slotIDs.contains(*slot)) {
            released.insert(resource.id);
        }
    }
    std::erase_if(project.roots, [&](const ProjectRoot& root) {
        return root.role == ProjectRoot::kDraftSlotSamplesRole && released.contains(root.resourceID);
    });
}

void pruneOmittedSlots(KronosProject& project) {
    if (!project.exportReview || project.exportReview->omittedSlots.empty()) {
        return;
    }
    // Collected once into a set, so each omitted id costs one lookup. The review itself stays even
    // when its list ends up empty.
    const std::unordered_set<UUID> present = project.analysisSlotIDs();
    std::erase_if(project.exportReview->omittedSlots, [&](const UUID& id) { return !present.contains(id); });
}

// An absent content fingerprint cannot prove a difference. With equal metadata, contents x and x
// repeat, x and absent repeat, x and y do not.
bool repeatsSource(const SourceVersion& stored, const SourceVersion& given) {
    return stored.metadataFingerprint == given.metadataFingerprint &&
           (!stored.contentFingerprint || !given.contentFingerprint ||
            *stored.contentFingerprint == *given.contentFingerprint);
}

} // namespace tessaro::ProjectStore
