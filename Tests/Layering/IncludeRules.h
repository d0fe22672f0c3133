#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessaro::test {

// Where a folder sits in the layer table: its layer, and its place among all folders counted from the
// bottom row's first folder.
struct LayerPlace {
    int layer = 0;
    std::string layerName;
    int order = 0;
};

// The layer table, read from a file of rows "<number> <name> <folder> <folder> …"; "#" starts a comment.
// Throws std::runtime_error for a file that cannot be read or a malformed row.
std::map<std::string, LayerPlace> readLayerTable(const std::filesystem::path& file);

// One broken rule, ready to print: "<file>:<line>: <include line>: <rule>".
struct IncludeViolation {
    std::string file;
    int line = 0;
    std::string include;
    std::string rule;

    std::string text() const;
};

// Checks every include of the headers and sources under `root`/TessaroCore/<Folder>/ and
// `root`/Tessaro/<Folder>/ (in the table as "Tessaro/<Folder>"; the files beside them as "Tessaro") against
// the table: an include of a higher layer or of a later folder of the same layer, two folders that include
// each other, an include of a folder the table does not know (from the core, or into the application), a
// core include of a Qt header, and an application controller (a source its folder's CMakeLists.txt adds to
// TessaroControllers, or that source's header) including a header of Qt's interface modules. Files are
// named relative to `root`; results come in file and line order.
std::vector<IncludeViolation> checkIncludes(const std::filesystem::path& root,
                                            const std::map<std::string, LayerPlace>& table);

} // namespace tessaro::test
