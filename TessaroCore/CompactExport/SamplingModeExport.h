#pragma once

#include "CompactExport/SingleBankSetExporter.h"
#include "Document/KronosProject.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <functional>

namespace tessaro {

// The one way both kinds of set, compact and complete, reach the user as a sampling-mode set: the set is
// written by its own writer into a private assembly folder, merged into one sampling bank when it holds a
// local multisample or sample file, checked against the working project once more, and only then moved to
// the destination. Only the finished set is flushed to the disk, whole, before its move; the assembly
// folder is never. Stateless; runs on the caller's thread.
namespace SamplingModeExport {

// The hidden sibling of the destination that holds "Assembly" and "Final": "." + UUID + this.
inline constexpr std::string_view kStagingSuffix = ".sampling.tmp";

// What one export hands in: the project as the export read it, its document's place and bytes then, the
// writer of the normal set (called with the folder to create) and how complete sets are read.
struct Request {
    const KronosProject& project;
    std::filesystem::path projectURL;
    Bytes projectBytes;
    std::function<void(const std::filesystem::path& folder)> writeSet;
    SingleBankSetExporter::CompleteSetReader completeSets;
};

// Whether a path of a set's inventory is a local multisample or sample file: ".KMP" or ".KSF" in any
// letter case, since a set may keep a source's file names as they were.
bool isLocalSampleFile(std::string_view path);

// Writes the set of `request` to `destination`. ProjectExportError unsafeDestination for a destination at
// or inside the project's folder or a source's folder, destinationExists; ExportSetNameError invalid for a
// folder name that is no set name; FileError; the errors of the set's writer and of
// SingleBankSetExporter::write; PCGProjectWriteError stalePlan when the project document's bytes changed;
// the errors of ProjectSourceArchive::verify. The sibling is removed on every way out.
void write(const Request& request, const std::filesystem::path& destination);

} // namespace SamplingModeExport

} // namespace tessaro
