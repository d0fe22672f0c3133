/*
 * Indexes the .KSF names of a folder tree in one recursive walk, run by the constructor, and
 * answers lookups from that index alone. The levels of the walk share one entry budget, and the
 * index is filled and queried through the same upper-casing, so both sides form equal keys. Once
 * complete_ turns false it stays false: the recursion unwinds and every lookup is refused.
 */
#include "Samples/SharedAudioFinder.h"

#include "Support/Cancellation.h"
#include "Support/Text.h"

#include <algorithm>
#include <system_error>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".KSF";

bool isASCII(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without the
    // cast.
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name upper-cased as the comparison needs it. Instrument folders hold ASCII names, which skip ICU.
std::string comparable(std::string_view name) {
    if (!isASCII(name)) {
        return uppercased(name);
    }
    std::string result(name);
    std::ranges::transform(result, result.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return result;
}

bool isHidden(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name.front() == '.';
}

} // namespace

SharedAudioFinder::SharedAudioFinder(const fs::path& root, std::size_t entryLimit)
    : entriesLeft_(entryLimit) {
    walk(root, 1);
}

std::optional<fs::path> SharedAudioFinder::uniqueMatch(std::string_view name) const {
    if (!complete_) {
        return std::nullopt;
    }
    const auto found = byName_.find(comparable(name));
    // Take.ksf in one folder and TAKE.KSF in another share a key and give a count of 2, so neither
    // is returned.
    if (found == byName_.end() || found->second.count != 1) {
        return std::nullopt;
    }
    return found->second.first;
}

void SharedAudioFinder::walk(const fs::path& folder, int depth) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        throwIfCancelled();
        // Tested only once a further entry was found: a tree of exactly entryLimit entries is
        // still complete, and one more makes it incomplete.
        if (entriesLeft_ == 0) {
            complete_ = false;
            return;
        }
        --entriesLeft_;
        const fs::directory_entry& entry = *entries;
        if (isHidden(entry.path())) {
            continue;
        }
        // The entry's own type, known from the listing on most file systems (else one lstat): a link is
        // neither a match nor a way into another folder.
        std::error_code typeError;
        if (entry.is_symlink(typeError)) {
            continue;
        }
        // An error from is_symlink skips is_directory here, so a second call cannot clear it
        // before the test below. Until the end of the iteration this flag hides the parameter of
        // the same name.
        const bool folder = !typeError && entry.is_directory(typeError);
        if (typeError) {
            complete_ = false;
            return;
        }
        add(entry.path());
        // A folder met at depth 3 is entered and its entries are seen at depth 4; one met at depth
        // 4 is indexed but not entered, which leaves complete_ true.
        if (folder && depth < kMaximumDepth) {
            walk(entry.path(), depth + 1);
            if (!complete_) {
                return;
            }
        }
    }
    // Opening the folder and advancing through it both report here; a normal end leaves the error
    // clear.
    if (error) {
        complete_ = false;
    }
}

void SharedAudioFinder::add(const fs::path& entry) {
    std::string key = comparable(entry.filename().string());
    if (!key.ends_with(kSuffix)) {
        return;
    }
    Matches& matches = byName_[std::move(key)];
    if (matches.count++ == 0) {
        matches.first = entry;
    }
}

} // namespace tessaro
