#include "CompactExport/SingleBankSamplePlan.h"

#include "CompactExport/CompactSamplePlan.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Samples/CompactExportError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/KorgSampleBindingWriter.h"
#include "Samples/SampleBankIdentity.h"
#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/FlatHashSet.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/SourceArchiveError.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <fmt/compile.h>
#include <fmt/format.h>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

namespace {

namespace fs = std::filesystem;
namespace ScriptText = SampleBankScriptText;

constexpr std::string_view kScriptExtension = "KSC";
constexpr std::size_t kIdentityDigits = 32;
constexpr std::size_t kMetadataIdentityCharacters = 36;

const char* const kIncompleteBank = "Eine lokale Samplebank ist unvollständig.";
const char* const kAmbiguousBankPlaces =
    "Eine lokale Samplebank besitzt mehrere nicht eindeutig zugeordnete Ladeorte.";
const char* const kMissingTargetBank =
    "Für die gemeinsame Sampling-Bank fehlt die ursprüngliche lokale Zielbank.";
const char* const kBeyondLimits =
    "Die gemeinsame Sampling-Bank überschreitet die Kronos-Grenzen (4000 Multisamples "
    "/ 16000 Samples / 16000 Zonen).";

struct PlanBank {
    std::string path;   // of its load script
    std::string uuid;   // 32 lower-case digits
    std::string prefix; // its folder, with a trailing "/"
    KSCSamplingIndex index;
    std::vector<const ExportFileChecksum*> multisampleFiles; // in inventory order
    std::vector<const ExportFileChecksum*> sampleFiles;
};

struct PlanMultisample {
    const ExportFileChecksum* entry = nullptr;
    fs::path file;
    KMPIndex contents;
    Bytes bytes; // the file as read, for its patches
    std::string newPath;
};

struct PlanSample {
    const ExportFileChecksum* entry = nullptr;
    KSFInfo info; // its fileURL is the file, as resolved below the root
    // Where the file's first bytes as read, holding every binding field, lie in the merger's heads.
    std::size_t headOffset = 0;
    std::size_t headSize = 0;
    std::uint64_t size = 0; // of the file
    std::string newPath;
    std::optional<std::size_t> provider; // the sample whose audio it plays
};

// Opens `file` into `opened`; false where a look at it would find nothing (no such file or folder, a
// dangling link), as the bank scripts' reader judges a listed file missing.
bool openIfPresent(std::optional<SampleFile>& opened, const fs::path& file, SampleFile::Link link) {
    try {
        opened.emplace(file, link);
        return true;
    } catch (const FileError& error) {
        if (error.errorNumber() == ENOENT || error.errorNumber() == ENOTDIR) {
            return false;
        }
        throw;
    }
}

// A multisample the bank scripts' reader read, and whether its last piece was a link then.
struct ReadMultisample {
    KMPFile file;
    bool link = false;
};

// What one plan reads, so that each file is read once: the paths below the root resolved through one
// resolver, and the multisamples the bank scripts' reader read, until the merge takes them.
struct PlanReads {
    SafePath::Resolver paths;
    std::unordered_map<std::string, ReadMultisample> multisamples; // by location

    // A listed multisample is opened once, without following a link at its last piece: that open also
    // tells whether it is there, and it saves the resolver's look at the last piece when the merge takes
    // the file. A link there is read through as before and refused only where the resolver refuses it.
    std::optional<KMPIndex> readMultisample(const fs::path& file) {
        throwIfCancelled();
        std::optional<SampleFile> opened;
        bool link = false;
        try {
            if (!openIfPresent(opened, file, SampleFile::Link::refuse)) {
                return std::nullopt;
            }
        } catch (const SourceArchiveError&) {
            link = true;
            if (!openIfPresent(opened, file, SampleFile::Link::follow)) {
                return std::nullopt;
            }
        }
        KMPFile read = KMPReader::readWithBytes(*opened);
        KMPIndex index = read.index;
        multisamples.insert_or_assign(file.native(), ReadMultisample{std::move(read), link});
        return index;
    }

