#pragma once

#include <filesystem>
#include <vector>

namespace tessaro::ProjectSourceArchive {

// The files that belong to the source PCG `pcg`, decided from its own folder: the PCG and its side files
// (SourceFingerprint::metadataFiles), then every regular file of the sample folder `stemFolder` (the
// PCG's path without its extension) except hidden ones (a name beginning "."; hidden folders are not
// entered). All three locations must already have their links resolved; `pcgFolder` is the folder that
// holds the PCG.
//
// Returns resolved locations, each strictly inside `pcgFolder`, without duplicates, sorted ascending by
// path text (byte order, which for UTF-8 is Unicode scalar order). A symbolic link at the stem folder,
// anywhere below it or at a candidate is SourceArchiveError::unsafePath, as is a candidate that resolves
// outside `pcgFolder`. A stem folder that cannot be listed contributes nothing; an entry whose type
// cannot be read, a missing candidate and other file failures are FileError; the errors of
// metadataFiles pass through; tessaro::Cancelled is polled per entry of the sample folder. Reads only.
//
// Folders written by an earlier whole-set or compact export ("WholeSet.json", "CompactMappings.json")
// add what that export wrote for the PCG only once those exports can be verified; until then such a
// folder contributes nothing beyond the files above.
std::vector<std::filesystem::path> inventory(const std::filesystem::path& pcg,
                                             const std::filesystem::path& stemFolder,
                                             const std::filesystem::path& pcgFolder);

} // namespace tessaro::ProjectSourceArchive
