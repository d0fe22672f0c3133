#pragma once

#include "SampleBanks/ProjectSamplePackage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessaro {

// The numbered content of a prepared bank as fingerprints that depend on file contents and on the names
// the bank's metadata script gives, never on where the files lie: two copies of one bank in different
// sources give equal indexes. Every fingerprint is hash() of a text.
struct SampleBankResourceIndex {
    enum class Kind { multisample, drumSample };
    enum class Side { mono, stereo };

    // Reads every KMP and KSF of the bank once and hashes every file once (files that changed since the
    // bank was prepared are refused). Throws SamplePackageError (invalidPath: a file outside the bank
    // folder; incompleteBank: a malformed "#>>uuid:" line, a multisample named twice or with fields other
    // than "1" and "0", a KMP the metadata script does not name or two KMPs of one number, a zone without
    // a KSF of the bank, numbers other than the bank's; ambiguousSharedAudio; changedFile), the errors of
    // the KMP and KSF readers and of the hashing, and tessaro::Cancelled.
    explicit SampleBankResourceIndex(const SamplePackageBank& bank);

    // Whether this index holds every entry of `other` with an equal value (the whole-bank fingerprint is
    // not compared). Every index covers itself and an empty one.
    bool covers(const SampleBankResourceIndex& other) const;

    // The fingerprint of one numbered resource; a mono drum sample's is the hash of its set of KSF
    // fingerprints, sorted and joined with LF. Absent for a number the bank does not hold.
    std::optional<std::string> resource(std::uint32_t number, Kind kind, Side side) const;

    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static std::string hash(std::string_view text);

    std::map<std::uint32_t, std::string> multisamples;
    std::map<std::uint32_t, std::set<std::string>> drumSamples; // every KSF of the bank with that number
    std::map<std::uint32_t, std::string> stereoMultisamples;    // only halves of a stereo pair
    std::map<std::uint32_t, std::string> stereoDrumSamples;     // only halves of a stereo pair
    std::string fingerprint;                                    // of the whole bank

    bool operator==(const SampleBankResourceIndex&) const = default;
};

} // namespace tessaro
