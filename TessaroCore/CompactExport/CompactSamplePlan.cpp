/*
 * Works out which KMP and KSF files a compact export carries for each needed user bank, which new
 * numbers and paths they get, and the UUID of the reduced bank. prepare() orders the banks and
 * gives each one with requirements its own BankPlanner, whose plan() runs a fixed chain of steps:
 * read the bank, add stereo partners, select files, renumber, derive the UUID, list the files to
 * write. The steps hand data on through the planner's maps and sets, so their order matters. KSFs
 * count as the same sample when their hashes without the number agree. A missing or ambiguous
 * reference ends the plan with an exception.
 */
#include "CompactExport/CompactSamplePlan.h"

#include "SampleBanks/SamplePackageError.h"
#include "Samples/CompactExportError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleChunks.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/ParallelWork.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/Text.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <set>
#include <utility>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

// Changing this text changes every new bank UUID, and with it every compact set written from now on.
constexpr std::string_view kSeedVersion = "kronos-compact-v1";
// Passed to normalizedHash() for KMP files, while the tag below goes with KSF files. A hash taken
// with the wrong tag would not be comparable with the others.
constexpr std::string_view kMultisampleTag = "MNO1";
constexpr std::string_view kSampleTag = "SNO1";
constexpr std::size_t kExtensionBytes = 4; // ".KMP", ".KSF"

// The stereo side a name ends in: "-L" or "-R" in either letter case, else 0.
char stereoSide(std::string_view name) {
    // The length test comes first because size() - 2 would wrap around for a shorter name.
    if (name.size() < 2 || name[name.size() - 2] != '-') {
        return 0;
    }
    const char side = name.back();
    if (side == 'L' || side == 'l') {
        return 'L';
    }
    return side == 'R' || side == 'r' ? 'R' : 0;
}

// The name of the other side of a stereo pair, "Pad-L" ↔ "Pad-R". The suffix is recognised in either
// letter case, but the partner always ends in an upper-case letter and is compared exactly, as the
// instrument names the two sides itself.
std::optional<std::string> opposite(std::string_view name) {
    const char side = stereoSide(name);
    if (side == 0) {
        return std::nullopt;
    }
    return std::string(name.substr(0, name.size() - 2)) + (side == 'L' ? "-R" : "-L");
}

// Only the letters of `name` are folded, so `upperExtension` must be given in upper case: "a.kmp"
// matches ".KMP", but nothing with letters matches ".kmp". The folding covers ASCII and does not
// depend on the locale.
bool hasExtension(std::string_view name, std::string_view upperExtension) {
    if (name.size() < upperExtension.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - upperExtension.size());
    return std::equal(end.begin(), end.end(), upperExtension.begin(), [](char found, char wanted) {
        return (found >= 'a' && found <= 'z' ? static_cast<char>(found - 'a' + 'A') : found) == wanted;
    });
}

// The numbers of `numbers` with each pair whose two sides are both present first, left before right, in
// ascending order of the left side, then the rest ascending.
std::vector<std::int64_t> ordered(const std::set<std::int64_t>& numbers,
                                  const std::map<std::int64_t, std::int64_t>& pairs) {
    std::vector<std::int64_t> result;
    std::set<std::int64_t> used;
    for (const auto& [left, right] : pairs) {
        // The checks on `used` keep a number that stands in two pairs from being listed twice, so
        // callers can take the position as a unique new number. With numbers 1, 2, 5, 7 and the
        // pair 5 → 2 the result is 5, 2, 1, 7.
        if (numbers.contains(left) && numbers.contains(right) && !used.contains(left) &&
            !used.contains(right)) {
            result.push_back(left);
            result.push_back(right);
            used.insert({left, right});
        }
    }
    for (std::int64_t number : numbers) {
        if (!used.contains(number)) {
            result.push_back(number);
        }
    }
    return result;
}