    // The multisample at `path` below the root, resolved and read: taken from what the bank scripts'
    // reader read (with the last piece judged by that open), else resolved whole and read now.
    std::pair<fs::path, KMPFile> takeMultisample(std::string_view path) {
        fs::path file = paths.relativeURLOfFileOpenedWithoutFollowing(path);
        const auto known = multisamples.find(file.native());
        if (known == multisamples.end()) {
            file = paths.relativeURL(path);
            KMPFile read = KMPReader::readWithBytes(file);
            return {std::move(file), std::move(read)};
        }
        if (known->second.link) {
            throw SourceArchiveError::unsafePath();
        }
        KMPFile read = std::move(known->second.file);
        multisamples.erase(known);
        return {std::move(file), std::move(read)};
    }
};

// The extension after the last "." upper-cased: no character upper-cases to a ".", so this says whether the
// whole path upper-cased ends with "." and the extension, without upper-casing the whole path.
std::string upperFileExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : uppercased(path.substr(dot + 1));
}

// The inventory's load scripts, and its multisample and sample files with whether each is a multisample,
// each in inventory order: the extensions are judged in one pass over the inventory.
struct InventoryFiles {
    std::vector<const ExportFileChecksum*> scripts;
    std::vector<std::pair<const ExportFileChecksum*, bool>> files;

    explicit InventoryFiles(std::span<const ExportFileChecksum> inventory) {
        files.reserve(inventory.size());
        for (const ExportFileChecksum& entry : inventory) {
            const std::string extension = upperFileExtension(entry.path);
            if (extension == kScriptExtension) {
                scripts.push_back(&entry);
            } else if (extension == "KMP" || extension == "KSF") {
                files.emplace_back(&entry, extension == "KMP");
            }
        }
    }
};

// Looked up by a piece of a path without copying it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>()(text);
    }
};

// Bank ids, KSF names and shared-audio links are ASCII; the binding writer looks names up in this form.
std::string lowerCasedName(std::string_view name) {
    std::string result(name);
    std::ranges::transform(result, result.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    });
    return result;
}

// "<folder>/<letter><number, at least 7 digits><extension>", as "{}/S{:07d}.KSF" formats it; numbers here
// are never negative.
std::string numberedPath(std::string_view folder, char letter, std::int64_t number, std::string_view extension) {
    if (number < 0) {
        return fmt::format("{}/{}{:07d}{}", folder, letter, number, extension);
    }
    const fmt::format_int digits(number);
    constexpr std::size_t kDigits = 7;
    const std::size_t zeros = kDigits - std::min(kDigits, digits.size());
    // Sized once and written in place: every file of the plan gets one.
    std::string path(folder.size() + 2 + zeros + digits.size() + extension.size(), '0');
    char* at = std::copy(folder.begin(), folder.end(), path.data());
    *at++ = '/';
    *at++ = letter;
    at = std::copy_n(digits.data(), digits.size(), at + zeros);
    std::copy(extension.begin(), extension.end(), at);
    return path;
}

std::int64_t evenAtLeast(std::int64_t count) {
    return count + (count % 2);
}

std::string dashedIdentity(std::string_view hex) {
    return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                       hex.substr(16, 4), hex.substr(20));
}

// Step one: every script of the folder that names a bank, each read once; the bytes of every script read
// are kept for the metadata lines.
std::vector<PlanBank> bankScripts(PlanReads& reads, const InventoryFiles& inventory,
                                  std::map<std::string, Bytes>& scriptBytes) {
    std::vector<PlanBank> banks;
    std::unordered_set<std::string> ids;
    for (const ExportFileChecksum* listed : inventory.scripts) {
        const ExportFileChecksum& entry = *listed;
        throwIfCancelled();
        const fs::path script = reads.paths.relativeURL(entry.path);
        const Bytes& bytes = scriptBytes[entry.path] = KSCText::readScript(script);
        const std::string text = Latin1::decode(bytes);
        const std::vector<std::string_view> lines = KSCText::lines(text);
        if (std::ranges::none_of(
                lines, [](std::string_view line) { return line.starts_with(ScriptText::kBankIDPrefix); })) {
            continue; // a user-bank or collection script
        }
        KSCSamplingIndex index = KSCSamplingReader::parseReadingPresentKMPs(
            script, bytes, [&](const fs::path& file) { return reads.readMultisample(file); });
        if (!index.missingKMPFilenames.empty() || SampleBankIdentity(index.bankUUID).stereo()) {
            throw CompactExportError::unresolved(kIncompleteBank);
        }
        if (!ids.insert(index.bankUUID).second) {
            throw CompactExportError::unresolved(kAmbiguousBankPlaces);
        }
        std::string prefix = entry.path.substr(0, entry.path.rfind('.')) + "/";
        banks.push_back({entry.path, index.bankUUID, std::move(prefix), std::move(index), {}, {}});
    }
    return banks;
}

