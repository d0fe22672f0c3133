/*
 * Builds a stereo pair from two numbered multisamples of a bank, narrowing step by step: the load
 * script gives the index, the index gives two KMP files, and their zones give pairs of KSF files.
 * Paths are checked against the script's folder before the files behind them are opened. Later
 * steps lean on earlier ones, above all on the equal zone counts that arePair establishes before
 * zonePair indexes both sides. A failure at any step throws, so no partial pair is returned.
 */
#include "Samples/StereoKMPPairReader.h"

#include "Samples/KSCSamplingReader.h"
#include "Samples/SampleReadError.h"
#include "Samples/StereoPairError.h"
#include "Support/Cancellation.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <array>
#include <limits>
#include <optional>

namespace tessaro::StereoKMPPairReader {

namespace {

namespace fs = std::filesystem;

// Whether two names are "<stem>-L" and "<stem>-R" of one stem, letter case aside.
bool areLeftAndRight(std::string_view left, std::string_view right) {
    // "Piano-l" and "PIANO-R" become "PIANO-L" and "PIANO-R", and the stem "PIANO" is then equal
    // on both sides.
    const std::string upperLeft = uppercased(left);
    const std::string upperRight = uppercased(right);
    if (!upperLeft.ends_with("-L") || !upperRight.ends_with("-R")) {
        return false;
    }
    // The suffix tests have shown both names to hold at least two characters, so the subtraction
    // cannot wrap.
    return std::string_view(upperLeft).substr(0, upperLeft.size() - 2) ==
           std::string_view(upperRight).substr(0, upperRight.size() - 2);
}

// A file of the bank is only read when it lies below the script's folder and no part of the way there is
// a symbolic link: a link could lead the audition to any file on the disk.
void checkReachable(const fs::path& file, const fs::path& scriptFolder) {
    // Folds ".." and "." in the text of the path first, so that the tests below judge the place it
    // leads to and not its spelling.
    const fs::path location = file.lexically_normal();
    if (!Paths::isStrictlyInside(location, scriptFolder) ||
        !Paths::isReachableWithoutLinks(location, scriptFolder)) {
        throw inFile(SampleReadError::invalidReference(), file);
    }
}

ResolvedKMP multisample(std::int64_t number, const KSCSamplingIndex& script, const fs::path& bankFolder,
                        const fs::path& scriptFolder, const UUID& sourceVersionID) {
    // The range is tested before the cast below: 4294967297 would otherwise wrap to 1 and find
    // another multisample.
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
        throw SampleReadError::invalidReference();
    }
    const auto listed = script.kmpByNumber.find(static_cast<std::uint32_t>(number));
    if (listed == script.kmpByNumber.end()) {
        throw SampleReadError::invalidReference();
    }
    const fs::path file = bankFolder / listed->second;
    checkReachable(file, scriptFolder);
    KMPIndex contents = KMPReader::read(file);
    // The number the script index gave for this file must also be the one in the contents just
    // read, since the reference is built from the contents.
    if (contents.multisampleNumber != number) {
        throw inFile(SampleReadError::invalidReference(), file);
    }
    // A braced list is evaluated left to right, so the number is taken from the contents before
    // they are moved.
    return ResolvedKMP{KMPReference(sourceVersionID, script.bankUUID, contents.multisampleNumber), file,
                       std::move(contents)};
}

// Only the settings bytes, in zone order, take part in the comparison; file names and skipped
// zones are left to zonePair.
std::vector<std::array<std::uint8_t, 16>> zoneSettings(const KMPIndex& multisample) {
    std::vector<std::array<std::uint8_t, 16>> settings;
    for (const KMPZoneFile& zone : multisample.zones) {
        settings.push_back(zone.settings);
    }
    return settings;
}

// Comparing the vectors compares their lengths too, so the right side is as long as the left and
// the one test for emptiness covers both.
bool arePair(const ResolvedKMP& left, const ResolvedKMP& right) {
    return areLeftAndRight(left.contents.displayName, right.contents.displayName) &&
           !left.contents.zones.empty() && zoneSettings(left.contents) == zoneSettings(right.contents);
}

// The pair of one zone, or absent when both sides skip it.
std::optional<StereoSamplePair> zonePair(const ResolvedKMP& left, const ResolvedKMP& right, std::size_t index,
                                         const fs::path& scriptFolder) {
    const KMPZoneFile& leftZone = left.contents.zones[index];
    const KMPZoneFile& rightZone = right.contents.zones[index];
    if (leftZone.skippedSample) {
        if (rightZone.skippedSample) {
            return std::nullopt;
        }
        throw StereoPairError::mismatchedSamples();
    }
    // Besides a zone skipped on the right alone, this refuses a missing file name, which must
    // happen before the names are dereferenced below.
    if (rightZone.skippedSample || !leftZone.filename || !rightZone.filename) {
        throw StereoPairError::mismatchedSamples();
    }
    StereoSamplePair pair;
    pair.zone = leftZone.zone;
    // A multisample's samples lie in a folder beside it that has its name without the extension:
    // BANK/PIANO-L.KMP with the name A.KSF gives BANK/PIANO-L/A.KSF.
    pair.leftURL = fs::path(left.fileURL).replace_extension() / *leftZone.filename;
    pair.rightURL = fs::path(right.fileURL).replace_extension() / *rightZone.filename;
    // Both paths are checked before either sample is opened.
    checkReachable(pair.leftURL, scriptFolder);
    checkReachable(pair.rightURL, scriptFolder);
    pair.leftInfo = KSFReader::read(pair.leftURL);
    pair.rightInfo = KSFReader::read(pair.rightURL);
    if (!areLeftAndRight(pair.leftInfo.displayName, pair.rightInfo.displayName) ||
        pair.leftInfo.sampleRate != pair.rightInfo.sampleRate) {
        throw StereoPairError::mismatchedSamples();
    }
    return pair;
}

} // namespace