// The version-4 form of the seed's digest, never marked stereo.
std::string bankUUID(std::string_view seed) {
    const SHA256::Digest digest =
        SHA256::hash(ByteView(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()));
    // Only the first 16 bytes of the digest are kept.
    std::array<std::uint8_t, 16> id{};
    std::copy_n(digest.begin(), id.size(), id.begin());
    // The upper half of this byte becomes the version, so 0xA7 turns into 0x47.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
    // The top two bits become the UUID variant, binary 10, so 0xC5 turns into 0x85.
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
    id[15] = static_cast<std::uint8_t>(id[15] & 0xFE);
    return hexLower(id);
}

// Plans one bank. The names below are paths relative to the bank folder ("MS001.KMP", "MS001/A.KSF").
class BankPlanner {
public:
    // The bank is held by reference and the needs by pointer, and files_ will point into the
    // bank's file list, so all of them must outlive the planner. Plan number 3 gives the stem
    // "B0000003". A planner is good for one plan() call, because that call moves its results out.
    BankPlanner(const SamplePackageBank& bank, std::vector<const PCGSampleRequirement*> needs,
                std::size_t planNumber)
        : bank_(bank), needs_(std::move(needs)), stem_(fmt::format("B{:07}", planNumber)) {}

    CompactBankPlan plan() {
        catalogue();
        for (const PCGSampleRequirement* need : needs_) {
            (need->isDrum ? neededDrums_ : neededMultisamples_).insert(need->number);
        }
        // Resolving a stereo need adds its partner to the needed sets. They are complete only
        // after this loop, so file selection and numbering must come later.
        for (const PCGSampleRequirement* need : needs_) {
            if (need->bank.stereo()) {
                need->isDrum ? stereoDrum(need->number) : stereoMultisample(need->number);
            }
        }
        neededFiles();
        drumFiles();
        numberMultisamples();
        numberSamples();
        // The seed contains the carried files and the new numbers, so it can be built only once
        // selection and numbering are done.
        const std::string target = bankUUID(seed());
        writtenFiles();
        generatedDrumFiles();
        return {bank_, mapping(target), std::move(sources_)};
    }

private:
    struct Multisample {
        std::string name;
        KMPIndex index;
    };

    // Fills files_, multisamples_ and samples_, from which the later steps resolve names and
    // numbers. Files with other extensions are kept in files_ too, but are not parsed.
    void catalogue() {
        // With the KSC file "MS.KSC" the prefix is "MS/", so "MS/MS001/A.KSF" is catalogued as
        // "MS001/A.KSF". The comparison below is exact, letter case included.
        const std::string prefix = fs::path(bank_.kscFilename).filename().stem().string() + "/";
        for (const SamplePackageFile& file : bank_.files) {
            throwIfCancelled();
            if (!file.relativePath.starts_with(prefix)) {
                throw SamplePackageError::invalidPath();
            }
            const std::string name = file.relativePath.substr(prefix.size());
            files_.insert_or_assign(name, &file);
            if (hasExtension(name, ".KMP")) {
                KMPIndex index = KMPReader::read(file.sourceURL);
                // Copied out first, since the index is moved into the map on the next line.
                const std::int64_t number = index.multisampleNumber;
                // Two KMPs with one number cannot be told apart by a requirement, so the bank is
                // rejected. KSFs may share a number here; samplesNumbered() later tells whether
                // their contents agree.
                if (!multisamples_.try_emplace(number, Multisample{name, std::move(index)}).second) {
                    throw SamplePackageError::incompleteBank();
                }
            } else if (hasExtension(name, ".KSF")) {
                samples_.insert_or_assign(name, KSFReader::read(file.sourceURL));
            }
        }
    }

    // The content of a KSF of the bank apart from its number, hashed once per plan.
    const std::string& content(const std::string& name) {
        auto found = contents_.find(name);
        if (found == contents_.end()) {
            found =
                contents_
                    .emplace(name, CompactSamplePlan::normalizedHash(files_.at(name)->sourceURL, kSampleTag))
                    .first;
        }
        // The reference stays valid while more hashes are added, because a std::map does not move
        // its entries.
        return found->second;
    }

