#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// Evidence that the project's sources are as they were when merge placements were planned, so that an
// apply step may reuse a preview's placements instead of planning again: the project's sources and the
// lstat fingerprint of every entry of every source folder (the folder of each source's PCG). Built from
// metadata only, never from file contents; held in memory only, never stored or shown.
struct LibraryAllocationProof {
    // Entries of all source folders together beyond this give no proof: the capture stays cheap.
    static constexpr std::size_t kMaximumEntries = 20'000;

    std::vector<SourceVersion> sources;         // the project's sources at capture, in project order
    std::map<std::string, std::string> entries; // entry path → "dev:ino:mode:size:mtime s:ns:ctime s:ns"

    // The proof of `project` now, or none: for a source without PCG path, a folder path that runs through
    // a symbolic link, a folder that cannot be opened without following a link, a volume whose timestamps
    // and inode numbers cannot vouch for unchanged content (trustsVolume), an entry on
    // another device, a regular file with any write bit, a symbolic link or special file, more than
    // kMaximumEntries entries in all, a listing error or a cancelled task. Never throws. A project without
    // sources gives an empty proof.
    static std::optional<LibraryAllocationProof> capture(const KronosProject& project);

    // True when `project` has the proof's sources and a capture taken now equals this proof.
    bool matches(const KronosProject& project) const;

    bool operator==(const LibraryAllocationProof&) const = default;
};

} // namespace tessaro
