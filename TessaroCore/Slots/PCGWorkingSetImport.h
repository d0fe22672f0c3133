#pragma once

#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFolderKinds.h"
#include "Support/UUID.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

// One line of the import sheet: a set list of a PCG.
struct PCGImportSetlist {
    int id = 0;         // set-list number 0–127
    std::string name;   // as read from the PCG; empty when the PCG yields no slot for it
    int namedSlots = 0; // slots whose name is not empty

    bool operator==(const PCGImportSetlist&) const = default;
};

// Starts a working project from the set lists of an existing PCG. Keeps no state; the PCG is only read.
namespace PCGWorkingSetImport {

// The 128 set lists of the PCG at `pcg`, in set-list order 0–127. FileError, PCGReadError and
// PCGSetListError pass through.
std::vector<PCGImportSetlist> inspect(const std::filesystem::path& pcg);

// Creates the project folder `at` (which must not exist) holding a project whose only source is the PCG
// `from`, archived into the folder, and one draft set list per chosen set-list number in ascending order:
// its slots point at the PCG's slots at their PCG slot numbers, its settings are the PCG's, and an
// unnamed set list n is called "Setlist 00n". With `omitUnnamedSlots` a slot whose name and comment are
// both empty is left out (its position stays free). Returns the new "project.json".
//
// An empty choice or a number outside 0–127 is SlotBatchError::emptySelection before anything is read.
// The errors of reading the PCG, fingerprinting its side files, decoding a set list's settings and
// validating the project come before anything is written; those of creating the folder leave nothing
// new behind. Any later failure (capture, an archived PCG that is not the bytes imported, which is
// SourceArchiveError::changed, the final write) removes the whole new folder before it is reported.
std::filesystem::path create(const std::filesystem::path& from, const std::set<int>& setlists,
                             const std::filesystem::path& at, bool omitUnnamedSlots,
                             const ExportFolderKinds& exportFolders);

// Set list `setlist` (0–127) of a PCG already read, as a draft set list of the source `sourceID`: `data`
// holds the bytes `root` was parsed from, `summaries` what PCGSetListReader::read gave for them. A new id;
// the set list's name, or "Setlist 00n" for one without; its slots in slot order, each pinned to its slot
// number and carrying its 542-byte record (with `omitUnnamedSlots`, slots without name and comment are left
// out); the settings decoded from its tail. PCGSetListError for a slot record or tail outside the bytes,
// and the settings' decoding errors.
DraftSetlist draftSetlist(ByteView data, const PCGChunk& root, const std::vector<PCGSlotSummary>& summaries,
                          int setlist, const UUID& sourceID, bool omitUnnamedSlots);

// The PCG at `pcg` described as a new source version, as opening it records it: a new id, the metadata
// fingerprint of the PCG and its side files, the absolute paths of its folder and of itself, nothing
// archived. The fingerprint's errors pass through.
SourceVersion describedSource(const std::filesystem::path& pcg);

} // namespace PCGWorkingSetImport

} // namespace tessaro
