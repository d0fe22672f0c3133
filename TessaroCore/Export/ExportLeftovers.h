#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace tessaro {

// The folders a working project exported into, remembered so that what a killed export left there can be
// cleared at the next start: every export writer builds its folder as a hidden, locked temporary beside
// the destination (TemporaryFolder), and a temporary whose lock no live process holds is provably
// abandoned. The list lives outside the project document, in "ExportHistory/Folders.json" beside it: a
// JSON array of absolute folder paths, the most recent first. Stateless; any thread.
namespace ExportLeftovers {

inline constexpr std::string_view kFoldersDocument = "ExportHistory/Folders.json";
// The folders remembered at most; the oldest fall out.
inline constexpr std::size_t kMostRememberedFolders = 32;

// Puts `folder` first in the list of the project document `projectURL`, unless it lies inside a hidden
// temporary (".….tmp") of an export that writes there, whose own folder covers it. Remembering is a
// courtesy to the next start: a failure to read or write the list is passed over and never stops an
// export.
void rememberFolder(const std::filesystem::path& projectURL, const std::filesystem::path& folder) noexcept;

// Takes `folder` out of the list; a list left empty goes, and so does "ExportHistory" when it is empty then.
// Best effort, like rememberFolder.
void forgetFolder(const std::filesystem::path& projectURL, const std::filesystem::path& folder) noexcept;

// Remembers the folder an export writes into while the export runs, and forgets it again on every way out
// the export lives through: only a killed export leaves its folder remembered, for the next start to sweep.
// (Two exports of one project into one folder at once share the entry; the first to end forgets it, and a
// later kill of the other is then cleared by the next export into that folder.)
class RememberedFolder {
public:
    RememberedFolder(std::filesystem::path projectURL, std::filesystem::path folder) noexcept;
    ~RememberedFolder();
    RememberedFolder(const RememberedFolder&) = delete;
    RememberedFolder& operator=(const RememberedFolder&) = delete;

private:
    std::filesystem::path projectURL_;
    std::filesystem::path folder_;
};

// The remembered folders, most recent first; none when the list is missing or unreadable.
std::vector<std::filesystem::path> rememberedFolders(const std::filesystem::path& projectURL) noexcept;

// Removes, in every remembered folder, the temporaries named "." + an upper-case UUID + one of
// `suffixes` that no live process holds. Returns the folders in which something was removed, in the
// order of the list. Best effort: what cannot be read or removed stays.
std::vector<std::filesystem::path> sweepExportFolders(const std::filesystem::path& projectURL,
                                                      std::span<const std::string_view> suffixes) noexcept;

} // namespace ExportLeftovers

} // namespace tessaro
