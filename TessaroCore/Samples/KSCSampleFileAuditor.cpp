/*
 * Audits a bank by reading its script through KSCSamplingReader, then reading each present KMP
 * again, since the index keeps numbers and names but no zones. A zone adds either to the skipped
 * count or to the links, whose files are then looked for. An error thrown by either reader ends
 * the audit without a report.
 */
#include "Samples/KSCSampleFileAuditor.h"

#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Support/Cancellation.h"

#include <string_view>
#include <system_error>
#include <unordered_set>

namespace tessaro::KSCSampleFileAuditor {

namespace fs = std::filesystem;

namespace {

// Follows links, so a dangling one is absent; here a status error also means absent instead of
// being thrown.
bool isPresentFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

} // namespace

KSCSampleFileReport audit(const fs::path& script) {
    const KSCSamplingIndex index = KSCSamplingReader::read(script);
    const fs::path bankFolder = fs::path(script).replace_extension();
    KSCSampleFileReport report;
    report.listedKMPCount = static_cast<std::int64_t>(index.kmpFilenames.size());
    report.presentKMPCount = static_cast<std::int64_t>(index.kmpByNumber.size());
    report.missingKMPFilenames = index.missingKMPFilenames;
    // A set, not a search of the list per entry: a hostile script may list hundreds of thousands of
    // missing files, and the audit must stay linear in them.
    const std::unordered_set<std::string_view> missing(index.missingKMPFilenames.begin(),
                                                       index.missingKMPFilenames.end());
    for (const std::string& name : index.kmpFilenames) {
        if (missing.contains(name)) {
            continue;
        }
        throwIfCancelled();
        const fs::path kmpFile = bankFolder / name;
        // For BANK.KSC listing PIANO.KMP this is BANK/PIANO, so its zone file C4.KSF is sought at
        // BANK/PIANO/C4.KSF.
        const fs::path multisampleFolder = fs::path(kmpFile).replace_extension();
        // Binding the loop to the `zones` member keeps the whole temporary index alive until the
        // loop ends.
        for (const KMPZoneFile& zone : KMPReader::read(kmpFile).zones) {
            if (!zone.filename) {
                ++report.skippedZoneCount;
                continue;
            }
            ++report.sampleLinkCount;
            if (!isPresentFile(multisampleFolder / *zone.filename)) {
                report.missingSamplePaths.push_back(name + "/" + *zone.filename);
            }
        }
    }
    return report;
}

} // namespace tessaro::KSCSampleFileAuditor
