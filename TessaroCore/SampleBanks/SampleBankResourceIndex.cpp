/*
 * Builds the fingerprints of a bank in stages that rest on each other: the names from the metadata
 * script, then the KSF files, then the KMP files, whose zones look up the KSF fingerprints. Stereo
 * pairs are derived from those results, and the bank's own fingerprint is taken last, over all
 * four maps. A stage that finds the bank inconsistent throws, so a constructed index covers
 * exactly the numbers the bank declares. Lists that have no order of their own are sorted before
 * hashing, because the hash depends on the order of the text.
 */
#include "SampleBanks/SampleBankResourceIndex.h"

#include "SampleBanks/SampleBankContentIdentity.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/Text.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// Puts the separator only between lines: one line comes back unchanged, and no lines give an empty
// text.
std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            text += separator;
        }
        text += lines[index];
    }
    return text;
}

// A number written after a two-letter kind ("MS12"): decimal digits only, within 32 bits.
std::optional<std::uint32_t> numberAfterKind(std::string_view part, std::string_view kind) {
    if (!part.starts_with(kind)) {
        return std::nullopt;
    }
    const std::string_view digits = part.substr(kind.size());
    // A kind with nothing after it, a sign, a space or a letter gives no number: "MS", "MS-1" and
    // "MS1a" are all refused, while "MS007" reads as 7.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        // Testing after every digit keeps the 64-bit value from wrapping, however long the text
        // is. 4294967295 is accepted, 4294967296 is not.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// What the metadata script says: the name of each multisample and the lines of each drum sample.
struct BankNames {
    std::map<std::uint32_t, std::string> multisamples;
    std::map<std::uint32_t, std::vector<std::string>> drumSampleLabels;
};

// Collects names from the lines that begin with the sample prefix and ignores all others. Each
// such line must split into five fields; the second holds kind and number, and the fifth holds the
// name of a multisample.
BankNames bankNames(ByteView userBankScript) {
    BankNames names;
    for (const std::string& line : SampleBankScriptText::pieces(userBankScript)) {
        if (!line.starts_with(SampleBankScriptText::kSampleLinePrefix)) {
            continue;
        }
        const std::string_view rest =
            std::string_view(line).substr(SampleBankScriptText::kSampleLinePrefix.size());
        const std::vector<std::string_view> parts = KSCText::dotSeparatedFields(rest, 5);
        if (parts.size() != 5) {
            throw SamplePackageError::incompleteBank();
        }
        if (const std::optional<std::uint32_t> number = numberAfterKind(parts[1], "MS")) {
            // A multisample may be named once only, since its name goes into its fingerprint and a
            // second line would leave open which one counts.
            if (names.multisamples.contains(*number) || parts[2] != "1" || parts[3] != "0") {
                throw SamplePackageError::incompleteBank();
            }
            names.multisamples.emplace(*number, trimmedSpaces(parts[4]));
        } else if (const std::optional<std::uint32_t> sample = numberAfterKind(parts[1], "DS")) {
            // The whole text after the prefix is kept, first field included, and one number may
            // gather several lines. A line whose second field is neither an MS nor a DS number is
            // passed over without an error.
            names.drumSampleLabels[*sample].emplace_back(rest);
        }
    }
    return names;
}

// One possible half of a stereo pair: its number, the name that shows the side, and the
// fingerprint that enters the pair's hash.
struct IndexCandidate {
    std::uint32_t number = 0;
    std::string name;
    std::string fingerprint;
};

// The side is given as a capital, and adding 32 yields its ASCII small letter, so "Piano-L" and
// "Piano-l" are both left halves. The length test protects the access to the last but one
// character.
bool isHalf(const std::string& name, char side) {
    return name.size() >= 2 && name[name.size() - 2] == '-' &&
           (name.back() == side || name.back() == side + 32);
}

// Left and right halves of one name whose contents agree get one shared stereo fingerprint each.
std::map<std::uint32_t, std::string>
paired(const std::vector<IndexCandidate>& candidates,
       const std::function<bool(std::uint32_t, std::uint32_t)>& compatible) {
    std::map<std::string, std::vector<const IndexCandidate*>> groups;
    for (const IndexCandidate& candidate : candidates) {
        if (isHalf(candidate.name, 'L') || isHalf(candidate.name, 'R')) {
            // The key is the name without its side mark, in capitals, so "Piano-L" and "PIANO-r"
            // meet in the group "PIANO".
            groups[uppercased(std::string_view(candidate.name).substr(0, candidate.name.size() - 2))]
                .push_back(&candidate);
        }
    }
    std::map<std::uint32_t, std::string> result;
    for (const auto& [stem, members] : groups) {
        for (const IndexCandidate* member : members) {
            std::vector<const IndexCandidate*> partners;
            // The member is compared with itself too and so normally stands among its own
            // partners. One that fails even this test, such as a multisample without zones, gets
            // no partners and no stereo entry.
            std::ranges::copy_if(members, std::back_inserter(partners), [&](const IndexCandidate* other) {
                return compatible(member->number, other->number);
            });
            const bool left =
                std::ranges::any_of(partners, [](const IndexCandidate* c) { return isHalf(c->name, 'L'); });
            const bool right =
                std::ranges::any_of(partners, [](const IndexCandidate* c) { return isHalf(c->name, 'R'); });
            // A stereo entry needs at least one left and one right half among the partners; two
            // left halves alone give none.
            if (!left || !right) {
                continue;
            }
            // Sorting by number gives every half of a pair the same text. With 4 (left,
            // fingerprint a) and 5 (right, fingerprint b), both hash "stereo:4:a\n5:b" and so
            // share one value.
            std::ranges::sort(partners, {}, &IndexCandidate::number);
            std::vector<std::string> lines;
            for (const IndexCandidate* partner : partners) {
                lines.push_back(std::to_string(partner->number) + ":" + partner->fingerprint);
            }
            result[member->number] = SampleBankResourceIndex::hash("stereo:" + joined(lines, "\n"));
        }
    }
    return result;
}

// A std::set is walked in ascending order, so the hash does not depend on the order in which the
// fingerprints were found.
std::string sortedHash(const std::set<std::string>& fingerprints) {
    return SampleBankResourceIndex::hash(joined({fingerprints.begin(), fingerprints.end()}, "\n"));
}

template <typename Value>
bool holdsAll(const std::map<std::uint32_t, Value>& mine, const std::map<std::uint32_t, Value>& theirs) {
    // Only the entries of the other map are walked: extra entries in mine do no harm, and an empty
    // other map is always held.
    return std::ranges::all_of(theirs, [&](const auto& entry) {
        const auto found = mine.find(entry.first);
        return found != mine.end() && found->second == entry.second;
    });
}

} // namespace