    // content() for every KSF among `names` at once, on several threads: hashing the carried samples is
    // most of a plan's work. Of several failures the first name's is thrown, as one by one.
    void hashContents(const std::vector<std::string>& names) {
        std::vector<std::string> pending;
        std::vector<fs::path> files;
        std::set<std::string> seen;
        for (const std::string& name : names) {
            // seen.insert() stands last so that a name is marked only if it really needs hashing.
            // Repeated names, KMPs and KSFs already in contents_ drop out here.
            if (samples_.contains(name) && !contents_.contains(name) && seen.insert(name).second) {
                pending.push_back(name);
                files.push_back(files_.at(name)->sourceURL);
            }
        }
        std::vector<std::string> digests(pending.size());
        forEachInParallel(pending.size(), [&](std::size_t index) {
            // Each index writes to its own slot in a vector sized beforehand, so no lock is
            // needed. The shared map contents_ is filled afterwards in a plain loop.
            digests[index] = CompactSamplePlan::normalizedHash(files[index], kSampleTag);
        });
        for (std::size_t index = 0; index < pending.size(); ++index) {
            contents_.emplace(pending[index], std::move(digests[index]));
        }
    }

    // The names of the bank's KSFs that carry sample number `number`, ascending, and how many distinct
    // contents they hold.
    std::pair<std::vector<std::string>, std::size_t> samplesNumbered(std::int64_t number) {
        std::vector<std::string> names;
        std::set<std::string> hashes;
        for (const auto& [name, info] : samples_) {
            if (info.sampleNumber == number) {
                names.push_back(name);
                hashes.insert(content(name));
            }
        }
        // Zero contents means that no KSF has the number, one that all files with it are
        // interchangeable, and more that the number is ambiguous.
        return {std::move(names), hashes.size()};
    }

    // Finds the other side of a stereo drum sample by display name and sample rate, makes it
    // needed as well and records the pair. The match must be unique seen from both sides,
    // otherwise the export stops.
    void stereoDrum(std::int64_t number) {
        const auto [candidates, contents] = samplesNumbered(number);
        // This also catches a number without any file, which yields zero contents, so
        // candidates.front() below has an element to return.
        if (contents != 1) {
            throw CompactExportError::unresolved(fmt::format("Stereo-Drumsample {} ist mehrdeutig", number));
        }
        // Candidates of one content share their name and rate, so any one of them speaks for all.
        const KSFInfo& candidate = samples_.at(candidates.front());
        const std::optional<std::string> partnerName = opposite(candidate.displayName);
        if (!partnerName) {
            throw CompactExportError::unresolved("Stereo-Drumsample ohne L/R-Kennung");
        }
        // Sample numbers are collected, not files, so several KSFs under one number count as a
        // single partner.
        std::set<std::int64_t> partners;
        std::set<std::int64_t> sameSide;
        for (const auto& [name, info] : samples_) {
            if (info.sampleRate != candidate.sampleRate) {
                continue;
            }
            if (info.displayName == *partnerName && info.channels == 1) {
                partners.insert(info.sampleNumber);
            }
            if (info.displayName == candidate.displayName) {
                sameSide.insert(info.sampleNumber);
            }
        }
        if (partners.size() != 1) {
            throw CompactExportError::unresolved(
                fmt::format("Stereo-Partner für Sample {} nicht eindeutig", number));
        }
        // The set contains `number` itself through its own file. If numbers 4 and 9 were both
        // "Kick-L" at the same rate, either could claim "Kick-R", and the pair would not be
        // unique.
        if (sameSide != std::set<std::int64_t>{number}) {
            throw CompactExportError::unresolved("Stereo-Samplepaar ist nicht gegenseitig eindeutig");
        }
        const std::int64_t partner = *partners.begin();
        neededDrums_.insert(partner);
        const bool left = stereoSide(candidate.displayName) == 'L';
        // The key is the left side whichever side was asked for. If 9 is "Kick-R" and its partner
        // 4 is "Kick-L", the entry is 4 → 9, and a separate need for 4 leads to the same entry.
        drumPairs_[left ? number : partner] = left ? partner : number;
    }

