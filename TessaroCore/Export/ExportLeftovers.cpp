#include "Export/ExportLeftovers.h"

#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/Folders.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace tessaro::ExportLeftovers {

namespace {

namespace fs = std::filesystem;

// A list of kMostRememberedFolders paths is a few kilobytes; anything far larger is no list of ours.
constexpr std::size_t kMaximumListBytes = std::size_t{1} << 20;

fs::path listOf(const fs::path& projectURL) {
    return projectURL.parent_path() / kFoldersDocument;
}

// A folder inside a hidden temporary (".….tmp") belongs to another export that is writing there, whose own
// folder is remembered and swept with everything in it.
bool insideTemporary(const fs::path& folder) {
    return std::ranges::any_of(folder, [](const fs::path& piece) {
        const std::string name = piece.string();
        return name.starts_with('.') && name.ends_with(".tmp");
    });
}

void writeList(const fs::path& list, const std::vector<fs::path>& folders) {
    nlohmann::json json = nlohmann::json::array();
    for (const fs::path& entry : folders) {
        json.push_back(entry.string());
    }
    const std::string text = json.dump(4);
    createFolders(list.parent_path());
    writeFileReplacing(list, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

std::vector<fs::path> rememberedFolders(const fs::path& projectURL) noexcept {
    std::vector<fs::path> folders;
    try {
        const fs::path list = listOf(projectURL);
        std::error_code error;
        if (!fs::exists(list, error)) {
            return folders;
        }
        const Bytes bytes = readWholeFile(list, kMaximumListBytes);
        const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!json.is_array()) {
            return folders;
        }
        for (const nlohmann::json& entry : json) {
            if (entry.is_string() && folders.size() < kMostRememberedFolders) {
                const fs::path folder(entry.get<std::string>());
                if (folder.is_absolute()) {
                    folders.push_back(folder);
                }
            }
        }
    } catch (...) {
        folders.clear();
    }
    return folders;
}

void rememberFolder(const fs::path& projectURL, const fs::path& folder) noexcept {
    try {
        const fs::path absolute = fs::absolute(folder).lexically_normal();
        if (insideTemporary(absolute)) {
            return;
        }
        std::vector<fs::path> folders = rememberedFolders(projectURL);
        std::erase(folders, absolute);
        folders.insert(folders.begin(), absolute);
        if (folders.size() > kMostRememberedFolders) {
            folders.resize(kMostRememberedFolders);
        }
        writeList(listOf(projectURL), folders);
    } catch (...) {
        // The export goes on; its leftovers are then cleared by the next export into the same folder.
    }
}

void forgetFolder(const fs::path& projectURL, const fs::path& folder) noexcept {
    try {
        std::vector<fs::path> folders = rememberedFolders(projectURL);
        const fs::path absolute = fs::absolute(folder).lexically_normal();
        if (std::erase(folders, absolute) == 0) {
            return;
        }
        const fs::path list = listOf(projectURL);
        if (folders.empty()) {
            std::error_code ignored;
            fs::remove(list, ignored);
            fs::remove(list.parent_path(), ignored); // only an empty folder goes
            return;
        }
        writeList(list, folders);
    } catch (...) {
        // A folder remembered too long is only swept once more at a start.
    }
}

RememberedFolder::RememberedFolder(fs::path projectURL, fs::path folder) noexcept
    : projectURL_(std::move(projectURL)), folder_(std::move(folder)) {
    rememberFolder(projectURL_, folder_);
}

RememberedFolder::~RememberedFolder() {
    forgetFolder(projectURL_, folder_);
}

std::vector<fs::path> sweepExportFolders(const fs::path& projectURL,
                                         std::span<const std::string_view> suffixes) noexcept {
    std::vector<fs::path> swept;
    try {
        for (const fs::path& folder : rememberedFolders(projectURL)) {
            std::size_t removed = 0;
            for (const std::string_view suffix : suffixes) {
                removed += TemporaryFolder::removeAbandoned(folder, TemporaryFolder::Pattern{".", suffix});
            }
            if (removed > 0) {
                swept.push_back(folder);
            }
        }
    } catch (...) {
        // Only the list of folders can fail here; what was swept so far is said.
    }
    return swept;
}

} // namespace tessaro::ExportLeftovers
