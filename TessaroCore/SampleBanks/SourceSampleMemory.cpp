#include "SampleBanks/SourceSampleMemory.h"

#include "Document/SourceVersion.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleChunks.h"
#include "Samples/SampleReadError.h"
#include "Samples/SharedAudioFinder.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SourceArchiveError.h"
#include "Support/Text.h"
#include "Support/UUID.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

// Far above any script of the instrument; keeps a hostile file from being read into memory whole.
constexpr std::uint64_t kMostScriptBytes = 16 * 1024 * 1024;
constexpr std::string_view kUserBankPrefix = "#>User.";

// Where one load script and its files lie; all three resolved.
struct MemoryBankLocation {
    fs::path folder; // the folder that holds the PCG (and the script)
    fs::path script;
    fs::path bankFolder;
};

MemoryBankLocation locationOfPCG(const fs::path& pcg) {
    return {Paths::resolved(pcg.parent_path()), Paths::resolved(fs::path(pcg).replace_extension("KSC")),
            Paths::resolved(fs::path(pcg).replace_extension())};
}

// A script found in a set folder is measured itself, whatever the letter case of its extension.
MemoryBankLocation locationOfScript(const fs::path& script) {
    return {Paths::resolved(script.parent_path()), Paths::resolved(script),
            Paths::resolved(fs::path(script).replace_extension())};
}

bool isPresent(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && !error;
}

bool isSampleFileName(std::string_view entry) {
    const std::string upper = uppercased(entry);
    return upper.ends_with(".KMP") || upper.ends_with(".KSF");
}

bool hasFolderPart(const std::string& entry) {
    return fs::path(entry).filename().string() != entry;
}

// One measurement of one bank script; `partial` collects every reason for a lower bound.
class ScriptMeasurement {
public:
    ScriptMeasurement(MemoryBankLocation location, const SharedAudioSearch& search)
        : location_(std::move(location)), search_(search) {}

    SourceSampleMemory run() {
        if (!Paths::isStrictlyInside(location_.script, location_.folder)) {
            throw SourceArchiveError::unsafePath();
        }
        const std::string text = scriptText();
        if (!Paths::isStrictlyInside(location_.bankFolder, location_.folder)) {
            throw SourceArchiveError::unsafePath();
        }
        for (const std::string& entry : entries(text)) {
            throwIfCancelled();
            addEntry(entry);
        }
        readSamples();
        findSharedAudio();
        return {count(), partial_};
    }

private:
    std::string scriptText() const {
        struct stat status {};
        if (::stat(location_.script.c_str(), &status) != 0) {
            throw FileError(FileOperation::reading, location_.script, errno);
        }
        // Opening a FIFO planted in its place would wait for a writer for ever.
        if (!S_ISREG(status.st_mode)) {
            throw FileError(FileOperation::reading, location_.script,
                            S_ISDIR(status.st_mode) ? EISDIR : FileError::kNotARegularFile);
        }
        if (static_cast<std::uint64_t>(status.st_size) > kMostScriptBytes) {
            throw SampleReadError::unsupportedLayout();
        }
        std::string text = Latin1::decode(readWholeFile(location_.script, kMostScriptBytes));
        if (text.find(SampleBankScriptText::kHeader) == std::string::npos &&
            text.find(KSCText::kUserEntryPrefix) == std::string::npos) {
            throw SampleReadError::unsupportedLayout();
        }
        return text;
    }

    // The "#>User.0.2." entries in file order, each once; every line the figure cannot account for marks
    // it partial.
    std::vector<std::string> entries(const std::string& text) {
        std::vector<std::string> result;
        std::unordered_set<std::string> seen;
        for (const std::string_view line : KSCText::lines(text)) {
            if (line.starts_with(SampleBankScriptText::kBankLinePrefix) ||
                (line.starts_with(kUserBankPrefix) && !line.starts_with(KSCText::kUserEntryPrefix))) {
                partial_ = true;
            }
            if (!line.starts_with(KSCText::kUserEntryPrefix)) {
                continue;
            }
            std::string entry = trimmedWhitespaceAndNewlines(line.substr(KSCText::kUserEntryPrefix.size()));
            const bool fresh = seen.insert(entry).second;
            if (!fresh || !isSampleFileName(entry) || hasFolderPart(entry) ||
                entry.find_first_of("\\:") != std::string::npos) {
                partial_ = true;
            }
            if (fresh) {
                result.push_back(std::move(entry));
            }
        }
        return result;
    }