    // The settings of the zones in their order, without the file names, so two sides that use
    // different KSFs can still compare equal. A different zone count or order makes them unequal.
    static std::vector<std::array<std::uint8_t, 16>> zoneSettings(const KMPIndex& index) {
        std::vector<std::array<std::uint8_t, 16>> settings;
        for (const KMPZoneFile& zone : index.zones) {
            settings.push_back(zone.settings);
        }
        return settings;
    }

    // Works like stereoDrum(), but both sides must have equal zone settings where drums need equal
    // sample rates. Here a plain count is enough, because multisamples_ holds one entry per
    // number.
    void stereoMultisample(std::int64_t number) {
        const auto found = multisamples_.find(number);
        // An unknown number and a name without a side suffix both end in an empty optional, and so
        // in the same error.
        const std::optional<std::string> partnerName =
            found == multisamples_.end() ? std::nullopt : opposite(found->second.index.displayName);
        if (!partnerName) {
            throw CompactExportError::unresolved(
                fmt::format("Stereo-Multisample {} ohne L/R-Kennung", number));
        }
        const KMPIndex& own = found->second.index;
        const auto settings = zoneSettings(own);
        std::vector<std::int64_t> partners;
        std::size_t sameSide = 0;
        for (const auto& [candidate, multisample] : multisamples_) {
            if (zoneSettings(multisample.index) != settings) {
                continue;
            }
            if (multisample.index.displayName == *partnerName) {
                partners.push_back(candidate);
            }
            if (multisample.index.displayName == own.displayName) {
                ++sameSide;
            }
        }
        if (partners.size() != 1) {
            throw CompactExportError::unresolved(
                fmt::format("Stereo-Partner für Multisample {} nicht eindeutig", number));
        }
        // The loop also counts the multisample itself, so 1 means that no other has the same name
        // and zone settings.
        if (sameSide != 1) {
            throw CompactExportError::unresolved("Stereo-Multisamplepaar ist nicht gegenseitig eindeutig");
        }
        const std::int64_t partner = partners.front();
        neededMultisamples_.insert(partner);
        const bool left = stereoSide(own.displayName) == 'L';
        multisamplePairs_[left ? number : partner] = left ? partner : number;
    }

    // Carries the KMP of each needed multisample and the KSFs its zones name. It looks up stereo
    // partners too, since they are in the needed set by now.
    void neededFiles() {
        for (std::int64_t number : neededMultisamples_) {
            throwIfCancelled();
            const auto found = multisamples_.find(number);
            if (found == multisamples_.end()) {
                throw CompactExportError::unresolved(fmt::format("Multisample {} fehlt", number));
            }
            const Multisample& multisample = found->second;
            included_.insert(multisample.name);
            // The zone samples of "X.KMP" lie in the folder "X" beside it.
            const std::string folder = multisample.name.substr(0, multisample.name.size() - kExtensionBytes);
            for (const KMPZoneFile& zone : multisample.index.zones) {
                // A skipped zone needs no KSF, so its file name is not looked at. For the other
                // zones a missing name means the bank is incomplete.
                if (zone.skippedSample) {
                    continue;
                }
                if (!zone.filename) {
                    throw SamplePackageError::incompleteBank();
                }
                // A zone refers to its KSF by name, so the file must keep that name in the written
                // bank; `true` records this. Zone file "A.KSF" of "MS001.KMP" becomes
                // "MS001/A.KSF".
                collect(folder + "/" + *zone.filename, true);
            }
        }
    }

    void drumFiles() {
        for (std::int64_t number : neededDrums_) {
            throwIfCancelled();
            const auto [names, contents] = samplesNumbered(number);
            if (names.empty() || contents != 1) {
                throw CompactExportError::unresolved(
                    fmt::format("Drumsample {} fehlt oder ist mehrdeutig", number));
            }
            // The files with this number have the same content, so the first name in ascending
            // order can stand for them all.
            drumFile_[number] = names.front();
            // `false` because a drum is addressed by number: unless a zone or shared audio also
            // names the file, it is written only under a generated name.
            collect(names.front(), false);
        }
    }