SampleBankResourceIndex::SampleBankResourceIndex(const SamplePackageBank& bank) {
    const FileHashScope hashScope;
    const std::string prefix = bankFolderPrefix(bank);
    // Points into bank.files, which outlives the constructor. The map also fixes the order in
    // which the files are read: by bank path, not by their place in the list.
    std::map<std::string, const SamplePackageFile*> byBankPath;
    for (const SamplePackageFile& file : bank.files) {
        if (!file.relativePath.starts_with(prefix)) {
            throw SamplePackageError::invalidPath();
        }
        byBankPath[file.relativePath.substr(prefix.size())] = &file;
    }
    const BankNames names = bankNames(bank.generatedUserBankKSC);

    std::map<std::uint32_t, std::vector<KSFInfo>> samples;
    std::map<std::string, std::string> sampleFingerprints; // bank path → KSF fingerprint
    for (const auto& [bankPath, file] : byBankPath) {
        if (Paths::upperExtension(file->sourceURL) != "KSF") {
            continue;
        }
        throwIfCancelled();
        KSFInfo info = KSFReader::read(file->sourceURL);
        const std::uint32_t number = info.sampleNumber;
        // Stands for a sample that links to no other file. A hash in hexadecimal digits can never
        // equal "-", so the two cases stay apart.
        std::string shared = "-";
        if (info.smfFilename) {
            const std::string wanted = uppercased(*info.smfFilename);
            // The link is a bare file name, so it is sought among all source files of the bank, in
            // any folder and any letter case. Exactly one must match: with none there is no audio,
            // and with two the choice would be arbitrary.
            const auto matches = std::ranges::count_if(byBankPath, [&](const auto& entry) {
                return uppercased(entry.second->sourceURL.filename().string()) == wanted;
            });
            const auto match = std::ranges::find_if(byBankPath, [&](const auto& entry) {
                return uppercased(entry.second->sourceURL.filename().string()) == wanted;
            });
            if (matches != 1) {
                throw SamplePackageError::ambiguousSharedAudio();
            }
            // The linked file's hash goes into this sample's fingerprint, so a change in the
            // shared audio shows up although the KSF that refers to it stays the same.
            shared = match->second->sha256;
        }
        std::vector<std::string> labels;
        if (const auto found = names.drumSampleLabels.find(number); found != names.drumSampleLabels.end()) {
            labels = found->second;
        }
        // Sorted so that the order of the lines in the metadata script does not change the
        // fingerprint.
        std::ranges::sort(labels);
        // The labels enter as a hash of fixed length, so their line breaks cannot be mistaken for
        // the breaks between the three parts.
        const std::string fingerprint =
            hash("ksf:" + file->sha256 + "\nshared:" + shared + "\nlabel:" + hash(joined(labels, "\n")));
        sampleFingerprints[bankPath] = fingerprint;
        // Files with the same number and equal fingerprints collapse into one entry of the set,
        // while the list of infos below keeps each of them.
        drumSamples[number].insert(fingerprint);
        samples[number].push_back(std::move(info));
    }

    std::map<std::uint32_t, KMPIndex> kmps;
    for (const auto& [bankPath, file] : byBankPath) {
        if (Paths::upperExtension(file->sourceURL) != "KMP") {
            continue;
        }
        KMPIndex kmp = KMPReader::read(file->sourceURL);
        const std::uint32_t number = kmp.multisampleNumber;
        const auto name = names.multisamples.find(number);
        // A KMP needs a name from the metadata script and a number no earlier KMP has used. The
        // length test comes first because the extension is cut from the path below, and a shorter
        // path would make that subtraction wrap.
        if (name == names.multisamples.end() || kmps.contains(number) || bankPath.size() < 4) {
            throw SamplePackageError::incompleteBank();
        }
        std::vector<std::string> lines{"kmp:" + file->sha256, "label:" + hash(name->second)};
        // The samples of a KMP lie in a folder beside it with the same name: "Piano.KMP" looks in
        // "Piano/".
        const std::string zoneFolder = bankPath.substr(0, bankPath.size() - 4) + "/";
        for (const KMPZoneFile& zone : kmp.zones) {
            // A skipped zone still leaves a line, so the number and position of zones count in the
            // fingerprint even where no sample is used.
            if (zone.skippedSample) {
                lines.emplace_back("skipped");
                continue;
            }
            // A zone that is not skipped but has no file name is treated like one whose file is
            // not in the bank: both end in incompleteBank.
            const auto sample = zone.filename ? sampleFingerprints.find(zoneFolder + *zone.filename)
                                              : sampleFingerprints.end();
            if (sample == sampleFingerprints.end()) {
                throw SamplePackageError::incompleteBank();
            }
            lines.push_back("zone:" + sample->second);
        }
        // Built from the fingerprints of the samples in zone order, so a changed KSF, shared audio
        // file or drum sample label also changes each multisample that uses it.
        multisamples[number] = hash(joined(lines, "\n"));
        kmps.emplace(number, std::move(kmp));
    }

    std::set<std::uint32_t> multisampleKeys;
    std::ranges::transform(multisamples, std::inserter(multisampleKeys, multisampleKeys.end()),
                           [](const auto& entry) { return entry.first; });
    std::set<std::uint32_t> drumSampleKeys;
    std::ranges::transform(drumSamples, std::inserter(drumSampleKeys, drumSampleKeys.end()),
                           [](const auto& entry) { return entry.first; });
    // The numbers found in the files must equal the declared ones in both directions; a missing
    // number and a surplus one are refused alike.
    if (multisampleKeys != bank.multisampleNumbers || drumSampleKeys != bank.drumSampleNumbers) {
        throw SamplePackageError::incompleteBank();
    }
    // The fingerprints above use the recorded hashes, not fresh ones. This comparison ties them to
    // the bytes on disk, and it covers the files that are neither KMP nor KSF as well.
    for (const SamplePackageFile& file : bank.files) {
        if (FileStager::hashFile(file.sourceURL) != file.sha256) {
            throw SamplePackageError::changedFile();
        }
    }

    std::vector<IndexCandidate> multisampleCandidates;
    for (const auto& [number, kmp] : kmps) {
        // Only a multisample whose KMP carries the same name as the metadata script can be paired.
        // The others keep their mono entry.
        if (kmp.displayName == names.multisamples.at(number)) {
            multisampleCandidates.push_back({number, kmp.displayName, multisamples.at(number)});
        }
    }
    stereoMultisamples = paired(multisampleCandidates, [&](std::uint32_t left, std::uint32_t right) {
        const std::vector<KMPZoneFile>& a = kmps.at(left).zones;
        const std::vector<KMPZoneFile>& b = kmps.at(right).zones;
        // Halves fit when their zone lists have the same length and equal settings in the same
        // order; file names are not compared. Two empty lists would count as equal, hence the test
        // for empty ones.
        return !a.empty() && !b.empty() &&
               std::ranges::equal(a, b, {}, &KMPZoneFile::settings, &KMPZoneFile::settings);
    });

    std::vector<IndexCandidate> drumCandidates;
    for (const auto& [number, infos] : samples) {
        const std::string& name = infos.front().displayName;
        const bool oneName =
            std::ranges::all_of(infos, [&](const KSFInfo& info) { return info.displayName == name; });
        // A number with several KSF files can be paired only if all share one name and one
        // fingerprint; otherwise it would be unclear which file forms the half.
        if (oneName && drumSamples.at(number).size() == 1) {
            // For a set of one, this is the value that resource() returns for the mono drum
            // sample.
            drumCandidates.push_back({number, name, hash(*drumSamples.at(number).begin())});
        }
    }
    stereoDrumSamples = paired(drumCandidates, [&](std::uint32_t left, std::uint32_t right) {
        const KSFInfo& a = samples.at(left).front();
        const KSFInfo& b = samples.at(right).front();
        // Only single-channel samples of the same rate form a pair, so a KSF that is itself stereo
        // never becomes a half.
        return a.channels == 1 && b.channels == 1 && a.sampleRate == b.sampleRate;
    });

    // The prefixes keep the four maps apart when numbers coincide: "MS12:" against "StereoMS12:".
    // The maps are walked by ascending number, which makes the text the same for equal content.
    std::vector<std::string> lines;
    for (const auto& [number, value] : multisamples) {
        lines.push_back("MS" + std::to_string(number) + ":" + value);
    }
    for (const auto& [number, values] : drumSamples) {
        lines.push_back("DS" + std::to_string(number) + ":" + joined({values.begin(), values.end()}, ","));
    }
    for (const auto& [number, value] : stereoMultisamples) {
        lines.push_back("StereoMS" + std::to_string(number) + ":" + value);
    }
    for (const auto& [number, value] : stereoDrumSamples) {
        lines.push_back("StereoDS" + std::to_string(number) + ":" + value);
    }
    fingerprint = hash(joined(lines, "\n"));
}

bool SampleBankResourceIndex::covers(const SampleBankResourceIndex& other) const {
    return holdsAll(multisamples, other.multisamples) && holdsAll(drumSamples, other.drumSamples) &&
           holdsAll(stereoMultisamples, other.stereoMultisamples) &&
           holdsAll(stereoDrumSamples, other.stereoDrumSamples);
}

std::optional<std::string> SampleBankResourceIndex::resource(std::uint32_t number, Kind kind,
                                                             Side side) const {
    const auto lookUp =
        [number](const std::map<std::uint32_t, std::string>& map) -> std::optional<std::string> {
        const auto found = map.find(number);
        return found == map.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    // Stereo values are stored ready to return. A mono drum sample holds a set instead, which is
    // hashed only when asked for.
    if (side == Side::stereo) {
        return lookUp(kind == Kind::drumSample ? stereoDrumSamples : stereoMultisamples);
    }
    if (kind == Kind::multisample) {
        return lookUp(multisamples);
    }
    const auto found = drumSamples.find(number);
    return found == drumSamples.end() ? std::nullopt : std::optional<std::string>(sortedHash(found->second));
}

std::string SampleBankResourceIndex::hash(std::string_view text) {
    return SHA256::hexDigest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace tessaro
