#pragma once

#include "Support/Error.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A set name that cannot be carried to the instrument. One case, one sentence for every reason: the
// message gives no further detail.
class ExportSetNameError : public Error {
public:
    enum class Case { invalid };

    static ExportSetNameError invalid() { return ExportSetNameError(Case::invalid); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const ExportSetNameError& other) const noexcept { return case_ == other.case_; }

private:
    explicit ExportSetNameError(Case errorCase);

    Case case_;
};

// The two checks every export writer makes before it moves a finished folder into place, so that the
// rules are the same for every kind of export. Stateless; safe from any thread.
namespace ExportDestination {

inline constexpr std::size_t kMaximumSetNameBytes = 120; // ISO Latin-1 bytes, so characters

// The name unchanged when it can name a set folder on the instrument's USB stick: one non-empty path
// component, not "." or "..", none of "/", "\", ":" nor of "*", "?", """, "<", ">", "|" (FAT and exFAT
// sticks cannot store them), no control or format character, and 1–120 characters that all exist in
// ISO Latin-1. The name is never trimmed or repaired. ExportSetNameError invalid otherwise.
std::string validated(std::string_view name);

// The standardised path of `destination` (its parent folder with links resolved, then its own last
// component as given, "." and ".." removed) when it lies outside every folder of `excluding`; otherwise
// ProjectExportError unsafeDestination. A destination lies inside a protected folder when its path is
// the folder's resolved path or below it by whole components, or when the destination (if it exists) or
// one of its parent folders is the protected folder itself by file identity (device and inode), which
// also catches a differently cased spelling on a case-insensitive volume. A protected folder inside the
// destination is not refused. Whether the destination exists is not tested here. FileError when the file
// system cannot answer.
std::filesystem::path validate(const std::filesystem::path& destination,
                               const std::vector<std::filesystem::path>& excluding);

// Refuses a destination at which something already stands, before anything is written for it:
// ProjectExportError destinationIsFile (naming it) for a file there, destinationExists for a folder or
// anything else; and parentIsFile (naming it) when a file stands where one of its parent folders should
// be. Missing parent folders are left to the writer. Links are not followed.
void requireAbsent(const std::filesystem::path& destination);

// Moves the finished folder `finished` (at or below the hidden `temporary` built for `destination`) to
// `destination` in one rename that never replaces anything. ProjectExportError destinationExists when
// something appeared there meanwhile; every other file error as one about the destination the user chose.
void moveIntoPlace(const std::filesystem::path& finished, const std::filesystem::path& temporary,
                   const std::filesystem::path& destination);

} // namespace ExportDestination

} // namespace tessaro