    // Carries the KSF `name` and the chain of files whose audio it shares. Retained files keep their own
    // name in the bank. A chain is a line (each KSF names at most one holder), so it is followed in a loop.
    void collect(const std::string& name, bool retain) {
        std::vector<std::string> chain;
        std::string current = name;
        bool keep = retain;
        while (true) {
            // Done before the test for files already included. A file first carried for a drum may
            // be reached again through a zone, and must then still be marked as keeping its name.
            if (keep) {
                retained_.insert(current);
            }
            // If A takes its audio from B and B from A, the second visit to A ends here; without
            // this test the loop would collect nothing new and never find an end.
            if (visiting_.contains(current)) {
                throw CompactExportError::unresolved("Zyklischer gemeinsamer Audioverweis");
            }
            // The chain behind an included file was followed when that file was added, so nothing
            // more is to be done from here on.
            if (included_.contains(current)) {
                break;
            }
            const auto sample = samples_.find(current);
            if (sample == samples_.end() || !files_.contains(current)) {
                throw SamplePackageError::incompleteBank();
            }
            visiting_.insert(current);
            chain.push_back(current);
            if (!sample->second.smfFilename) {
                break;
            }
            // If drum file A shares the audio of B, both are carried. B must keep its name because
            // A refers to it by file name, even when A itself is not retained.
            current = sharedAudioHolder(*sample->second.smfFilename);
            keep = true;
        }
        // Files move to included_ only after the whole chain has been resolved. This also leaves
        // visiting_ empty for the next call.
        for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
            visiting_.erase(*link);
            included_.insert(*link);
        }
    }

    // The one file of the bank named `fileName`, ignoring letter case, wherever it lies in the folder.
    std::string sharedAudioHolder(const std::string& fileName) {
        // Built at the first shared reference and then reused, which works because files_ no
        // longer changes after catalogue().
        if (holdersByName_.empty()) {
            for (const auto& [name, file] : files_) {
                holdersByName_[uppercased(Paths::lastComponent(name))].push_back(name);
            }
        }
        const auto found = holdersByName_.find(uppercased(fileName));
        // "MS001/A.KSF" and "MS002/a.ksf" fall under the same key "A.KSF". A reference to that
        // name has two possible holders and is rejected, as is one with none.
        if (found == holdersByName_.end() || found->second.size() != 1) {
            throw SamplePackageError::ambiguousSharedAudio();
        }
        return found->second.front();
    }

    // New numbers run from 0 without gaps, stereo pairs first and side by side. Needed numbers 3,
    // 8, 10 with the pair 10 → 3 give 10 → 0, 3 → 1, 8 → 2.
    void numberMultisamples() {
        const std::vector<std::int64_t> order = ordered(neededMultisamples_, multisamplePairs_);
        for (std::size_t position = 0; position < order.size(); ++position) {
            newMultisample_[order[position]] = static_cast<std::int64_t>(position);
        }
    }

    // Gives KSFs of equal content one new number. Drum samples come first, in stereo pair order,
    // so they take the lowest numbers; the other carried files follow by name.
    void numberSamples() {
        std::vector<std::string> walk;
        for (std::int64_t drum : ordered(neededDrums_, drumPairs_)) {
            walk.push_back(drumFile_.at(drum));
        }
        // Drum files are in included_ as well and so appear twice in the walk. The second visit
        // finds their content already numbered and changes nothing.
        walk.insert(walk.end(), included_.begin(), included_.end());
        // Fills the hash cache in one parallel go, so that the content() calls below just look
        // values up.
        hashContents(walk);
        std::map<std::string, std::int64_t> indexByContent;
        for (const std::string& name : walk) {
            if (!samples_.contains(name)) {
                continue;
            }
            // The count of distinct contents so far is the next free number. try_emplace() ignores
            // it when the content is known, so the contents X, Y, X are numbered 0, 1, 0.
            const auto next = static_cast<std::int64_t>(indexByContent.size());
            newSample_[name] = indexByContent.try_emplace(content(name), next).first->second;
        }
        for (const auto& [drum, file] : drumFile_) {
            newDrum_[drum] = newSample_.at(file);
        }
    }

    // Describes the bank by its carried files with their hashes, the needed drums and the new
    // numbers. The containers are sorted, so equal input gives equal text and the same UUID. The
    // stem is left out: the bank's place in the plan does not affect its UUID. A change to this
    // format changes the UUIDs, just as a new kSeedVersion does.
    std::string seed() const {
        std::string text = std::string(kSeedVersion) + "\n" + bank_.bankUUID + "\n";
        const char* separator = "";
        for (const std::string& name : included_) {
            text += separator + name + ":" + files_.at(name)->sha256;
            separator = "\n";
        }
        text += "\nDS:";
        separator = "";
        for (std::int64_t drum : neededDrums_) {
            text += separator + std::to_string(drum);
            separator = ",";
        }
        text += "\nMS:";
        separator = "";
        for (std::int64_t number : neededMultisamples_) {
            // Each entry reads old number > new number, such as "4>0,9>1".
            text += fmt::format("{}{}>{}", separator, number, newMultisample_.at(number));
            separator = ",";
        }
        text += "\nKSF:";
        separator = "";
        for (const auto& [name, number] : newSample_) {
            text += fmt::format("{}{}>{}", separator, name, number);
            separator = ",";
        }
        return text;
    }

    void writtenFiles() {
        std::set<std::string> ownNameless; // drum files that no zone or shared audio names
        for (const auto& [drum, file] : drumFile_) {
            if (!retained_.contains(file)) {
                ownNameless.insert(file);
            }
        }
        for (const std::string& name : included_) {
            // generatedDrumFiles() writes these under a "D" name instead.
            if (ownNameless.contains(name)) {
                continue;
            }
            if (const auto sample = samples_.find(name); sample != samples_.end()) {
                add(name, name, newSample_.at(name), CompactFileKind::sample, sample->second.sampleNumber);
                continue;
            }
            const auto file = files_.find(name);
            if (file == files_.end()) {
                throw CompactExportError::changedSource();
            }
            // What is left in included_ are KMPs. The file is read again rather than taken from
            // multisamples_, so that a multisample number changed since catalogue() is noticed.
            const KMPIndex index = KMPReader::read(file->second->sourceURL);
            const auto number = newMultisample_.find(index.multisampleNumber);
            if (number == newMultisample_.end()) {
                throw CompactExportError::changedSource(); // the file now holds another multisample
            }
            add(name, name, number->second, CompactFileKind::multisample, index.multisampleNumber);
        }
    }

    // Writes one file per distinct drum content, named in the order of the new numbers. A drum
    // file that is also retained appears in the bank twice, under its own name and under the
    // generated one, with the same new number.
    void generatedDrumFiles() {
        std::vector<std::int64_t> drums(neededDrums_.begin(), neededDrums_.end());
        std::ranges::stable_sort(drums, {}, [&](std::int64_t drum) { return newDrum_.at(drum); });
        std::set<std::int64_t> handled;
        for (std::int64_t drum : drums) {
            const std::int64_t number = newDrum_.at(drum);
            // Drums with equal content share a new number and need one file. If drums 5, 8, 12
            // have the new numbers 1, 0, 1, then D0000000.KSF comes from 8 and D0000001.KSF from
            // 5, while 12 is skipped.
            if (!handled.insert(number).second) {
                continue;
            }
            const std::string name = fmt::format("D{:07}.KSF", directSamples_.size());
            // A carried file may already have this name, and the two would claim the same target
            // path.
            if (included_.contains(name)) {
                throw CompactExportError::invalidOutput();
            }
            add(drumFile_.at(drum), name, number, CompactFileKind::sample, drum);
            directSamples_.push_back(name);
        }
    }

    void add(const std::string& sourceName, const std::string& targetName, std::int64_t targetNumber,
             CompactFileKind kind, std::int64_t sourceNumber) {
        throwIfCancelled();
        const auto found = files_.find(sourceName);
        if (found == files_.end()) {
            throw CompactExportError::changedSource();
        }
        const SamplePackageFile& file = *found->second;
        // The source is hashed again here, so a file that no longer matches the hash recorded for
        // the package stops the plan.
        if (FileStager::hashFile(file.sourceURL) != file.sha256) {
            throw CompactExportError::changedSource();
        }
        const std::string path = "Samples/" + stem_ + "/" + targetName;
        const auto [entry, added] = sources_.try_emplace(path, file.sourceURL);
        // Listing the same source twice for one path is harmless, but two sources for one path
        // would overwrite each other.
        if (!added && entry->second != file.sourceURL) {
            throw CompactExportError::invalidOutput();
        }
        // The hash without the number stays comparable after renumbering, unlike file.sha256. KSFs
        // take it from the cache of content().
        const std::string invariant = kind == CompactFileKind::multisample
                                          ? CompactSamplePlan::normalizedHash(file.sourceURL, kMultisampleTag)
                                          : content(sourceName);
        fileMappings_.push_back(
            {path, file.relativePath, kind, sourceNumber, targetNumber, file.sha256, invariant});
    }

    CompactBankMapping mapping(const std::string& target) {
        CompactBankMapping result;
        result.sourceID = bank_.source.id;
        // A bank without a recorded original UUID counts as its own original.
        result.originalBankUUID = bank_.originalBankUUID.value_or(bank_.bankUUID);
        result.selectedBankUUID = bank_.bankUUID;
        result.targetBankUUID = target;
        result.stem = stem_;
        for (std::int64_t number : neededMultisamples_) {
            result.multisamples.push_back({number, newMultisample_.at(number)});
        }
        for (std::int64_t drum : neededDrums_) {
            result.drumSamples.push_back({drum, newDrum_.at(drum)});
        }
        // Moves the lists out of the planner, so this must come after writtenFiles() and
        // generatedDrumFiles(). The files are then sorted by path, while directSamples stays in
        // the order of the generated names.
        result.files = std::move(fileMappings_);
        std::ranges::sort(result.files, {}, &CompactFileMapping::path);
        result.directSamples = std::move(directSamples_);
        return result;
    }

    const SamplePackageBank& bank_;
    const std::vector<const PCGSampleRequirement*> needs_;
    const std::string stem_;

    std::map<std::string, const SamplePackageFile*> files_;         // every file of the bank by name
    std::map<std::int64_t, Multisample> multisamples_;              // by multisample number
    std::map<std::string, KSFInfo> samples_;                        // every KSF by name
    std::map<std::string, std::string> contents_;                   // KSF name → normalised hash
    std::map<std::string, std::vector<std::string>> holdersByName_; // upper-cased file name → names

    // Holds the requested numbers plus the stereo partners found for them; the same goes for
    // neededDrums_.
    std::set<std::int64_t> neededMultisamples_;
    std::set<std::int64_t> neededDrums_;
    std::map<std::int64_t, std::int64_t> multisamplePairs_; // left → right
    std::map<std::int64_t, std::int64_t> drumPairs_;        // left → right

    std::set<std::string> included_; // every file the bank carries
    std::set<std::string> retained_; // files that keep their own name: zone samples, shared audio
    std::set<std::string> visiting_; // the shared-audio chain being followed
    // Drum number → the KSF chosen for it.
    std::map<std::int64_t, std::string> drumFile_;

    std::map<std::int64_t, std::int64_t> newMultisample_;
    std::map<std::string, std::int64_t> newSample_; // KSF name → new sample number
    std::map<std::int64_t, std::int64_t> newDrum_;  // drum number → new sample number

    // Target path in the export → source file.
    std::map<std::string, fs::path> sources_;
    std::vector<CompactFileMapping> fileMappings_;
    std::vector<std::string> directSamples_;
};

} // namespace

