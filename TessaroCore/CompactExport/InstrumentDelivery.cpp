#include "CompactExport/InstrumentDelivery.h"

#include "Document/PCGProjectWriteError.h"
#include "Export/ExportDestination.h"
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
#include "Support/RemovedTree.h"
#include "Support/SafePath.h"
#include "Support/Text.h"
#include "Support/UUID.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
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
constexpr std::string_view kDeliveryTemporarySuffix = ".delivery.tmp";
constexpr std::size_t kDeliveryCopyChunk = std::size_t{1} << 20;
constexpr std::array<std::string_view, 10> kInstrumentExtensions = {"PCG", "KSC", "KGE", "KMP",  "KSF",
                                                                    "SNG", "WAV", "AIF", "AIFF", "MID"};

void createFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0755) != 0) {
        throw FileError(FileOperation::creating, folder, errno);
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

void writeInstrumentList(const fs::path& file, const std::vector<ExportFileChecksum>& files) {
    const std::string text = ExportFileChecksum::encodeDocument(files);
    writeNewFile(file, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The reports folder of this delivery: "ExportHistory/Reports" must stay inside the project folder even
// where links lead elsewhere, since the archive would otherwise land in a place nobody chose.
fs::path reportsFolder(const fs::path& projectFolder) {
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
    return parent / UUID::random().toString();
}

void requireDelivered(bool condition) {
    if (!condition) {
        throw CompactExportError::invalidOutput();
    }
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

void write(const fs::path& projectURL, const fs::path& destination,
           const std::function<void(const fs::path&)>& produce) {
    const std::string setName = destination.filename().string();
    validateName(setName);
    // One memo for the writer and the delivery: the assembly's files, hashed when the writer listed and read
    // them back, are not read again while their stamps stay; every copy is still read once for its proof.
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
    if (Paths::existsWithoutFollowing(validated)) {
        throw ProjectExportError::destinationExists();
    }

    // A delivery that was killed could not remove its hidden folder: the next one beside it does.
    TemporaryFolder::removeAbandoned(folderHolding(validated), kDeliveryTemporarySuffix);
    const TemporaryFolder staging(folderHolding(validated), kDeliveryTemporarySuffix);
    const fs::path& temporary = staging.path();
    // Nothing in the hidden folder counts before the instrument folder is flushed whole for its move.
    const UnflushedFolderScope unflushed(temporary);
    createFolders(temporary / "Assembly");
    const fs::path assembled = temporary / "Assembly" / setName;
    produce(assembled);

    const std::vector<ExportFileChecksum> inventory = ExportFileChecksum::inventory(assembled);
    std::vector<ExportFileChecksum> instrument;
    std::copy_if(inventory.begin(), inventory.end(), std::back_inserter(instrument),
                 [](const ExportFileChecksum& file) { return instrumentFile(file.path); });
    requireDelivered(std::any_of(instrument.begin(), instrument.end(), [&](const ExportFileChecksum& file) {
        return file.path == setName + ".PCG";
    }));

    const fs::path instrumentFolder = temporary / "Instrument";
    createFolder(instrumentFolder);
    const fs::path reports = reportsFolder(projectFolder);
    createFolders(reports);
    RemovedTree reportsGuard(reports);

    std::vector<std::string> multisamples;
    for (const ExportFileChecksum& file : inventory) {
        throwIfCancelled();
        const bool toInstrument = instrumentFile(file.path);
        const fs::path from = SafePath::relativeURL(file.path, assembled);
        const fs::path to = SafePath::relativeURL(file.path, toInstrument ? instrumentFolder : reports);
        createFolders(to.parent_path());
        copyDelivered(from, to);
        requireDelivered(FileStager::hashFile(to) == file.sha256);
        if (toInstrument && uppercased(file.path).ends_with(".KMP")) {
            multisamples.push_back(file.path);
        }
    }
    KMPDirectoryLayout::ensure(instrumentFolder, multisamples);
    requireDelivered(ExportFileChecksum::inventory(instrumentFolder) == instrument);
    requireDelivered(ExportFileChecksum::inventory(assembled) == inventory);
    writeInstrumentList(reports / kInstrumentFilesName, instrument);

    throwIfCancelled();
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != projectBytes) {
        throw PCGProjectWriteError::stalePlan();
    }
    synchronizeTree(instrumentFolder);
    renameWithoutReplacing(instrumentFolder, validated);
    reportsGuard.keep();
    synchronizeFolder(folderHolding(validated));
}

} // namespace InstrumentDelivery

} // namespace tessaro