// Each multisample and sample file goes to the bank of the deepest bank folder it lies in, found through
// its own folders rather than by scanning the banks.
void assignFiles(std::vector<PlanBank>& banks, const InventoryFiles& inventory) {
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> byPrefix;
    for (std::size_t index = 0; index < banks.size(); ++index) {
        byPrefix[banks[index].prefix].push_back(index);
    }
    // The files come by path, so those of one folder follow each other and share its owners.
    std::optional<std::string_view> lastFolder;
    const std::vector<std::size_t>* lastOwners = nullptr;
    for (const auto& [entry, multisample] : inventory.files) {
        const std::string_view path = entry->path;
        std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos) {
            continue;
        }
        const std::string_view folder = path.substr(0, slash + 1);
        if (folder != lastFolder) {
            lastFolder = folder;
            lastOwners = nullptr;
            while (slash != std::string_view::npos) {
                const auto owners = byPrefix.find(path.substr(0, slash + 1));
                if (owners != byPrefix.end()) {
                    lastOwners = &owners->second;
                    break;
                }
                slash = slash == 0 ? std::string_view::npos : path.rfind('/', slash - 1);
            }
        }
        if (lastOwners == nullptr) {
            continue;
        }
        for (const std::size_t owner : *lastOwners) {
            (multisample ? banks[owner].multisampleFiles : banks[owner].sampleFiles).push_back(entry);
        }
    }
}

// The last of `sorted` (ascending by `pathOf`) whose path is `path`, or nullptr: the one a map filled in
// this order would keep.
template <typename Item, typename PathOf>
const Item* lastWithPath(std::span<const Item> sorted, std::string_view path, const PathOf& pathOf) {
    const auto after = std::ranges::upper_bound(sorted, path, {}, pathOf);
    if (after == sorted.begin() || pathOf(*std::prev(after)) != path) {
        return nullptr;
    }
    return &*std::prev(after);
}

std::string_view samplePath(const PlanSample& sample) {
    return sample.entry->path;
}

// The running totals of the consolidated bank.
struct Totals {
    std::int64_t multisamples = 0;
    std::int64_t samples = 0;
    std::int64_t zones = 0;
    std::int64_t sampleFiles = 0;
    std::uint64_t pcmBytes = 0;
};

class BankMerger {
public:
    BankMerger(PlanReads& reads, std::string_view stem, Totals& totals, SingleBankSamplePlan& plan,
               std::vector<const ExportFileChecksum*>& fileEntries, std::vector<std::string>& loadEntries)
        : reads_(reads), stem_(stem), totals_(totals), plan_(plan), fileEntries_(fileEntries),
          loadEntries_(loadEntries) {}