    // The file `name` (one path component) of the resolved `folder`, links resolved, which must not lead
    // out of the PCG's folder; absent, and the figure partial, when nothing is there. Only a link costs a
    // full resolution: banks hold hundreds of files.
    std::optional<fs::path> located(const fs::path& folder, const std::string& name) {
        fs::path file = folder / name;
        struct stat status {};
        const int lookError = ::lstat(file.c_str(), &status) == 0 ? 0 : errno;
        const bool direct = (lookError == 0 && !S_ISLNK(status.st_mode)) || lookError == ENOENT;
        if (!direct) {
            file = Paths::resolved(file);
        }
        if (!Paths::isStrictlyInside(file, location_.folder)) {
            throw SourceArchiveError::unsafePath();
        }
        if (direct ? lookError != 0 : !isPresent(file)) {
            partial_ = true;
            return std::nullopt;
        }
        return file;
    }

    void addEntry(const std::string& entry) {
        if (!isSampleFileName(entry) || hasFolderPart(entry)) {
            return;
        }
        const std::optional<fs::path> file = located(location_.bankFolder, entry);
        if (!file) {
            return;
        }
        if (uppercased(entry).ends_with(".KSF")) {
            addSample(*file);
            return;
        }
        std::optional<KMPIndex> multisample;
        try {
            multisample = KMPReader::read(*file);
        } catch (const Error&) {
            partial_ = true;
            return;
        }
        const fs::path zoneFolder = Paths::resolved(fs::path(*file).replace_extension());
        for (const KMPZoneFile& zone : multisample->zones) {
            throwIfCancelled();
            if (!zone.filename || zone.skippedSample) {
                continue;
            }
            if (const std::optional<fs::path> sample = located(zoneFolder, *zone.filename)) {
                addSample(*sample);
            }
        }
    }

    // A file listed directly and through multisamples is one sample.
    void addSample(const fs::path& file) {
        if (sampleSet_.insert(file.string()).second) {
            sampleList_.push_back(file);
        }
    }

    // Reads a KSF once per call; absent (and the figure partial) when it cannot be read.
    const KSFInfo* info(const fs::path& file) {
        const auto known = infos_.find(file.string());
        if (known != infos_.end()) {
            return known->second ? &*known->second : nullptr;
        }
        std::optional<KSFInfo> read;
        try {
            read = KSFReader::read(file);
        } catch (const Error&) {
            partial_ = true;
        }
        const auto stored = infos_.emplace(file.string(), std::move(read)).first;
        return stored->second ? &*stored->second : nullptr;
    }

    void readSamples() {
        std::vector<fs::path> readable;
        for (const fs::path& file : sampleList_) {
            throwIfCancelled();
            if (info(file) != nullptr) {
                readable.push_back(file);
            }
        }
        sampleList_ = std::move(readable);
    }

    // Files the shared-audio links name, found in one search of the bank folder; only those inside the
    // PCG's folder count. Each candidate is filed once under its name in any letter case.
    void findSharedAudio() {
        std::set<std::string> names;
        for (const fs::path& file : sampleList_) {
            if (const std::optional<std::string>& name = info(file)->smfFilename) {
                names.insert(*name);
            }
        }
        if (names.empty()) {
            return;
        }
        const SharedAudioMatches matches =
            search_ ? search_(location_.bankFolder, names) : SharedAudioMatches{{}, false};
        if (!matches.complete) {
            partial_ = true;
            return;
        }
        for (const auto& [name, entries] : matches.entries) {
            std::vector<fs::path>& filed = candidates_[uppercased(name)];
            for (const fs::path& entry : entries) {
                throwIfCancelled();
                const std::optional<fs::path> file = resolvedOrNone(entry);
                if (!file || !Paths::isStrictlyInside(*file, location_.folder)) {
                    partial_ = true;
                } else if (std::ranges::find(filed, *file) == filed.end()) {
                    filed.push_back(*file);
                }
            }
        }
    }

    static std::optional<fs::path> resolvedOrNone(const fs::path& path) {
        try {
            return Paths::resolved(path);
        } catch (const FileError&) {
            return std::nullopt;
        }
    }

    // The file that holds a sample's audio: its own, or the one file its link names, when that holds
    // audio itself at the same rate.
    std::optional<fs::path> audioHolder(const fs::path& file) {
        const KSFInfo& sample = *info(file);
        if (!sample.smfFilename) {
            return file;
        }
        const auto found = candidates_.find(uppercased(*sample.smfFilename));
        if (found == candidates_.end() || found->second.size() != 1) {
            partial_ = true;
            return std::nullopt;
        }
        const fs::path& holder = found->second.front();
        const KSFInfo* audio = info(holder);
        if (audio == nullptr || audio->smfFilename || audio->sampleRate != sample.sampleRate) {
            partial_ = true;
            return std::nullopt;
        }
        return holder;
    }

