#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaro {

// Whether the files a bank load script lists are there.
struct KSCSampleFileReport {
    std::int64_t listedKMPCount = 0;              // KMP entries of the script
    std::int64_t presentKMPCount = 0;             // listed KMPs that exist and were read
    std::int64_t sampleLinkCount = 0;             // zones of the present KMPs that name a sample file
    std::int64_t skippedZoneCount = 0;            // zones of the present KMPs marked "SKIPPEDSAMPL"
    std::vector<std::string> missingKMPFilenames; // in script order
    // "<KMP file name>/<KSF file name>" for each zone whose sample file is missing, in KMP then zone order.
    std::vector<std::string> missingSamplePaths;

    bool allListedFilesPresent() const noexcept {
        return missingKMPFilenames.empty() && missingSamplePaths.empty();
    }

    bool operator==(const KSCSampleFileReport&) const = default;
};

namespace KSCSampleFileAuditor {

// Reads the script at `script` and each present KMP, and looks for the sample file of every zone in the
// KMP's own folder (a folder in its place counts as missing). Missing files are findings; an unreadable
// script or KMP ends the audit with the error of KSCSamplingReader::read or KMPReader::read. Reads only.
KSCSampleFileReport audit(const std::filesystem::path& script);

} // namespace KSCSampleFileAuditor

} // namespace tessaro