// Plans the banks that have requirements and skips the rest. Requirements outside the user domain
// are ignored.
CompactSamplePlan CompactSamplePlan::prepare(std::span<const SamplePackageBank> banks,
                                             std::span<const PCGSampleRequirement> needs) {
    std::vector<const SamplePackageBank*> sorted;
    for (const SamplePackageBank& bank : banks) {
        sorted.push_back(&bank);
    }
    // Sorting by UUID makes the plan numbers, and with them the stems, independent of the order in
    // which banks with different UUIDs are passed in.
    std::ranges::stable_sort(
        sorted, {}, [](const SamplePackageBank* bank) -> const std::string& { return bank->bankUUID; });

    std::set<std::string> neededBanks;
    for (const PCGSampleRequirement& need : needs) {
        if (need.bank.domain().kind == SampleBankIdentity::Domain::Kind::user) {
            neededBanks.insert(need.bank.canonicalHex());
        }
    }

    CompactSamplePlan plan;
    std::set<std::string> plannedBanks;
    for (const SamplePackageBank* bank : sorted) {
        throwIfCancelled();
        std::vector<const PCGSampleRequirement*> bankNeeds;
        for (const PCGSampleRequirement& need : needs) {
            if (need.bank.domain().kind == SampleBankIdentity::Domain::Kind::user &&
                need.bank.canonicalHex() == bank->bankUUID) {
                bankNeeds.push_back(&need);
            }
        }
        if (bankNeeds.empty()) {
            continue;
        }
        // The number passed is the count of banks planned so far, so the first gets stem
        // "B0000000" and skipped banks leave no gap.
        plan.banks.push_back(BankPlanner(*bank, std::move(bankNeeds), plan.banks.size()).plan());
        plannedBanks.insert(bank->bankUUID);
    }
    // Only needed banks are ever planned, so a difference means that a requirement names a user
    // bank that is not among `banks`.
    if (plannedBanks != neededBanks) {
        throw CompactExportError::unresolved("Nicht jede benötigte User-Bank ist verfügbar");
    }
    return plan;
}