    std::optional<std::string> normalizedHash(const fs::path& file) {
        const auto known = hashes_.find(file.string());
        if (known != hashes_.end()) {
            return known->second;
        }
        std::optional<std::string> digest;
        try {
            digest = SampleChunks::normalizedHash(file, "SNO1");
        } catch (const Error&) {
        }
        hashes_.emplace(file.string(), digest);
        return digest;
    }

    // Each audio holder once; a second file under a number already counted is the same sample when it
    // differs from the first only in that number, and a conflict otherwise. Either way it adds nothing.
    std::int64_t count() {
        std::vector<fs::path> holders;
        std::unordered_set<std::string> seen;
        for (const fs::path& file : sampleList_) {
            if (const std::optional<fs::path> holder = audioHolder(file);
                holder && seen.insert(holder->string()).second) {
                holders.push_back(*holder);
            }
        }
        std::int64_t sum = 0;
        std::unordered_map<std::uint32_t, fs::path> counted;
        for (const fs::path& holder : holders) {
            throwIfCancelled();
            const KSFInfo& audio = *info(holder);
            const auto [first, added] = counted.emplace(audio.sampleNumber, holder);
            if (!added) {
                const std::optional<std::string> firstDigest = normalizedHash(first->second);
                const std::optional<std::string> digest = normalizedHash(holder);
                if (!firstDigest || !digest || *firstDigest != *digest) {
                    partial_ = true;
                }
                continue;
            }
            sum += static_cast<std::int64_t>(audio.frameCount) * audio.channels * (audio.bitsPerSample / 8);
        }
        return sum;
    }

    MemoryBankLocation location_;
    const SharedAudioSearch& search_;
    bool partial_ = false;
    std::vector<fs::path> sampleList_;
    std::unordered_set<std::string> sampleSet_;
    std::unordered_map<std::string, std::optional<KSFInfo>> infos_;
    std::unordered_map<std::string, std::vector<fs::path>> candidates_;
    std::unordered_map<std::string, std::optional<std::string>> hashes_;
};

SourceSampleMemory measureSetFolder(const fs::path& pcg, const SharedAudioSearch& search) {
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = "memory-inventory";
    source.locationHint = pcg.parent_path().string();
    source.pcgLocationHint = pcg.string();
    const std::map<std::string, std::vector<fs::path>> groups = ProjectSamplePackage::bankFiles(source);
    if (groups.empty()) {
        return ScriptMeasurement(locationOfPCG(pcg), search).run();
    }
    // One bank loaded by several scripts is counted once, at its largest figure.
    SourceSampleMemory total;
    for (const auto& [bank, scripts] : groups) {
        std::int64_t largest = 0;
        for (const fs::path& script : scripts) {
            const SourceSampleMemory memory = ScriptMeasurement(locationOfScript(script), search).run();
            largest = std::max(largest, memory.pcmBytes);
            total.isPartial = total.isPartial || memory.isPartial;
        }
        total.isPartial = total.isPartial || scripts.size() > 1;
        total.pcmBytes += largest;
    }
    return total;
}

bool isSetFolder(const fs::path& folder) {
    return isPresent(folder / "WholeSet.json") || isPresent(folder / "CompactMappings.json");
}

} // namespace

SourceSampleMemory SourceSampleMemory::calculate(const fs::path& pcgURL, std::optional<bool> includeNested,
                                                 const SharedAudioSearch& search) {
    throwIfCancelled();
    const fs::path pcg = Paths::absolute(pcgURL);
    if (includeNested ? *includeNested : isSetFolder(pcg.parent_path())) {
        return measureSetFolder(pcg, search);
    }
    return ScriptMeasurement(locationOfPCG(pcg), search).run();
}

SourceSampleMemory SourceSampleMemory::withoutBankLoadsNothing(const fs::path& pcgURL,
                                                               const std::function<SourceSampleMemory()>& measure) {
    try {
        return measure();
    } catch (const FileError& error) {
        const fs::path script = fs::path(pcgURL).replace_extension("KSC");
        if (error.errorNumber() != ENOENT || error.path().filename() != script.filename()) {
            throw;
        }
        return {};
    }
}

SharedAudioMatches SourceSampleMemory::findSharedAudio(const fs::path& bankFolder,
                                                       const std::set<std::string>& names) {
    const SharedAudioFinder finder(bankFolder);
    SharedAudioMatches matches;
    matches.complete = finder.isComplete();
    for (const std::string& name : names) {
        if (std::optional<fs::path> match = finder.uniqueMatch(name)) {
            matches.entries[name].push_back(std::move(*match));
        }
    }
    return matches;
}

} // namespace tessaro
