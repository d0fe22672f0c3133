#include "CompactExport/InstrumentDelivery.h"

#include "CompactExport/CompactExportRecords.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/ExportDestination.h"
#include "Export/ExportLeftovers.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectStore.h"
#include "Samples/CompactExportError.h"
#include "Samples/KMPReader.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaro {

namespace fs = std::filesystem;

InstrumentDelivery::NameError::NameError(Case)
    : Error("Für den Setnamen sind nur A–Z, a–z, 0–9, Leerzeichen, Bindestrich und Unterstrich erlaubt "
            "(maximal 120 Zeichen)."),
      case_(Case::invalid) {}

namespace InstrumentDelivery {

namespace {

constexpr std::size_t kMaximumDeliveredNameBytes = 120;
// A reports folder is named by a bare UUID; it is a locked temporary until its delivery has arrived.
constexpr TemporaryFolder::Pattern kReportsFolder{"", ""};
constexpr std::size_t kDeliveryCopyChunk = std::size_t{1} << 20;
constexpr std::array<std::string_view, 10> kInstrumentExtensions = {"PCG", "KSC", "KGE", "KMP",  "KSF",
                                                                    "SNG", "WAV", "AIF", "AIFF", "MID"};

void createFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0755) != 0) {
        throw FileError(FileOperation::creating, folder, errno);
    }
}

void requireDelivered(bool condition) {
    if (!condition) {
        throw CompactExportError::invalidOutput();
    }
}

// A copy that is on the disk before the folder holding it is moved into place: flushed at once, or with
// the whole private folder holding it.
void copyDelivered(const fs::path& from, const fs::path& to) {
    const FileDescriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isOpen()) {
        throw FileError(FileOperation::reading, from, errno);
    }
    const FileDescriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!copy.isOpen()) {
        throw FileError(FileOperation::creating, to, errno);
    }
    Bytes buffer(kDeliveryCopyChunk);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileOperation::reading, from, errno);
        }
        if (got == 0) {
            break;
        }
        writeAll(copy.get(), ByteView(buffer.data(), static_cast<std::size_t>(got)), FileOperation::writing,
                 to);
    }
    if (!UnflushedFolderScope::covers(to) && ::fsync(copy.get()) != 0) {
        throw FileError(FileOperation::writing, to, errno);
    }
}

// An instrument file delivered as the assembled file itself, linked into the instrument folder: the
// assembly is private to this delivery and removed once it has arrived, so writing its bytes a second time
// and reading both copies back to compare them only doubles the work on the disk. The link stands for the
// copy only where the listing's digest still belongs to the file at the moment it is linked, and nothing
// but the link changed the file meanwhile; the new stamp then carries that digest, so the inventories of
// both folders find it. False, with nothing created, where the volume has no links (the FAT of a card or a
// stick), or the operation keeps no digests or cannot stamp the file: the caller copies and proves it.
bool linkDelivered(const fs::path& from, const fs::path& to, const std::string& digest) {
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return false;
    }
    const FileDescriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isOpen()) {
        throw FileError(FileOperation::reading, from, errno);
    }
    const std::optional<std::string> listed = FileHashScope::operationStamp(source.get(), from);
    if (!listed || evidence->hash(*listed) != digest) {
        return false;
    }
    struct stat before {};
    if (::fstat(source.get(), &before) != 0) {
        throw FileError(FileOperation::reading, from, errno);
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        if (error == EPERM || error == EXDEV || error == EMLINK || error == EOPNOTSUPP || error == ENOSYS) {
            return false;
        }
        throw FileError(FileOperation::creating, to, error);
    }
    struct stat linked {};
    struct stat after {};
    if (::lstat(to.c_str(), &linked) != 0 || ::fstat(source.get(), &after) != 0) {
        throw FileError(FileOperation::reading, to, errno);
    }
    // The name in the private folder must still have led to the file that was stamped and listed.
    const bool sameFile = linked.st_dev == before.st_dev && linked.st_ino == before.st_ino;
    const bool unchanged = after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    const std::optional<std::string> stamp = FileHashScope::operationStamp(source.get(), from);
    requireDelivered(sameFile && unchanged && stamp);
    evidence->insertHash(digest, *stamp);
    return true;
}

