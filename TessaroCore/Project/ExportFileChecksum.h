#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One file of a listed folder with its digest: one entry of "Checksums.json", and the entry type other
// manifests use for single files.
struct ExportFileChecksum {
    // The checksum list at the top of an export folder; it never lists itself.
    static constexpr std::string_view kDocumentName = "Checksums.json";

    std::string path;   // relative to the listed folder, "/"-separated, no leading "/"
    std::string sha256; // 64 lower-case hexadecimal digits

    bool operator==(const ExportFileChecksum&) const = default;

    // Every regular file at any depth below `folder`, sorted by path (Unicode scalar order after
    // canonical composition, stable), each with the digest FileStager::hashFile gives. The folder itself is
    // resolved first, so a folder given through a link lists its target. Passed over: ".DS_Store" files,
    // "._" files that begin with the AppleDouble magic 00 05 16 07 (shorter or other "._" files are listed),
    // and entries that are neither file nor folder (pipes, sockets, devices).
    //
    // The walk holds folder descriptors and opens every entry relative to its folder without following a
    // link, so nothing outside the folder is ever reached, not even through a link swapped in while it
    // runs. A symbolic link anywhere below the folder ends it with ProjectExportError::unsafeDestination.
    // A folder that cannot be opened or listed, a status that cannot be read and a name that is not UTF-8
    // (EILSEQ) are FileError; hashing errors pass through; tessaro::Cancelled is polled before each entry.
    // Reads only; returns no partial list. Inside a FileHashScope unchanged trusted files are read once.
    static std::vector<ExportFileChecksum> inventory(const std::filesystem::path& folder);

    // The paths inventory() lists, in its order and with its refusals, without reading any file: for
    // checks that compare which files a folder holds.
    static std::vector<std::string> inventoryPaths(const std::filesystem::path& folder);

    // "Checksums.json": a JSON array of the entries in the given order, pretty-printed with sorted keys.
    static std::string encodeDocument(const std::vector<ExportFileChecksum>& entries);
    // Reads "Checksums.json" entry by entry, keeping nothing but the entries' two keys, both required.
    // Failures are JSONDocumentError naming the entry at fault.
    static std::vector<ExportFileChecksum> decodeDocument(std::string_view text);
};

// Keys "path" and "sha256", both required.
void to_json(nlohmann::json& json, const ExportFileChecksum& checksum);
void from_json(const nlohmann::json& json, ExportFileChecksum& checksum);

} // namespace tessaro
