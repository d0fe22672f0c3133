#pragma once

#include "Samples/KSFReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// One zone of a multisample, or a sample a bank lists directly, as the sample browser shows it.
struct SampleBrowserZone {
    int id = 0; // the zone's position in its KMP from 0; for a direct sample its position in the list
    std::string filename; // the KSF name the zone gives; "SKIPPEDSAMPL" for a skipped zone
    std::optional<std::filesystem::path> fileURL; // the KSF, links resolved; only when it was read
    std::filesystem::path sourceRoot;             // the bank root, inside which the audition finds audio
    std::optional<KSFInfo> info;                  // only when the KSF was read
    // Absent when the sample was read; else "Übersprungene Zone", "KSF-Datei fehlt" or "Sample nicht
    // lesbar oder Pfad außerhalb der Bank".
    std::optional<std::string> issue;

    // Whether the audition may play the zone: read, with its facts, and without issue.
    bool canPreview() const noexcept { return fileURL.has_value() && info.has_value() && !issue.has_value(); }

    bool operator==(const SampleBrowserZone&) const = default;
};

// One multisample of a bank as the sample browser shows it.
struct SampleBrowserMultisample {
    std::filesystem::path fileURL;        // the KMP, links resolved; for a missing KMP where it was expected
    std::optional<std::int64_t> number;   // absent when the KMP is missing or unreadable
    std::string name;                     // the KMP's display name, else its name in the load script
    std::vector<SampleBrowserZone> zones; // in the KMP's zone order; empty when the KMP was not read
    std::optional<std::string> issue; // absent when read; else "KMP-Datei fehlt" or "KMP-Datei nicht lesbar"

    bool operator==(const SampleBrowserMultisample&) const = default;
};

// A local sample bank as the sample browser lists it: the load script, its multisamples and the samples
// it lists directly. Rebuilt on every read; never stored.
struct SampleBrowserBank {
    std::filesystem::path kscURL; // links resolved
    std::string uuid;             // the bank id: 32 lower-case hexadecimal digits
    // Ascending number; multisamples without one last, among themselves by name, otherwise in entry order.
    std::vector<SampleBrowserMultisample> multisamples;
    // Always empty from read(); the previews of planned banks fill it.
    std::vector<SampleBrowserZone> directSamples;

    // Load scripts larger than this are refused unread.
    static constexpr std::size_t kMaximumScriptBytes = 16'777'216;

    // Reads the bank beside the PCG at `pcgURL` (only its folder and stem are used): the load script
    // "<stem>.KSC", the KMPs its "#>User.0.2." entries name in the bank folder "<stem>", and the KSFs of
    // their zones in the folder named like each KMP. The bank root is the PCG's folder, links resolved.
    // With `multisampleNumber` only the multisample of that number is listed (none when no KMP has it), and
    // missing or unreadable KMPs are left out unmarked; every present KMP is still read, so two KMPs of one
    // number fail in both modes.
    //
    // Below the multisample list it marks instead of failing (see the issue texts). Throws
    // SourceArchiveError::unsafePath for a script or KMP that resolves outside the bank root; FileError for
    // a script that is missing or unreadable; SampleReadError::unsupportedLayout for a script over
    // kMaximumScriptBytes and the errors of the "#uuid:" rule (KSCSamplingReader::parseBankUUID);
    // SampleReadError::invalidReference for no KMP entry, a name listed twice or holding a path, and two
    // KMPs of one number; tessaro::Cancelled before each entry and each zone. Sample audio is never read.
    static SampleBrowserBank read(const std::filesystem::path& pcgURL,
                                  std::optional<std::int64_t> multisampleNumber = std::nullopt);

    bool operator==(const SampleBrowserBank&) const = default;
};

} // namespace tessaro
