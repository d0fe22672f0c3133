/*
 * Reads exported sample banks back from disk and throws as soon as something disagrees with the
 * bank mappings or the references. The references are first sorted by bank id into needed
 * multisample and drum numbers. Each bank then gets one object, whose steps share maps of the
 * files read and a growing set of paths found to be in use. Their order matters, because later
 * steps look up what earlier ones stored. The result is a header and version line followed by the
 * user bank lines of the banks, in the order given.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Samples/CompactExportError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/Text.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace tessaro::CompactInstrumentExporter {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBankScriptVersion = "#v2";
constexpr std::string_view kUserEntryPrefix = "#>User.";
constexpr std::string_view kBankUUIDPrefix = "#uuid:";
constexpr std::size_t kStemDigits = 7;
// Cut from a multisample's path to get the folder of its samples: "Samples/B0000001/X.KMP" gives
// "Samples/B0000001/X".
constexpr std::size_t kKMPExtensionBytes = 4; // ".KMP"

[[noreturn]] void invalidBank() {
    throw CompactExportError::invalidOutput();
}

// A failed condition leaves by exception, so the code after a call can rely on the condition
// without testing it again.
void requireBank(bool condition) {
    if (!condition) {
        invalidBank();
    }
}

// "B0000012" passes, while "b0000012" and "B12" do not. The length is tested first, so front() is
// not called on an empty stem.
bool isCompactStem(std::string_view stem) {
    return stem.size() == 1 + kStemDigits && stem.front() == 'B' &&
           std::all_of(stem.begin() + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stereo side a display name ends in, "-L" or "-R" in either letter case; 0 for none.
char stereoSuffix(std::string_view name) {
    const std::string upper = uppercased(name);
    // The length test comes first because the index size() - 2 would wrap round for a shorter
    // name.
    if (upper.size() < 2 || upper[upper.size() - 2] != '-') {
        return 0;
    }
    return upper.back() == 'L' || upper.back() == 'R' ? upper.back() : 0;
}

// The other side's name: only the suffix test ignores letter case, the partner is compared exactly.
std::string partnerName(std::string_view name, char side) {
    // Needs a name for which stereoSuffix found a side, as the last two characters are dropped
    // unseen. The new suffix is in upper case: "Piano-l" gives "Piano-R".
    return std::string(name.substr(0, name.size() - 2)) + (side == 'L' ? "-R" : "-L");
}

// The pair's numbers, left first, must be an even number and the one after it.
void requireStereoNumbers(char side, std::int64_t referenced, std::int64_t partner) {
    // A reference to 5 on side R with partner 4 gives left 4 and right 5 and passes. The numbers 5
    // and 6 fail although they are neighbours, because the left one is odd.
    const std::int64_t left = side == 'L' ? referenced : partner;
    const std::int64_t right = side == 'L' ? partner : referenced;
    requireBank(left % 2 == 0 && right == left + 1);
}

// The non-empty lines of a script read as ISO Latin-1, split at every newline character.
std::vector<std::string> scriptLines(const fs::path& file, std::string& text) {
    // The decoded text goes back through `text` because checkBankScript also parses the bank id
    // from it. The returned lines are copies and do not depend on it.
    text = Latin1::decode(KSCText::readScript(file));
    std::vector<std::string> result;
    for (std::string_view line : KSCText::lines(text)) {
        if (!line.empty()) {
            result.emplace_back(line);
        }
    }
    return result;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of a short text, so a text shorter than the prefix compares unequal
    // and does not throw.
    return text.substr(0, prefix.size()) == prefix;
}

// The lines as a set, and whether they were distinct.
bool distinctSetEquals(const std::vector<std::string>& lines, const std::set<std::string>& expected) {
    // Order does not matter, but repeats do: the lines A, B, B make the same set as {A, B}, yet
    // three lines against two names give false.
    const std::set<std::string> found(lines.begin(), lines.end());
    return found == expected && lines.size() == expected.size();
}

using ReferencedNumbers = std::map<std::string, std::set<std::int64_t>>;

// Keeps the path beside the parsed index, since the map holding these is keyed by number and
// reachZones needs the path to find the sample folder.
struct MultisampleFile {
    std::string path;
    KMPIndex index;
};

// Reads one bank back; the steps keep the order in which a fault is reported.
class BankReadBack {
public:
    // The object keeps references to its arguments, so they must outlive it. verifySampleBanks
    // builds it as a temporary and calls run() within the same expression.
    BankReadBack(const fs::path& folder, const CompactBankMapping& bank,
                 std::span<const CompactPCGReference> references, const ReferencedNumbers& multisampleNeeds,
                 const ReferencedNumbers& drumNeeds)
        : folder_(folder), bank_(bank), references_(references), multisampleNeeds_(multisampleNeeds),
          drumNeeds_(drumNeeds), dir_("Samples/" + bank.stem + "/") {}

    // Works for one call per object: the maps are not cleared, so a second call would reject the
    // first file's path as already listed.
    std::vector<std::string> run() {
        checkMappings();
        readFiles();
        checkNumbering();
        checkMultisampleReferences();
        reachZones();
        checkDrumReferences();
        checkDirectSamples();
        checkEverythingReached();
        std::vector<std::string> multisamplePaths;
        // The map is ordered by number, so the paths are passed on in ascending multisample
        // number.
        for (const auto& [number, file] : multisamples_) {
            multisamplePaths.push_back(file.path);
        }
        KMPDirectoryLayout::verify(folder_, multisamplePaths);
        // The id text found in the bank script is handed on, so the user bank script must repeat
        // it letter for letter, including the case of its letters.
        const std::string uuidText = checkBankScript();
        return checkUserBankScript(uuidText);
    }

private:
    void checkMappings() {
        requireBank(isCompactStem(bank_.stem));
        // An original number may be mapped once only. Drum targets may repeat, as several
        // originals can share one sample, so they are collected in a set without a test for
        // duplicates.
        std::set<std::int64_t> originals;
        for (const CompactNumberMapping& mapping : bank_.multisamples) {
            requireBank(originals.insert(mapping.original).second);
        }
        originals.clear();
        for (const CompactNumberMapping& mapping : bank_.drumSamples) {
            requireBank(originals.insert(mapping.original).second);
            drumTargets_.insert(mapping.target);
        }
        requireBank(SampleBankIdentity(bank_.targetBankUUID).domain() == SampleBankIdentity::Domain::user());
        std::vector<std::int64_t> targets;
        for (const CompactNumberMapping& mapping : bank_.multisamples) {
            targets.push_back(mapping.target);
            multisampleTargets_.insert(mapping.target);
        }
        // Once sorted, the targets must read 0, 1, 2 and so on. {2, 0, 1} passes, {0, 0, 1} fails
        // at position 1 and {1, 2} at position 0; an empty list passes.
        std::sort(targets.begin(), targets.end());
        for (std::size_t position = 0; position < targets.size(); ++position) {
            requireBank(targets[position] == static_cast<std::int64_t>(position));
        }
    }

    void readFiles() {
        for (const CompactFileMapping& file : bank_.files) {
            throwIfCancelled();
            // Tested before the file is opened: the path must lie in this bank's own folder and be
            // listed once.
            requireBank(startsWith(file.path, dir_) && !filesByPath_.contains(file.path));
            const fs::path location = SafePath::relativeURL(file.path, folder_);
            const bool multisample = file.kind == CompactFileKind::multisample;
            // This digest leaves the stored number out of account, so a renumbered file can still
            // match its plan. The number is checked separately below, against targetNumber.
            requireBank(CompactSamplePlan::normalizedHash(location, multisample ? "MNO1" : "SNO1") ==
                        file.invariantSHA256);
            filesByPath_.emplace(file.path, &file);
            if (multisample) {
                KMPIndex index = KMPReader::read(location);
                // Two multisample files may not carry the same number. Sample files may, which is
                // why samples_ is keyed by path and has no such test.
                requireBank(index.multisampleNumber == file.targetNumber &&
                            !multisamples_.contains(index.multisampleNumber));
                multisamples_.emplace(index.multisampleNumber, MultisampleFile{file.path, std::move(index)});
            } else {
                KSFInfo info = KSFReader::read(location);
                requireBank(info.sampleNumber == file.targetNumber);
                samples_.emplace(file.path, std::move(info));
            }
        }
        // Runs after the reading loop, when it is known which names occur twice. The stored
        // pointers refer to keys of samples_, which std::map does not move.
        for (const auto& [path, info] : samples_) {
            const auto [entry, added] = samplesByName_.emplace(uppercased(Paths::lastComponent(path)), &path);
            if (!added) {
                entry->second = nullptr; // two files of that name: a link to it finds no one file
            }
        }
    }

    void checkNumbering() {
        std::set<std::int64_t> numbers;
        for (const auto& [number, file] : multisamples_) {
            numbers.insert(number);
        }
        // The mapped targets were shown to run from 0 without gaps, so equality here proves the
        // same of the numbers read from the files.
        requireBank(numbers == multisampleTargets_);
        std::set<std::int64_t> sampleNumbers;
        for (const auto& [path, info] : samples_) {
            sampleNumbers.insert(info.sampleNumber);
        }
        std::int64_t expected = 0;
        // The set yields distinct numbers in ascending order, so a counter is enough to find a
        // gap: with 0, 1, 3 the test fails at 3, where 2 is expected. Files sharing a number count
        // once.
        for (const std::int64_t number : sampleNumbers) {
            requireBank(number == expected++);
        }
    }

    bool pointsHere(const CompactPCGReference& reference) const {
        // A comparison of text, so targetBankUUID has to be written just as canonicalHex() writes
        // an id. The lookups in the needs maps depend on the same form.
        return reference.bank.canonicalHex() == bank_.targetBankUUID;
    }

    static bool sameZoneSettings(const KMPIndex& a, const KMPIndex& b) {
        // With both end iterators given, std::equal is false for zone lists of different length.
        // Zone file names are not compared, since each stereo side can name its own samples.
        return std::equal(
            a.zones.begin(), a.zones.end(), b.zones.begin(), b.zones.end(),
            [](const KMPZoneFile& x, const KMPZoneFile& y) { return x.settings == y.settings; });
    }

    // Works out which multisamples the references call for and compares them with those present.
    // Directly referenced numbers come from the needs map; a stereo reference also calls for its
    // partner, found by name and zone settings.
    void checkMultisampleReferences() {
        std::set<std::int64_t> needed;
        if (const auto found = multisampleNeeds_.find(bank_.targetBankUUID);
            found != multisampleNeeds_.end()) {
            // A copy, because partner numbers are added to it while the needs map is shared by all
            // banks.
            needed = found->second;
        }
        for (const CompactPCGReference& reference : references_) {
            if (!pointsHere(reference) || !reference.bank.stereo() || reference.drum) {
                continue;
            }
            const auto referenced = multisamples_.find(reference.number);
            requireBank(referenced != multisamples_.end());
            const KMPIndex& index = referenced->second.index;
            const char side = stereoSuffix(index.displayName);
            requireBank(side != 0);
            const std::string partner = partnerName(index.displayName, side);
            std::optional<std::int64_t> partnerNumber;
            for (const auto& [number, file] : multisamples_) {
                if (file.index.displayName == partner && sameZoneSettings(file.index, index)) {
                    // A second match fails at once, as it would leave open which multisample is
                    // the partner.
                    requireBank(!partnerNumber);
                    partnerNumber = number;
                }
            }
            requireBank(partnerNumber.has_value());
            // With "Pad-L" referenced as 4, "Pad-R" must be 5, and 5 then joins the needed numbers
            // even if no reference names it.
            requireStereoNumbers(side, reference.number, *partnerNumber);
            needed.insert(*partnerNumber);
        }
        std::set<std::int64_t> present;
        for (const auto& [number, file] : multisamples_) {
            present.insert(number);
        }
        // Equality works both ways: a needed multisample that is absent fails, and so does one
        // present that nothing needs.
        requireBank(needed == present);
    }

    // Walks the shared-audio links from `start` until a sample without a link or one reached before; a
    // loop of links and a link that finds no file, or two, make the bank invalid. Each sample is walked
    // once however long the chains are: a bank of thousands of linked samples once took longer to verify
    // than to write, and went as deep on the stack as its longest chain.
    void reach(const std::string& start) {
        std::vector<const std::string*> chain;
        // The views point into `start` and into keys of samples_, both of which last for the whole
        // call.
        std::set<std::string_view> inChain;
        const std::string* path = &start;
        while (!reached_.contains(*path)) {
            // A path met twice within this chain means the links form a loop.
            requireBank(inChain.insert(*path).second);
            const auto sample = samples_.find(*path);
            requireBank(sample != samples_.end());
            chain.push_back(&sample->first);
            if (!sample->second.smfFilename) {
                break;
            }
            // A link gives a file name without a folder, so it is looked up across the whole bank,
            // ignoring letter case.
            const auto linked = samplesByName_.find(uppercased(*sample->second.smfFilename));
            requireBank(linked != samplesByName_.end() && linked->second != nullptr);
            path = linked->second;
        }
        // Marked only after the walk. If paths were marked on the way, the loop A to B to A would
        // end quietly at the second A, because the while condition would find it reached.
        for (const std::string* reached : chain) {
            reached_.insert(*reached);
        }
    }

    // Marks each multisample file as in use, then follows the samples of its zones, which lie in a
    // folder named like the file without its extension.
    void reachZones() {
        for (const auto& [number, file] : multisamples_) {
            reached_.insert(file.path);
            const std::string sampleFolder = file.path.substr(0, file.path.size() - kKMPExtensionBytes);
            for (const KMPZoneFile& zone : file.index.zones) {
                // A skipped zone has no sample to follow, so it is not asked for a file name.
                if (zone.skippedSample) {
                    continue;
                }
                requireBank(zone.filename.has_value());
                reach(sampleFolder + "/" + *zone.filename);
            }
        }
    }

    // Searches in the order of the bank's file list, so the first listed file wins where several
    // share a number. The pointer refers into samples_, which is not changed after readFiles; null
    // means that no sample has the number.
    const KSFInfo* sampleNumbered(std::int64_t number) const {
        for (const CompactFileMapping& file : bank_.files) {
            const auto sample = samples_.find(file.path);
            if (sample != samples_.end() && sample->second.sampleNumber == number) {
                return &sample->second;
            }
        }
        return nullptr;
    }

    // The drum counterpart of checkMultisampleReferences. A partner is a sample with the other
    // side's name and the same sample rate.
    void checkDrumReferences() {
        std::set<std::int64_t> needed;
        if (const auto found = drumNeeds_.find(bank_.targetBankUUID); found != drumNeeds_.end()) {
            needed = found->second;
        }
        for (const CompactPCGReference& reference : references_) {
            if (!pointsHere(reference) || !reference.bank.stereo() || !reference.drum) {
                continue;
            }
            const KSFInfo* referenced = sampleNumbered(reference.number);
            requireBank(referenced != nullptr);
            const char side = stereoSuffix(referenced->displayName);
            requireBank(side != 0);
            const std::string partner = partnerName(referenced->displayName, side);
            // Numbers are collected rather than files, so two files named "Kick-R" that both carry
            // number 3 count as one partner.
            std::set<std::int64_t> partnerNumbers;
            for (const auto& [path, info] : samples_) {
                if (info.displayName == partner && info.sampleRate == referenced->sampleRate) {
                    partnerNumbers.insert(info.sampleNumber);
                }
            }
            // Fails both when no partner exists and when matching samples carry different numbers.
            requireBank(partnerNumbers.size() == 1);
            requireStereoNumbers(side, reference.number, *partnerNumbers.begin());
            needed.insert(*partnerNumbers.begin());
        }
        // Compared with the mapped drum targets and not with all sample numbers, because samples
        // used only by multisample zones are numbered too.
        requireBank(needed == drumTargets_);
    }

    // Checks that the direct samples and the drum targets match one to one, and marks these
    // samples and the ones they link to as reached.
    void checkDirectSamples() {
        const std::set<std::string> names(bank_.directSamples.begin(), bank_.directSamples.end());
        requireBank(names.size() == bank_.directSamples.size());
        std::set<std::int64_t> numbers;
        for (const std::string& name : bank_.directSamples) {
            // Direct samples lie right in the bank folder. A slash would let an entry name a
            // sample in a multisample's subfolder.
            requireBank(name.find('/') == std::string::npos);
            const auto sample = samples_.find(dir_ + name);
            requireBank(sample != samples_.end());
            reach(dir_ + name);
            numbers.insert(sample->second.sampleNumber);
        }
        // The count is needed beside the set: two files that both carry number 3 give the set {3},
        // but are two entries for one target.
        requireBank(numbers == drumTargets_ && bank_.directSamples.size() == drumTargets_.size());
    }

    // Has to follow reachZones and checkDirectSamples, which fill reached_. A listed file that no
    // zone, direct entry or link leads to makes the bank invalid.
    void checkEverythingReached() {
        std::set<std::string> paths;
        for (const CompactFileMapping& file : bank_.files) {
            paths.insert(file.path);
        }
        requireBank(reached_ == paths);
    }

    std::vector<std::string> entryNames() const {
        std::vector<std::string> names;
        for (const CompactFileMapping& file : bank_.files) {
            if (file.kind == CompactFileKind::multisample) {
                names.emplace_back(Paths::lastComponent(file.path));
            }
        }
        names.insert(names.end(), bank_.directSamples.begin(), bank_.directSamples.end());
        return names;
    }

    // Returns the bank id text as the "#uuid:" line gives it, unchanged.
    std::string checkBankScript() const {
        const fs::path script = SafePath::relativeURL("Samples/" + bank_.stem + ".KSC", folder_);
        std::string text;
        const std::vector<std::string> lines = scriptLines(script, text);
        // The parsed id is compared with the mapping, while the text as written is picked out
        // below for use in the other script.
        requireBank(namingFile(script, [&] { return KSCSamplingReader::parseBankUUID(text); }) ==
                    bank_.targetBankUUID);

        const std::vector<std::string> names = entryNames();
        const std::set<std::string> nameSet(names.begin(), names.end());
        std::set<std::string> entrySet;
        for (const std::string& name : nameSet) {
            entrySet.insert(std::string(KSCText::kUserEntryPrefix) + name);
        }
        std::vector<std::string> files;
        std::vector<std::string> entries;
        std::optional<std::string> uuidText;
        for (const std::string& line : lines) {
            // Lines without "#" are file names. Of the rest, user entries are collected and the
            // first id line is kept; other "#" lines, such as the version, are passed over here.
            if (!startsWith(line, "#")) {
                files.push_back(line);
            } else if (startsWith(line, kUserEntryPrefix)) {
                entries.push_back(line);
            } else if (!uuidText && startsWith(line, kBankUUIDPrefix)) {
                uuidText = line.substr(kBankUUIDPrefix.size());
            }
        }
        requireBank(distinctSetEquals(files, nameSet) && distinctSetEquals(entries, entrySet));
        return uuidText.value_or(std::string());
    }

    // Builds the whole expected script from the mapping and the files read, then compares it line
    // by line. The id text comes from checkBankScript.
    std::vector<std::string> checkUserBankScript(const std::string& uuid) const {
        // For 3 multisamples and 2 distinct drum targets the line ends in ".3.2.Compact Bank".
        const std::string bankLine =
            fmt::format("#>uuid:{}.{}.{}.Compact Bank", uuid, bank_.multisamples.size(), drumTargets_.size());
        std::vector<const CompactFileMapping*> kmps;
        for (const CompactFileMapping& file : bank_.files) {
            if (file.kind == CompactFileKind::multisample) {
                kmps.push_back(&file);
            }
        }
        // Multisample lines are expected in ascending number, whatever the order of the file list;
        // direct samples follow in the order of their own list.
        std::stable_sort(kmps.begin(), kmps.end(),
                         [](const CompactFileMapping* a, const CompactFileMapping* b) {
                             return a->targetNumber < b->targetNumber;
                         });
        std::vector<std::string> sampleLines;
        for (const CompactFileMapping* file : kmps) {
            const auto multisample = multisamples_.find(file->targetNumber);
            requireBank(multisample != multisamples_.end());
            sampleLines.push_back(fmt::format("#>>uuid:{}.MS{}.1.0.{}", uuid, file->targetNumber,
                                              multisample->second.index.displayName));
        }
        for (const std::string& name : bank_.directSamples) {
            const auto sample = samples_.find(dir_ + name);
            requireBank(sample != samples_.end());
            sampleLines.push_back(fmt::format("#>>uuid:{}.DS{}.1.0.{}", uuid, sample->second.sampleNumber,
                                              sample->second.displayName));
        }

        // Two layouts are accepted, with the bank line after the sample lines or before them.
        // bankFirst has to be copied while bankLast still holds just the two opening lines.
        std::vector<std::string> bankLast{std::string(SampleBankScriptText::kHeader),
                                          std::string(kBankScriptVersion)};
        std::vector<std::string> bankFirst = bankLast;
        bankLast.insert(bankLast.end(), sampleLines.begin(), sampleLines.end());
        bankLast.push_back(bankLine);
        bankFirst.push_back(bankLine);
        bankFirst.insert(bankFirst.end(), sampleLines.begin(), sampleLines.end());

        std::string text;
        const std::vector<std::string> lines =
            scriptLines(SafePath::relativeURL("Samples/" + bank_.stem + "_UserBank.KSC", folder_), text);
        requireBank(lines == bankLast || lines == bankFirst);
        // Drops the header and version, which the collection already has. The match above
        // guarantees at least three lines, so the start iterator stays in range.
        return {lines.begin() + 2, lines.end()};
    }

    // The reference members belong to the caller; the object owns only dir_ and the containers
    // below.
    const fs::path& folder_;
    const CompactBankMapping& bank_;
    std::span<const CompactPCGReference> references_;
    const ReferencedNumbers& multisampleNeeds_;
    const ReferencedNumbers& drumNeeds_;
    const std::string dir_;

    std::set<std::int64_t> multisampleTargets_;
    // Distinct targets: its size is the drum count in the bank line and the required number of
    // direct samples.
    std::set<std::int64_t> drumTargets_;
    std::map<std::string, const CompactFileMapping*> filesByPath_;
    std::map<std::int64_t, MultisampleFile> multisamples_;
    // Keyed by path relative to the export folder; samplesByName_ points at these keys.
    std::map<std::string, KSFInfo> samples_;
    // The samples by their file name in upper case; null for a name two files share.
    std::map<std::string, const std::string*> samplesByName_;
    // Paths of multisample files and samples found to be in use. A sample enters only after its
    // chain of links has been walked to the end.
    std::set<std::string> reached_;
};

} // namespace

std::vector<std::string> verifySampleBanks(const fs::path& folder, std::span<const CompactBankMapping> banks,
                                           std::span<const CompactPCGReference> references) {
    ReferencedNumbers multisampleNeeds;
    ReferencedNumbers drumNeeds;
    // Grouped once for all banks, so that each bank just looks up its own id. The sets merge
    // repeated references to the same number.
    for (const CompactPCGReference& reference : references) {
        (reference.drum ? drumNeeds : multisampleNeeds)[reference.bank.canonicalHex()].insert(
            reference.number);
    }
    std::vector<std::string> collection{std::string(SampleBankScriptText::kHeader),
                                        std::string(kBankScriptVersion)};
    for (const CompactBankMapping& bank : banks) {
        throwIfCancelled();
        const std::vector<std::string> lines =
            BankReadBack(folder, bank, references, multisampleNeeds, drumNeeds).run();
        collection.insert(collection.end(), lines.begin(), lines.end());
    }
    return collection;
}

} // namespace tessaro::CompactInstrumentExporter
