#pragma once

#include "Support/Error.h"
#include "Support/UUID.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// What the audit found for one staged file. Stored and shown by its text ("verified", "missing",
// "changed", "invalidHash", "unreadable").
// verified: there, inside the data folder, with the digest it is named by; missing: nothing there, or a
// folder; changed: read, but of another digest; invalidHash: the name is no digest; unreadable: reached
// through a symbolic link, or reading it failed.
enum class StagedFileState { verified, missing, changed, invalidHash, unreadable };

std::string_view toString(StagedFileState state) noexcept;
std::optional<StagedFileState> stagedFileStateFromString(std::string_view text) noexcept;

// One digest the project names, with the resources naming it in the order of the project's resources.
struct StagedFileAuditEntry {
    std::string hash;
    std::vector<UUID> resourceIDs;
    StagedFileState state = StagedFileState::missing;

    bool operator==(const StagedFileAuditEntry&) const = default;
};

struct StagedFileAuditReport {
    std::vector<StagedFileAuditEntry> entries; // ascending by hash
    std::size_t resourceCount = 0;             // resources naming a staged file, each counted

    std::size_t verifiedCount() const noexcept;
    std::size_t problemCount() const noexcept;

    bool operator==(const StagedFileAuditReport&) const = default;
};

// outsideProject: the data folder lies outside the project's folder, is that folder, or its path holds a
// symbolic link that leads nowhere.
class StagedFileAuditError : public Error {
public:
    enum class Case { outsideProject };

    static StagedFileAuditError outsideProject() { return StagedFileAuditError(Case::outsideProject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const StagedFileAuditError& other) const noexcept { return case_ == other.case_; }

private:
    explicit StagedFileAuditError(Case errorCase);

    Case case_;
};

// Checks the staged copies the project refers to. Reads only; runs off the interface thread.
namespace ProjectStagedFileAuditor {

// One entry per distinct staged-file digest of the project at `projectURL` whose copies are expected in
// `stagingDirectory` (the "data" folder beside the document; it need not exist yet). Each digest is
// hashed once, through a descriptor of the data folder and without following a link at its name, so the
// file hashed is the file checked. Problems of single files become entry states, never failures.
//
// StagedFileAuditError outsideProject, before the document is read, when the data folder (links in the
// part that exists resolved) is not strictly inside the document's folder or its path meets a dangling
// link; the errors of ProjectStore::load; Cancelled before each digest and while hashing. No partial
// report is returned.
StagedFileAuditReport audit(const std::filesystem::path& projectURL,
                            const std::filesystem::path& stagingDirectory);

} // namespace ProjectStagedFileAuditor

} // namespace tessaro