StereoKMPPair read(std::int64_t leftNumber, std::int64_t rightNumber, std::string_view bankUUID,
                   const UUID& sourceVersionID, const fs::path& kscURL) {
    // The bank folder and the script's folder both derive from this one path, so the containment
    // checks compare like with like. For /card/BANK.KSC they are /card/BANK and /card.
    const fs::path script = Paths::resolved(kscURL);
    const fs::path bankFolder = fs::path(script).replace_extension();
    const fs::path scriptFolder = script.parent_path();
    if (leftNumber == rightNumber) {
        throw StereoPairError::mismatchedMultisamples();
    }
    // The script reader opens the listed multisamples to learn their numbers; a linked bank folder would
    // lead it anywhere.
    if (Paths::existsWithoutFollowing(bankFolder)) {
        checkReachable(bankFolder, scriptFolder);
    }
    const KSCSamplingIndex index = KSCSamplingReader::read(script);
    // Only the argument is converted here; the index has to hold its id in the comparable form
    // already for equal ids to match.
    if (comparableBankUUID(bankUUID) != index.bankUUID) {
        throw inFile(SampleReadError::invalidReference(), script);
    }
    // The left multisample is read before the right, so when both are faulty the error is the left
    // one's.
    StereoKMPPair pair{multisample(leftNumber, index, bankFolder, scriptFolder, sourceVersionID),
                       multisample(rightNumber, index, bankFolder, scriptFolder, sourceVersionID),
                       {}};
    if (!arePair(pair.left, pair.right)) {
        throw StereoPairError::mismatchedMultisamples();
    }
    for (std::size_t zone = 0; zone < pair.left.contents.zones.size(); ++zone) {
        throwIfCancelled();
        if (std::optional<StereoSamplePair> samples = zonePair(pair.left, pair.right, zone, scriptFolder)) {
            pair.samples.push_back(std::move(*samples));
        }
    }
    // Reached when every zone is skipped on both sides, which leaves nothing to play.
    if (pair.samples.empty()) {
        throw StereoPairError::mismatchedSamples();
    }
    return pair;
}

} // namespace tessaro::StereoKMPPairReader