std::string CompactSamplePlan::hash(ByteView bytes) {
    return SHA256::hexDigest(bytes);
}

namespace {

// A normalised digest a writer proved for its copy, remembered for one operation under the copy's stamp and
// the tag.
struct ProvenNormalizedDigest {
    std::string value;
};

// The tag is part of the key because one file has a different normalised digest for each tag.
// Without a stamp there is no key, and nothing is remembered or looked up.
std::optional<std::string> provenNormalizedKey(const std::filesystem::path& file, std::string_view tag) {
    const std::optional<std::string> stamp = FileHashScope::operationStampAt(file);
    return stamp ? std::optional(*stamp + "/" + std::string(tag)) : std::nullopt;
}

} // namespace

// Does nothing outside a hash scope or when the file has no stamp. The digest is stored unchecked
// and normalizedHash() later returns it without reading the file, so it must belong to exactly
// this file and tag.
void CompactSamplePlan::rememberNormalizedHash(const std::filesystem::path& file, std::string_view tag,
                                               std::string digest) {
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return;
    }
    if (std::optional<std::string> key = provenNormalizedKey(file, tag)) {
        evidence->remember(std::move(*key), ProvenNormalizedDigest{std::move(digest)});
    }
}

std::string CompactSamplePlan::normalizedHash(const std::filesystem::path& file, std::string_view tag) {
    // A remembered digest saves reading the file. Without a scope, a key or an entry, the hash is
    // computed below.
    if (const FileHashEvidence* evidence = FileHashScope::current()) {
        if (const std::optional<std::string> key = provenNormalizedKey(file, tag)) {
            if (std::optional<ProvenNormalizedDigest> proven =
                    evidence->remembered<ProvenNormalizedDigest>(*key)) {
                return std::move(proven->value);
            }
        }
    }
    try {
        return SampleChunks::normalizedHash(file, tag);
    } catch (const SampleReadError& error) {
        // Only an unsupported layout is reported as invalid output; other read errors reach the
        // caller unchanged.
        if (error.errorCase() != SampleReadError::Case::unsupportedLayout) {
            throw;
        }
        throw CompactExportError::invalidOutput();
    }
}

} // namespace tessaro