    void merge(const PlanBank& bank) {
        readMultisamples(bank);
        readSamples(bank);
        const SingleBankRoute& route = addRoute(bank);
        nameMultisamples(route);
        nameSamples(bank);
        linkSharedAudio();
        addMultisampleFiles(route);
        addSampleFiles(route);
    }

private:
    void readMultisamples(const PlanBank& bank) {
        multisamples_.reserve(bank.multisampleFiles.size());
        // Compared as sets: sorted and without repeats.
        std::vector<std::string_view> names;
        names.reserve(bank.multisampleFiles.size());
        for (const ExportFileChecksum* entry : bank.multisampleFiles) {
            throwIfCancelled();
            const std::string_view name = Paths::lastComponent(entry->path);
            if (entry->path.size() != bank.prefix.size() + name.size() || !entry->path.starts_with(bank.prefix)) {
                throw SampleReadError::invalidReference();
            }
            names.push_back(name);
            auto [file, read] = reads_.takeMultisample(entry->path);
            multisamples_.push_back(
                {entry, std::move(file), std::move(read.index), std::move(read.bytes), {}});
        }
        std::vector<std::string_view> listed(bank.index.kmpFilenames.begin(), bank.index.kmpFilenames.end());
        for (std::vector<std::string_view>* list : {&names, &listed}) {
            std::ranges::sort(*list);
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        if (names != listed) {
            throw SampleReadError::invalidReference();
        }
        const auto byNumber = [](const PlanMultisample& multisample) {
            return multisample.contents.multisampleNumber;
        };
        if (!std::ranges::is_sorted(multisamples_, {}, byNumber)) {
            std::ranges::stable_sort(multisamples_, {}, byNumber);
        }
    }

    void readSamples(const PlanBank& bank) {
        samples_.reserve(bank.sampleFiles.size());
        heads_.reserve(bank.sampleFiles.size() * SampleFile::kHeadBytes);
        for (const ExportFileChecksum* entry : bank.sampleFiles) {
            throwIfCancelled();
            // Opened without following a link, which refuses one at the last piece as the resolver would,
            // and saves the resolver's look at each of a bank's thousands of samples.
            SampleFile opened(reads_.paths.relativeURLOfFileOpenedWithoutFollowing(entry->path),
                              SampleFile::Link::refuse);
            // The path moves into the info, which keeps it for the patches.
            KSFInfo info = KSFReader::readTakingPath(opened);
            // The reader proved that the audio chunk ends the file.
            const std::uint64_t size = info.audioOffset + info.audioBytes;
            const std::size_t headOffset = heads_.size();
            const auto headSize =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, SampleFile::kHeadBytes));
            heads_.resize(headOffset + headSize);
            if (opened.readAt(0, std::span(heads_).subspan(headOffset, headSize)) != headSize) {
                throw inFile(SampleReadError::unsupportedLayout(), info.fileURL);
            }
            samples_.push_back({entry, std::move(info), headOffset, headSize, size, {}, std::nullopt});
        }
        // The inventory lists them by path already; the paths are distinct, so sorting changes nothing then.
        if (!std::ranges::is_sorted(samples_, {}, samplePath)) {
            std::ranges::sort(samples_, {}, samplePath);
        }
    }

    const SingleBankRoute& addRoute(const PlanBank& bank) {
        const SingleBankRoute route{bank.uuid, bank.path, evenAtLeast(totals_.multisamples),
                                    evenAtLeast(totals_.samples)};
        std::int64_t highestMultisample = -1;
        std::int64_t zones = 0;
        for (const PlanMultisample& multisample : multisamples_) {
            highestMultisample = std::max(highestMultisample,
                                          static_cast<std::int64_t>(multisample.contents.multisampleNumber));
            zones += static_cast<std::int64_t>(multisample.contents.zones.size());
        }
        std::int64_t highestSample = -1;
        for (const PlanSample& sample : samples_) {
            highestSample = std::max(highestSample, static_cast<std::int64_t>(sample.info.sampleNumber));
        }
        totals_.multisamples = route.multisampleOffset + highestMultisample + 1;
        totals_.samples = route.sampleOffset + highestSample + 1;
        if (totals_.multisamples > SingleBankSamplePlan::kMaximumMultisamples ||
            totals_.samples > SingleBankSamplePlan::kMaximumSamples ||
            totals_.zones + zones > SingleBankSamplePlan::kMaximumZones) {
            throw CompactExportError::unresolved(kBeyondLimits);
        }
        totals_.zones += zones;
        plan_.routes.push_back(route);
        return plan_.routes.back();
    }

    // The source path of the multisample at a place in multisamples_, by which multisamplesByPath_ is sorted.
    auto multisampleSourcePath() const {
        return [this](std::size_t index) -> std::string_view { return multisamples_[index].entry->path; };
    }

    void nameMultisamples(const SingleBankRoute& route) {
        multisamplesByPath_.clear();
        for (std::size_t index = 0; index < multisamples_.size(); ++index) {
            PlanMultisample& multisample = multisamples_[index];
            multisample.newPath = numberedPath(
                stem_, 'M', route.multisampleOffset + multisample.contents.multisampleNumber, ".KMP");
            multisamplesByPath_.push_back(index);
        }
        std::ranges::stable_sort(multisamplesByPath_, {}, multisampleSourcePath());
    }

    // A sample lies directly in the bank folder or in the folder of one of the bank's multisamples; its
    // new name counts on over all banks.
    void nameSamples(const PlanBank& bank) {
        const std::string_view bankFolder = std::string_view(bank.prefix).substr(0, bank.prefix.size() - 1);
        // The samples come by path, so those of one folder mostly follow each other.
        std::string_view lastFolder;
        std::string_view lastNewFolder;
        for (PlanSample& sample : samples_) {
            const std::string& path = sample.entry->path;
            const std::string_view folder = std::string_view(path).substr(0, path.rfind('/'));
            std::string_view newFolder;
            if (folder == bankFolder) {
                newFolder = stem_;
            } else if (!lastNewFolder.empty() && folder == lastFolder) {
                newFolder = lastNewFolder;
            } else {
                key_.assign(folder).append(".KMP");
                const std::size_t* multisample = lastWithPath(
                    std::span<const std::size_t>(multisamplesByPath_), key_, multisampleSourcePath());
                if (multisample == nullptr) {
                    throw SampleReadError::invalidReference();
                }
                const std::string& multisamplePath = multisamples_[*multisample].newPath;
                newFolder = std::string_view(multisamplePath).substr(0, multisamplePath.size() - 4);
                lastFolder = folder;
                lastNewFolder = newFolder;
            }
            sample.newPath = numberedPath(newFolder, 'S', totals_.sampleFiles, ".KSF");
            ++totals_.sampleFiles;
        }
    }

    void linkSharedAudio() {
        // Each sample's lower-cased name with how many samples have it and the first of them: a name two
        // samples have is ambiguous. The names lie one after another in one buffer, reserved whole so that
        // it never moves, and are found by hash instead of sorting a bank's thousands of them.
        std::size_t length = 0;
        for (const PlanSample& sample : samples_) {
            length += Paths::lastComponent(sample.entry->path).size();
        }
        std::string names;
        names.reserve(length);
        FlatHashMap<std::string_view, std::pair<std::size_t, std::size_t>> byName(samples_.size());
        for (std::size_t index = 0; index < samples_.size(); ++index) {
            const std::size_t start = names.size();
            names.append(lowerCasedName(Paths::lastComponent(samples_[index].entry->path)));
            const std::string_view name = std::string_view(names).substr(start);
            if (auto* named = byName.find(name)) {
                ++named->first;
            } else {
                byName.emplace(name, {1, index});
            }
        }
        for (PlanSample& sample : samples_) {
            if (!sample.info.smfFilename) {
                totals_.pcmBytes += sample.info.audioBytes;
                continue;
            }
            const auto* named = byName.find(lowerCasedName(*sample.info.smfFilename));
            if (named == nullptr || named->first != 1) {
                throw CompactExportError::unresolved(fmt::format(
                    "Die Audiodatei eines geteilten Samples ist nicht eindeutig: {}", sample.entry->path));
            }
            sample.provider = named->second;
        }
        refuseCircularLinks();
    }

    // Each chain of links is walked once: a sample met again on the walk that reached it closes a circle.
    void refuseCircularLinks() const {
        enum class State { unvisited, walking, done };
        std::vector<State> states(samples_.size(), State::unvisited);
        std::vector<std::size_t> walk; // of the chain at hand, kept for its capacity
        for (std::size_t start = 0; start < samples_.size(); ++start) {
            walk.clear();
            std::optional<std::size_t> at = start;
            while (at && states[*at] == State::unvisited) {
                states[*at] = State::walking;
                walk.push_back(*at);
                at = samples_[*at].provider;
            }
            if (at && states[*at] == State::walking) {
                throw SampleReadError::invalidReference();
            }
            for (const std::size_t walked : walk) {
                states[walked] = State::done;
            }
        }
    }

    // Each new path moves into its file: the lookups by new path are done by then, but for the shared-audio
    // providers among the samples, which are found in the files added before.
    void addMultisampleFiles(const SingleBankRoute& route) {
        for (PlanMultisample& multisample : multisamples_) {
            throwIfCancelled();
            const std::string& sourcePath = multisample.entry->path;
            const std::string_view folder = std::string_view(sourcePath).substr(0, sourcePath.size() - 4);
            oldNames_.clear();
            newNames_.clear();
            for (const KMPZoneFile& zone : multisample.contents.zones) {
                if (zone.skippedSample) {
                    continue;
                }
                if (!zone.filename) {
                    throw SampleReadError::invalidReference();
                }
                key_.assign(folder).append("/").append(*zone.filename);
                const PlanSample* sample =
                    lastWithPath(std::span<const PlanSample>(samples_), key_, samplePath);
                if (sample == nullptr) {
                    throw SampleReadError::invalidReference();
                }
                oldNames_.push_back(lowerCasedName(*zone.filename));
                newNames_.push_back(Paths::lastComponent(sample->newPath));
            }
            const std::int64_t number = multisample.contents.multisampleNumber;
            std::vector<SampleBindingPatch> patches = KorgSampleBindingWriter::patches(
                multisample.file, multisample.bytes, multisample.bytes.size(),
                route.multisampleOffset + number, nameChanges());
            addFile(route, multisample.entry, std::move(multisample.newPath), number,
                    route.multisampleOffset + number, std::move(patches));
            loadEntries_.emplace_back(Paths::lastComponent(plan_.files.back().path));
        }
    }

    void addSampleFiles(const SingleBankRoute& route) {
        const std::size_t firstFile = plan_.files.size();
        for (std::size_t index = 0; index < samples_.size(); ++index) {
            PlanSample& sample = samples_[index];
            throwIfCancelled();
            oldNames_.clear();
            newNames_.clear();
            if (sample.provider) {
                const std::size_t provider = *sample.provider;
                const std::string& providerPath =
                    provider < index ? plan_.files[firstFile + provider].path : samples_[provider].newPath;
                oldNames_.push_back(lowerCasedName(*sample.info.smfFilename));
                newNames_.push_back(Paths::lastComponent(providerPath));
            }
            const std::int64_t number = sample.info.sampleNumber;
            std::vector<SampleBindingPatch> patches = KorgSampleBindingWriter::patches(
                sample.info.fileURL, ByteView(heads_).subspan(sample.headOffset, sample.headSize),
                sample.size, route.sampleOffset + number, nameChanges());
            addFile(route, sample.entry, std::move(sample.newPath), number, route.sampleOffset + number,
                    std::move(patches));
            // Directly in "<stem>/": the new path is the stem, "/" and its last component.
            const std::string& newPath = plan_.files.back().path;
            const std::string_view name = Paths::lastComponent(newPath);
            if (newPath.size() == stem_.size() + 1 + name.size() && newPath.starts_with(stem_) &&
                newPath[stem_.size()] == '/') {
                loadEntries_.emplace_back(name);
            }
        }
    }

    // The renamings gathered in oldNames_ and newNames_, in the order gathered.
    std::span<const KorgSampleBindingWriter::NameChange> nameChanges() {
        nameChanges_.clear();
        for (std::size_t index = 0; index < oldNames_.size(); ++index) {
            nameChanges_.push_back({oldNames_[index], newNames_[index]});
        }
        return nameChanges_;
    }

    void addFile(const SingleBankRoute& route, const ExportFileChecksum* entry, std::string newPath,
                 std::int64_t originalNumber, std::int64_t targetNumber,
                 std::vector<SampleBindingPatch> patches) {
        plan_.files.push_back({entry->path, std::move(newPath), route.bankUUID, originalNumber, targetNumber,
                               entry->sha256, std::move(patches)});
        fileEntries_.push_back(entry);
    }

    PlanReads& reads_;
    std::string stem_;
    Totals& totals_;
    SingleBankSamplePlan& plan_;
    std::vector<const ExportFileChecksum*>& fileEntries_; // of every file of the plan, in its order
    std::vector<std::string>& loadEntries_;
    std::vector<PlanMultisample> multisamples_;
    std::vector<PlanSample> samples_;
    Bytes heads_; // the first bytes of every sample, one after another: one buffer instead of one each
    // The multisamples' places in multisamples_, by source path; the samples are by source path already.
    std::vector<std::size_t> multisamplesByPath_;
    std::string key_; // a source path looked up, kept for its capacity
    // The renamings of the file at hand for its patches, kept for their capacity: the lower-cased old names,
    // the new ones (views of new paths, which stay in place meanwhile) and both together.
    std::vector<std::string> oldNames_;
    std::vector<std::string_view> newNames_;
    std::vector<KorgSampleBindingWriter::NameChange> nameChanges_;
};

