/*
 * Checks an export report's verified claims about external banks against the project stored with
 * it. The report is read first and refused outright if it claims the instrument ready; then each
 * verified external-bank requirement goes by its address prefix either to the piano type check or
 * to the library check. Both consult the project's library profile with the same base fingerprint,
 * and the first claim without backing ends the check with an error.
 */
#include "Export/ExternalLibraryProfileReport.h"

#include "Export/ExportResultReport.h"
#include "Project/PortableProjectError.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Error.h"
#include "Support/Text.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tessaro::ExternalLibraryProfileReport {

namespace {

constexpr std::string_view kPianoTypePrefix = "SGX-2/PianoType/";

// The fingerprint of the export's base, which the profile's confirmations must be made for.
std::optional<std::string> baseFingerprint(const KronosProject& project) {
    // Without export settings there is no base, and the profile is asked with an empty optional
    // instead of a fingerprint.
    if (!project.exportSettings) {
        return std::nullopt;
    }
    return project.exportSettings->baseSource.metadataFingerprint;
}

bool backsPianoType(const KronosProject& project, std::string_view address) {
    const std::vector<std::string_view> parts = nonEmptyPieces(address, '/');
    // The number is the last non-empty piece: "SGX-2/PianoType/7" gives 7, while the bare prefix
    // ends in "PianoType", gives no number and is refused.
    const std::optional<std::int64_t> number = parts.empty() ? std::nullopt : decimalNumber(parts.back());
    if (!number) {
        throw PortableProjectError::invalidPackage();
    }
    return project.externalLibraryProfile &&
           project.externalLibraryProfile->confirmsPiano(*number, baseFingerprint(project));
}

// Whether an EXs library requirement is backed; requirements of other banks count as backed.
bool backsLibrary(const KronosProject& project, std::string_view address) {
    const std::vector<std::string_view> parts = nonEmptyPieces(address, '/');
    if (parts.empty()) {
        return true;
    }
    // An optional lets the bank be constructed inside the try block and still be used after it.
    std::optional<SampleBankIdentity> bank;
    try {
        bank.emplace(parts.front());
    } catch (const Error&) {
        return true; // not a bank id this check can judge
    }
    if (bank->domain().kind != SampleBankIdentity::Domain::Kind::exs) {
        return true;
    }
    // The assumption covers every EXs library whatever its number and needs no profile; a setting
    // that is absent counts as false. Piano types do not benefit from it.
    if (project.exportReview && project.exportReview->assumeEXsAvailable.value_or(false)) {
        return true;
    }
    return project.externalLibraryProfile &&
           project.externalLibraryProfile->confirms(bank->domain().exsNumber, baseFingerprint(project));
}

} // namespace

void verifyReport(const KronosProject& project, const std::filesystem::path& directory) {
    const ExportResultReport report = ExportResultReport::read(directory);
    if (report.instrumentReady) {
        throw PortableProjectError::invalidPackage(); // no export proves the load test on the instrument
    }
    for (const ExportRequirement& requirement : report.assessment.requirements) {
        // A requirement left unverified claims nothing, so it needs no backing.
        if (requirement.family != ExportRequirementFamily::externalBank || !requirement.verified) {
            continue;
        }
        const bool backed = requirement.address.starts_with(kPianoTypePrefix)
                                ? backsPianoType(project, requirement.address)
                                : backsLibrary(project, requirement.address);
        if (!backed) {
            throw PortableProjectError::invalidPackage();
        }
    }
}

} // namespace tessaro::ExternalLibraryProfileReport
