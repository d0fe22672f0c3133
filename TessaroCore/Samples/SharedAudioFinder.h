#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaro {

// Finds the KSF that holds a sample's audio when the sample only names it (its "SMF1" link): the one
// file of that name, in any letter case, below a source's folder. The folder is walked once, when the
// finder is made, into an index of every KSF name; each lookup then costs nothing, however many samples
// share their audio.
//
// The walk is bounded, since the folder may be a home folder rather than an instrument's card: it looks
// at most kMaximumDepth levels down (an instrument saves samples three down: "<stem>/<multisample>/…"),
// skips hidden entries, neither follows nor matches symbolic links, and stops after `entryLimit` entries.
// A walk that met a folder it could not read or reached the limit saw only part of the tree; it answers
// no name, since a single match there could be one of several.
class SharedAudioFinder {
public:
    // Levels below the root that are looked at: 1 is the root's own entries.
    static constexpr int kMaximumDepth = 4;
    // Entries read (hidden ones and links included) before the walk gives up: far more than the files of
    // every bank an instrument's card holds, few enough to answer within a second on any disk.
    static constexpr std::size_t kMaximumEntries = 200'000;

    // Walks `root` (a folder; links in its own path are followed) on the calling thread, checking for
    // cancellation before each entry (tessaro::Cancelled). `entryLimit` stays at its default outside tests.
    explicit SharedAudioFinder(const std::filesystem::path& root, std::size_t entryLimit = kMaximumEntries);

    // The one entry whose name equals `name` ignoring letter case (full Unicode upper-casing), as `root`
    // followed by its path below it. Absent when no entry or several have that name, when `name` does not
    // end in ".KSF" in some letter case, and for every name when the walk was incomplete.
    std::optional<std::filesystem::path> uniqueMatch(std::string_view name) const;

    // Whether the walk saw the whole bounded tree.
    bool isComplete() const noexcept { return complete_; }

private:
    struct Matches {
        std::filesystem::path first;
        std::size_t count = 0;
    };

    void walk(const std::filesystem::path& folder, int depth);
    void add(const std::filesystem::path& entry);

    std::unordered_map<std::string, Matches> byName_; // upper-cased name → entries of that name
    std::size_t entriesLeft_;
    bool complete_ = true;
};

} // namespace tessaro