// `files` as a stable sort by source path orders them; `entries` holds the inventory entry each was made
// from. Where the inventory's paths ascend strictly, as a listing of a folder's files does, an entry's place
// in the inventory orders its paths already, and equal places are equal paths: the files are then counted
// into place by it, instead of comparing a bank's thousands of paths.
std::vector<const SingleBankFile*> bySourcePath(const std::vector<SingleBankFile>& files,
                                                std::span<const ExportFileChecksum* const> entries,
                                                std::span<const ExportFileChecksum> inventory) {
    std::vector<const SingleBankFile*> sorted(files.size());
    const bool ascending =
        std::adjacent_find(inventory.begin(), inventory.end(),
                           [](const ExportFileChecksum& entry, const ExportFileChecksum& next) {
                               return !(entry.path < next.path);
                           }) == inventory.end();
    if (!ascending) {
        std::ranges::transform(files, sorted.begin(), [](const SingleBankFile& file) { return &file; });
        std::ranges::stable_sort(sorted, {}, &SingleBankFile::sourcePath);
        return sorted;
    }
    // Where the files of each place begin in `sorted`, counted up from the place's file count.
    std::vector<std::size_t> starts(inventory.size() + 1, 0);
    for (const ExportFileChecksum* entry : entries) {
        ++starts[static_cast<std::size_t>(entry - inventory.data()) + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    for (std::size_t index = 0; index < files.size(); ++index) {
        sorted[starts[static_cast<std::size_t>(entries[index] - inventory.data())]++] = &files[index];
    }
    return sorted;
}

// The id of the consolidated bank: taken from what was merged, with the stereo bit of its last byte clear.
std::string consolidatedIdentity(const std::vector<SingleBankFile>& files,
                                 std::span<const ExportFileChecksum* const> entries,
                                 std::span<const ExportFileChecksum> inventory) {
    const std::vector<const SingleBankFile*> sorted = bySourcePath(files, entries, inventory);
    // "<bank>:<source path>:<digest>:<target number>" per file, one line each.
    std::size_t length = 0;
    for (const SingleBankFile* file : sorted) {
        length += file->bankUUID.size() + file->sourcePath.size() + file->sourceSHA256.size() + 24;
    }
    std::string text;
    text.reserve(length);
    for (const SingleBankFile* file : sorted) {
        if (!text.empty()) {
            text += '\n';
        }
        text.append(file->bankUUID).append(1, ':').append(file->sourcePath).append(1, ':');
        text.append(file->sourceSHA256).append(1, ':');
        const fmt::format_int number(file->targetNumber);
        text.append(number.data(), number.size());
    }
    std::string digits =
        CompactSamplePlan::hash(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            .substr(0, kIdentityDigits);
    const int last = std::stoi(digits.substr(kIdentityDigits - 2), nullptr, 16) & ~1;
    digits.replace(kIdentityDigits - 2, 2, fmt::format("{:02x}", last));
    return digits;
}

// scriptPaths() with the inventory's load scripts found already.
std::vector<std::string> scriptPathsOf(std::string_view stem, std::span<const SingleBankRoute> routes,
                                       std::span<const ExportFileChecksum* const> scripts) {
    std::vector<std::string> inventoryScripts;
    inventoryScripts.reserve(scripts.size());
    for (const ExportFileChecksum* entry : scripts) {
        inventoryScripts.push_back(entry->path);
    }
    std::ranges::sort(inventoryScripts);

    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string path) {
        if (seen.insert(path).second) {
            paths.push_back(std::move(path));
        }
    };
    add(fmt::format("{}.KSC", stem));
    for (const SingleBankRoute& route : routes) {
        add(route.ksc);
    }
    for (std::string& path : inventoryScripts) {
        add(std::move(path));
    }
    return paths;
}

// The lines of the source scripts that name banks outside the consolidation, each once, in the order first
// met.
std::vector<std::string> keptMetadataLines(PlanReads& reads, const std::vector<std::string>& scripts,
                                           const std::map<std::string, Bytes>& scriptBytes,
                                           const std::unordered_set<std::string>& mergedBanks) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    const auto keep = [&](std::string_view line) {
        if (seen.emplace(line).second) {
            kept.emplace_back(line);
        }
    };
    for (const std::string& script : scripts) {
        throwIfCancelled();
        const auto known = scriptBytes.find(script);
        const std::string text =
            Latin1::decode(known != scriptBytes.end() ? known->second
                                                      : KSCText::readScript(reads.paths.relativeURL(script)));
        for (const std::string_view line : KSCText::lines(text)) {
            if (ScriptText::isExternalBankLine(line)) {
                keep(line);
                continue;
            }
            for (const std::string_view prefix :
                 {ScriptText::kSampleLinePrefix, ScriptText::kBankLinePrefix}) {
                if (!line.starts_with(prefix)) {
                    continue;
                }
                const SampleBankIdentity bank(line.substr(prefix.size(), kMetadataIdentityCharacters));
                if (!mergedBanks.contains(bank.canonicalHex())) {
                    keep(line);
                }
                break;
            }
        }
    }
    return kept;
}

} // namespace

