/*
 * Compares each source's files on disk with the metadata fingerprint stored in the project and
 * reports one state per source. audit settles sources without a stored path itself and passes the
 * others to stateOf, which checks for existence before it computes a fingerprint. The name table
 * serves both directions of the text conversion.
 */
#include "Slots/DraftSourceAuditor.h"

#include "Project/SourceFingerprint.h"
#include "Support/EnumNames.h"
#include "Support/Error.h"

#include <filesystem>
#include <system_error>

namespace tessaro {

namespace {

constexpr EnumNames<DraftSourceState, 5> kStateNames{{{
    {DraftSourceState::verified, "verified"},
    {DraftSourceState::locationUnknown, "locationUnknown"},
    {DraftSourceState::fileMissing, "fileMissing"},
    {DraftSourceState::changed, "changed"},
    {DraftSourceState::unreadable, "unreadable"},
}}};

// Only a definite "not found" counts, which includes a symbolic link whose target is gone. Other
// failures of status, such as denied access, give another type and are left to the fingerprint
// step.
bool nothingExistsAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

DraftSourceState stateOf(const SourceVersion& source, const std::filesystem::path& pcg) {
    if (nothingExistsAt(pcg)) {
        return DraftSourceState::fileMissing;
    }
    std::string fingerprint;
    try {
        fingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        return DraftSourceState::unreadable;
    }
    return fingerprint == source.metadataFingerprint ? DraftSourceState::verified : DraftSourceState::changed;
}

} // namespace

std::string_view toString(DraftSourceState state) noexcept {
    return kStateNames.name(state);
}

std::optional<DraftSourceState> draftSourceStateFromString(std::string_view text) noexcept {
    return kStateNames.value(text);
}

namespace DraftSourceAuditor {

std::vector<DraftSourceAudit> audit(const KronosProject& project) {
    project.validate();
    std::vector<DraftSourceAudit> audits;
    audits.reserve(project.sources.size());
    for (const SourceVersion& source : project.sources) {
        if (!source.pcgLocationHint) {
            audits.push_back({source.id, kUnknownPathName, DraftSourceState::locationUnknown});
            continue;
        }
        const std::filesystem::path pcg(*source.pcgLocationHint);
        audits.push_back({source.id, pcg.filename().string(), stateOf(source, pcg)});
    }
    return audits;
}

} // namespace DraftSourceAuditor

} // namespace tessaro