void writeInstrumentList(const fs::path& file, const std::vector<ExportFileChecksum>& files) {
    const std::string text = ExportFileChecksum::encodeDocument(files);
    writeNewFile(file, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The folder holding the reports folders: "ExportHistory/Reports" must stay inside the project folder even
// where links lead elsewhere, since the archive would otherwise land in a place nobody chose.
fs::path reportsParent(const fs::path& projectFolder) {
    const fs::path parent = projectFolder / "ExportHistory" / "Reports";
    std::error_code error;
    const fs::path resolvedProject = fs::canonical(projectFolder, error);
    if (error) {
        throw FileError(FileOperation::resolving, projectFolder, error.value());
    }
    const fs::path resolvedParent = fs::weakly_canonical(parent, error);
    if (error) {
        throw FileError(FileOperation::resolving, parent, error.value());
    }
    if (!resolvedParent.native().starts_with(resolvedProject.native() + "/")) {
        throw ProjectExportError::unsafeDestination();
    }
    return parent;
}

} // namespace

bool isNameCharacter(char32_t character) {
    return (character >= U'A' && character <= U'Z') || (character >= U'a' && character <= U'z') ||
           (character >= U'0' && character <= U'9') || character == U' ' || character == U'-' ||
           character == U'_';
}

void validateName(std::string_view name) {
    // Every byte of a UTF-8 sequence lies above 127, so a name with any other character is refused.
    const bool allowed = std::all_of(name.begin(), name.end(), [](char character) {
        return isNameCharacter(static_cast<unsigned char>(character));
    });
    if (name.empty() || name.size() > kMaximumDeliveredNameBytes || !allowed || name.front() == ' ' ||
        name.back() == ' ') {
        throw NameError::invalid();
    }
}

bool instrumentFile(std::string_view path) {
    for (std::string_view component : splitKeepingEmpty(path, "/")) {
        if (!component.empty()) {
            if (component == "Verification") {
                return false;
            }
            break;
        }
    }
    const std::string extension = Paths::upperExtension(fs::path(path));
    return std::find(kInstrumentExtensions.begin(), kInstrumentExtensions.end(), extension) !=
           kInstrumentExtensions.end();
}

std::size_t removeAbandonedReports(const fs::path& projectFolder) noexcept {
    return TemporaryFolder::removeAbandoned(projectFolder / "ExportHistory" / "Reports", kReportsFolder);
}

void write(const fs::path& projectURL, const fs::path& destination,
           const std::function<void(const fs::path&)>& produce) {
    const std::string setName = destination.filename().string();
    validateName(setName);
    // One memo for the writer and the delivery: the assembly's files, hashed when the writer listed and read
    // them back, are not read again while their stamps stay; a linked instrument file keeps its digest, and
    // every copy is still read once for its proof.
    const FileHashScope hashes;
    const Bytes projectBytes = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    const KronosProject project = ProjectStore::load(projectURL);

    const fs::path projectFolder = folderHolding(projectURL);
    std::vector<fs::path> protectedFolders{projectFolder};
    for (const SourceVersion& source : project.sources) {
        if (source.pcgLocationHint) {
            protectedFolders.push_back(folderHolding(*source.pcgLocationHint));
        }
    }
    const fs::path validated = ExportDestination::validate(destination, protectedFolders);
    ExportDestination::requireAbsent(validated);

    // A delivery that was killed could not remove its hidden folder: the next one beside it does, and the
    // next start of the application does in every folder the project remembers.
    const ExportLeftovers::RememberedFolder remembered(projectURL, folderHolding(validated));
    const TemporaryFolder staging = TemporaryFolder::besideDestination(validated, kTemporarySuffix);
    const fs::path& temporary = staging.path();
    // Nothing in the hidden folder counts before the instrument folder is flushed whole for its move.
    const UnflushedFolderScope unflushed(temporary);
    // A compact set written for this delivery is recorded only once the delivery has arrived.
    CompactRecordScope records;
    const fs::path assembled = temporary / "Assembly" / setName;
    const fs::path instrumentFolder = temporary / "Instrument";
    // The user chose the destination; the hidden temporary's name would mean nothing to them.
    const std::vector<ExportFileChecksum> inventory = namingDestination(temporary, validated, [&] {
        createFolders(temporary / "Assembly");
        produce(assembled);
        return ExportFileChecksum::inventory(assembled);
    });
    std::vector<ExportFileChecksum> instrument;
    std::copy_if(inventory.begin(), inventory.end(), std::back_inserter(instrument),
                 [](const ExportFileChecksum& file) { return instrumentFile(file.path); });
    requireDelivered(std::any_of(instrument.begin(), instrument.end(), [&](const ExportFileChecksum& file) {
        return file.path == setName + ".PCG";
    }));

    // The archive is a locked temporary until the delivery has arrived: one a killed delivery left is
    // cleared by the next delivery of the project or the next start, never taken for an export's report.
    const fs::path parent = reportsParent(projectFolder);
    createFolders(parent);
    removeAbandonedReports(projectFolder);
    TemporaryFolder reports(parent, kReportsFolder);
    const UnflushedFolderScope unflushedReports(reports.path());

    namingDestination(temporary, validated, [&] {
        createFolder(instrumentFolder);
        std::vector<std::string> multisamples;
        for (const ExportFileChecksum& file : inventory) {
            throwIfCancelled();
            const bool toInstrument = instrumentFile(file.path);
            const fs::path from = SafePath::relativeURL(file.path, assembled);
            const fs::path to =
                SafePath::relativeURL(file.path, toInstrument ? instrumentFolder : reports.path());
            createFolders(to.parent_path());
            if (!toInstrument || !linkDelivered(from, to, file.sha256)) {
                copyDelivered(from, to);
                // The copy is read back and compared with the assembled file, whose digest the listing
                // just took; only where that cannot tell is the copy hashed.
                const std::optional<std::string> compared = FileStager::digestByComparison(to, from);
                requireDelivered((compared ? *compared : FileStager::hashFile(to)) == file.sha256);
            }
            if (toInstrument && uppercased(file.path).ends_with(".KMP")) {
                multisamples.push_back(file.path);
            }
        }
        KMPDirectoryLayout::ensure(instrumentFolder, multisamples);
        requireDelivered(ExportFileChecksum::inventory(instrumentFolder) == instrument);
        requireDelivered(ExportFileChecksum::inventory(assembled) == inventory);
    });
    writeInstrumentList(reports.path() / kInstrumentFilesName, instrument);

    throwIfCancelled();
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != projectBytes) {
        throw PCGProjectWriteError::stalePlan();
    }
    synchronizeTree(reports.path());
    namingDestination(temporary, validated, [&] { synchronizeTree(instrumentFolder); });
    ExportDestination::moveIntoPlace(instrumentFolder, temporary, validated);
    synchronizeFolder(folderHolding(validated));
    // Delivered: now the records and the archive stand for an export that arrived.
    records.place();
    reports.keepInPlace();
}

} // namespace InstrumentDelivery

} // namespace tessaro
