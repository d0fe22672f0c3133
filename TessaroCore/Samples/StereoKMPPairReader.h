#pragma once

#include "Samples/KMPReader.h"
#include "Samples/KSFReader.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tessaro {

// The left and right mono samples of one zone of a stereo multisample pair.
struct StereoSamplePair {
    int zone = 0; // the left zone's position
    std::filesystem::path leftURL;
    std::filesystem::path rightURL;
    KSFInfo leftInfo;
    KSFInfo rightInfo;

    bool operator==(const StereoSamplePair&) const = default;
};

// Two mono multisamples of one bank that play as one stereo multisample: "<name>-L" and "<name>-R" with
// the same zones.
struct StereoKMPPair {
    ResolvedKMP left;
    ResolvedKMP right;
    std::vector<StereoSamplePair> samples; // one per zone that is not skipped on both sides, in zone order

    bool operator==(const StereoKMPPair&) const = default;
};

// Finds and pairs the two multisamples of a stereo multisample for audition. Only reads. Stateless; safe
// from any thread.
namespace StereoKMPPairReader {

// The multisamples numbered `leftNumber` and `rightNumber` (their "MNO1" numbers) of the bank that the
// load script `kscURL` loads, checked to be a left/right pair, with their zones' samples paired. `bankUUID`
// may be in either letter case, with or without hyphens; `sourceVersionID` goes into both references.
// Every multisample and sample file must lie below the script's folder with no symbolic link on the way;
// each is checked before it is read.
// Throws StereoPairError::mismatchedMultisamples for equal numbers (before anything is read) and for
// multisamples that are no pair; the errors of KSCSamplingReader::read for the script;
// SampleReadError::invalidReference for another bank id, a number the script does not list, a KMP holding
// another number, and a file reached through a link or lying outside the script's folder; the errors of
// the KMP and KSF readers; StereoPairError::mismatchedSamples for zones whose samples are no pair; and
// tessaro::Cancelled before each zone.
StereoKMPPair read(std::int64_t leftNumber, std::int64_t rightNumber, std::string_view bankUUID,
                   const UUID& sourceVersionID, const std::filesystem::path& kscURL);

} // namespace StereoKMPPairReader

} // namespace tessaro