SingleBankSamplePlan SingleBankSamplePlan::prepare(const fs::path& root, std::string_view stem,
                                                   std::span<const ExportFileChecksum> inventory) {
    const std::string baselineKSC = fmt::format("{}.KSC", stem);
    std::map<std::string, Bytes> scriptBytes;
    PlanReads reads{SafePath::Resolver(root), {}};
    const InventoryFiles inventoryFiles(inventory);
    std::vector<PlanBank> banks = bankScripts(reads, inventoryFiles, scriptBytes);
    std::ranges::stable_sort(banks, {}, [&](const PlanBank& bank) {
        return bank.path == baselineKSC ? std::string() : bank.path;
    });
    if (banks.empty()) {
        throw CompactExportError::unresolved(kMissingTargetBank);
    }
    std::unordered_set<std::string> mergedBanks;
    for (const PlanBank& bank : banks) {
        mergedBanks.insert(bank.uuid);
    }
    assignFiles(banks, inventoryFiles);

    SingleBankSamplePlan plan;
    plan.baselineKSC = baselineKSC;
    std::size_t fileCount = 0;
    for (const PlanBank& bank : banks) {
        fileCount += bank.multisampleFiles.size() + bank.sampleFiles.size();
    }
    plan.files.reserve(fileCount);
    Totals totals;
    std::vector<const ExportFileChecksum*> fileEntries;
    fileEntries.reserve(fileCount);
    std::vector<std::string> loadEntries;
    for (const PlanBank& bank : banks) {
        throwIfCancelled();
        BankMerger(reads, stem, totals, plan, fileEntries, loadEntries).merge(bank);
    }
    plan.pcmBytes = totals.pcmBytes;
    plan.uuid = consolidatedIdentity(plan.files, fileEntries, inventory);

    const std::vector<std::string> kept = keptMetadataLines(
        reads, scriptPathsOf(stem, plan.routes, inventoryFiles.scripts), scriptBytes, mergedBanks);
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        throw SampleReadError::invalidReference();
    }

    std::vector<std::string> lines{std::string(ScriptText::kHeader), std::string(ScriptText::kVersion),
                                   fmt::format("{}{}", ScriptText::kBankIDPrefix, dashedIdentity(plan.uuid))};
    lines.insert(lines.end(), loadEntries.begin(), loadEntries.end());
    for (const std::string& entry : loadEntries) {
        lines.push_back(fmt::format(FMT_COMPILE("#>User.0.2.{}"), entry));
    }
    lines.insert(lines.end(), kept.begin(), kept.end());
    plan.ksc = KSCText::composeScript(lines);
    return plan;
}

std::vector<std::string> SingleBankSamplePlan::scriptPaths(std::string_view stem,
                                                           std::span<const SingleBankRoute> routes,
                                                           std::span<const ExportFileChecksum> inventory) {
    return scriptPathsOf(stem, routes, InventoryFiles(inventory).scripts);
}

} // namespace tessaro
