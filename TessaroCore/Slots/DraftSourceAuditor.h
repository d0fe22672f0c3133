#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// How a source version's files at the place it was opened compare with its stored metadata fingerprint.
enum class DraftSourceState {
    verified,        // the PCG is there and the PCG with its side files gives the stored fingerprint
    locationUnknown, // no PCG path is stored
    fileMissing,     // nothing exists at the stored path
    changed,         // the files can be read but give another fingerprint
    unreadable,      // the fingerprint could not be computed (not a PCG path, a file not readable …)
};

// The case name, e.g. "fileMissing".
std::string_view toString(DraftSourceState state) noexcept;
// Exactly one of the five case names, letter case included; anything else gives no value.
std::optional<DraftSourceState> draftSourceStateFromString(std::string_view text) noexcept;

struct DraftSourceAudit {
    UUID sourceID;
    std::string fileName; // the stored PCG path's last component, or "Unbekannter PCG-Pfad"
    DraftSourceState state = DraftSourceState::unreadable;

    const UUID& id() const noexcept { return sourceID; }

    bool operator==(const DraftSourceAudit&) const = default;
};

namespace DraftSourceAuditor {

// The file name of a source version that has no stored PCG path.
inline constexpr const char* kUnknownPathName = "Unbekannter PCG-Pfad";

// One audit per source version of the project, in the order of its sources, none skipped or merged. Only
// the path where the source was opened and the metadata fingerprint are looked at, never the archived
// copy. Validates the project first (its error passes through) and otherwise fails only when cancelled:
// every problem of one source is that source's state. Reads and hashes every source's files.
std::vector<DraftSourceAudit> audit(const KronosProject& project);

} // namespace DraftSourceAuditor

} // namespace tessaro
