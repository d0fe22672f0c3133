#pragma once

#include "Project/ExportFolderKinds.h"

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
// A folder an earlier export wrote adds the files that export names for the PCG: for each kind of
// `exportFolders` whose manifest lies in `pcgFolder` (a file, not a link), in the given order, the kind's
// files, each resolved under `pcgFolder` by the safe resolver (unsafePath). Its errors pass through. A
// folder holding a manifest of kExportFolderManifests for which no kind is given is invalidManifest.
std::vector<std::filesystem::path> inventory(const std::filesystem::path& pcg,
                                             const std::filesystem::path& stemFolder,
                                             const std::filesystem::path& pcgFolder,
                                             const ExportFolderKinds& exportFolders);

} // namespace tessaro::ProjectSourceArchive
