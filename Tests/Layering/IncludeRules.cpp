/*
 * Reads the include lines out of a source tree and judges each one against a table of layers.
 * collectAll() and collect() turn every matching line into an Include record, and
 * controllerNames() learns from the CMake lists which sources count as controllers.
 * checkIncludes() then walks the records twice: the first pass judges each include alone and notes
 * which folder points to which, the second looks for pairs noted in both directions. Folders are
 * compared as plain strings, so tableFolder() has to yield the spelling the table uses. Nothing is
 * preprocessed and no include is resolved on disk, so a line in an inactive #if branch counts too.
 */
#include "Tests/Layering/IncludeRules.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace tessaro::test {

namespace fs = std::filesystem;

namespace {

// Both are directories under the root. The application's name is also the prefix of its include
// paths and table entries, while core paths start one level lower, at "PCG/...".
const std::string kCoreFolder = "TessaroCore";
const std::string kApplicationFolder = "Tessaro";

// One include line as found. sourceFolder is already in the table's spelling, text is kept for the
// message, and core decides which of the two Qt rules applies.
struct Include {
    std::string file;
    std::string sourceFolder;
    int line = 0;
    std::string text;
    std::string target; // the quoted path, or "<" and the path of an angle-bracket include
    bool core = false;
};

bool isSourceFile(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp";
}

// Also drops the "\r" that getline leaves on lines of CRLF files. For blank text both positions
// are npos, and substr(npos) would throw, hence the test on first.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The folder of the table a path under the root belongs to: the core's folders are named alone
// ("PCG"), the application's with the application's name ("Tessaro/Library"), whose own files, beside its
// folders, belong to "Tessaro". For an include it is the folder the include names.
std::string tableFolder(const std::string& path) {
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) {
        // The empty name equals no folder of the table, so a bare "Theme.h" is reported when a
        // listed core folder includes it and passed over when the application does.
        return {};
    }
    const std::string first = path.substr(0, slash);
    if (first != kApplicationFolder) {
        return first;
    }
    // "Tessaro/Shell/Window.h" has its second slash at 13 and gives "Tessaro/Shell";
    // "Tessaro/main.cpp" has none and gives "Tessaro". Deeper subfolders fold into the same entry.
    const std::size_t second = path.find('/', slash + 1);
    return second == std::string::npos ? first : path.substr(0, second);
}

// Appends the includes of all headers and sources below folder, at any depth. folder must lie
// under root, because the reported names are made relative to it.
void collect(const fs::path& root, const fs::path& folder, bool core, std::vector<Include>& includes) {
    // Anchored at the line start, so "// #include" does not match, while blanks around "#" do.
    // Group 1 is the opening bracket or quote, group 2 the path.
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && isSourceFile(entry.path())) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes the records come out the same on
    // every run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream stream(path);
        std::string text;
        for (int number = 1; std::getline(stream, text); ++number) {
            std::smatch match;
            if (!std::regex_search(text, match, includeLine)) {
                continue;
            }
            const bool angle = match[1] == "<";
            // generic_string() writes forward slashes on every platform; tableFolder() and the
            // lookup among the controllers depend on them.
            const std::string file = path.lexically_relative(root).generic_string();
            // A core file takes the name of the folder being scanned, since its relative path
            // begins with "TessaroCore", which is not how the table names core folders.
            const std::string sourceFolder = core ? folder.filename().string() : tableFolder(file);
            includes.push_back(
                {file, sourceFolder, number, trimmed(text), (angle ? "<" : "") + match[2].str(), core});
        }
    }
}

// Core folders are scanned one by one so that each gives its name to its files; files lying
// directly in TessaroCore are not visited. The application is scanned as a whole, including its
// top-level files. A missing directory adds nothing.
std::vector<Include> collectAll(const fs::path& root) {
    std::vector<Include> includes;
    const fs::path core = root / kCoreFolder;
    if (fs::is_directory(core)) {
        std::vector<fs::path> folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(core)) {
            if (entry.is_directory()) {
                folders.push_back(entry.path());
            }
        }
        std::sort(folders.begin(), folders.end());
        for (const fs::path& folder : folders) {
            collect(root, folder, true, includes);
        }
    }
    if (fs::is_directory(root / kApplicationFolder)) {
        collect(root, root / kApplicationFolder, false, includes);
    }
    return includes;
}

// Expects the stored target, with "<" in front and no ">". "<QtCore/QString" matches by its module
// and "<QString" by its capital after the Q, while "<queue" does not match.
bool isQtHeader(const std::string& angleTarget) {
    static const std::regex qt(R"(^<(Qt\w*/|Q[A-Z]\w*(\.h)?$))");
    return std::regex_search(angleTarget, qt);
}

// Headers of Qt's interface modules, which the views use, named with their module (the module-less form,
// <QWidget>, is not even found from the controller library, which sees Qt Core and Network only).
bool isWidgetHeader(const std::string& angleTarget) {
    static const std::regex widgets(R"(^<Qt(Gui|Widgets|Multimedia|MultimediaWidgets|Svg)/)");
    return std::regex_search(angleTarget, widgets);
}

// The application's controllers: each folder's CMakeLists.txt adds them to the controller library, by
// their sources. Named as "Tessaro/<Folder>/<Name>", so that a controller's header counts as well.
std::set<std::string> controllerNames(const fs::path& root) {
    // The capture runs to the first closing parenthesis and holds the source names; blocks for
    // other targets do not match.
    static const std::regex sources(R"(target_sources\(\s*TessaroControllers\s+PRIVATE([^)]*)\))");
    std::set<std::string> names;
    if (!fs::is_directory(root / kApplicationFolder)) {
        return names;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root / kApplicationFolder)) {
        const fs::path list = entry.path() / "CMakeLists.txt";
        if (!entry.is_directory() || !fs::is_regular_file(list)) {
            continue;
        }
        std::ifstream stream(list);
        const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        for (std::sregex_iterator match(text.begin(), text.end(), sources), end; match != end; ++match) {
            std::istringstream words((*match)[1].str());
            std::string source;
            while (words >> source) {
                const fs::path folder = fs::path(kApplicationFolder) / entry.path().filename();
                // The stem drops the extension: Tasks.cpp listed in Session becomes
                // "Tessaro/Session/Tasks", which stands for both Tasks.cpp and Tasks.h.
                names.insert((folder / fs::path(source).stem()).generic_string());
            }
        }
    }
    return names;
}

std::string describe(const std::string& folder, const LayerPlace& place) {
    return folder + " (layer " + std::to_string(place.layer) + ", " + place.layerName + ")";
}

} // namespace

std::map<std::string, LayerPlace> readLayerTable(const fs::path& file) {
    std::ifstream stream(file);
    if (!stream) {
        throw std::runtime_error("cannot read the layer table " + file.string());
    }
    std::map<std::string, LayerPlace> table;
    // Runs on across rows and is never reset, so order is unique and also ranks folders of one
    // layer that are spread over several rows.
    int order = 0;
    std::string line;
    while (std::getline(stream, line)) {
        // Without a "#", find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        int layer = 0;
        std::string name;
        // No leading number is fine for a blank or comment-only line; anything else there is an
        // error and not skipped.
        if (!(words >> layer)) {
            if (!trimmed(line).empty()) {
                throw std::runtime_error("malformed layer row: " + line);
            }
            continue;
        }
        if (!(words >> name)) {
            throw std::runtime_error("layer row without a name: " + line);
        }
        std::string folder;
        while (words >> folder) {
            // emplace leaves an existing entry alone and reports false, so a folder cannot hold
            // two places.
            if (!table.emplace(folder, LayerPlace{layer, name, order++}).second) {
                throw std::runtime_error("folder listed twice in the layer table: " + folder);
            }
        }
    }
    return table;
}

std::string IncludeViolation::text() const {
    return file + ":" + std::to_string(line) + ": " + include + ": " + rule;
}

std::vector<IncludeViolation> checkIncludes(const fs::path& root,
                                            const std::map<std::string, LayerPlace>& table) {
    const std::vector<Include> includes = collectAll(root);
    const std::set<std::string> controllers = controllerNames(root);
    std::vector<IncludeViolation> violations;
    // Pairs of (including folder, included folder), added only when both are in the table.
    std::set<std::pair<std::string, std::string>> edges;

    for (const Include& include : includes) {
        // Angle-bracket includes are tested against the Qt rules alone and never reach the layer
        // table.
        if (include.target.starts_with("<")) {
            if (include.core && isQtHeader(include.target)) {
                violations.push_back({include.file, include.line, include.text,
                                      "the core includes a Qt header; Qt belongs to the application"});
            } else if (!include.core && isWidgetHeader(include.target) &&
                       controllers.contains(fs::path(include.file).replace_extension().generic_string())) {
                violations.push_back(
                    {include.file, include.line, include.text,
                     "a controller includes a header of Qt's interface modules; they belong to the views"});
            }
            continue;
        }
        const std::string targetFolder = tableFolder(include.target);
        // Includes within a folder are free, even when the folder has no row.
        if (targetFolder == include.sourceFolder) {
            continue;
        }
        const auto source = table.find(include.sourceFolder);
        const auto target = table.find(targetFolder);
        // Tested before the target, so an unlisted folder gets this one message for each quoted
        // include that leaves it.
        if (source == table.end()) {
            violations.push_back(
                {include.file, include.line, include.text,
                 "folder " + include.sourceFolder + " is not in the layer table; add it to a row"});
            continue;
        }
        if (target == table.end()) {
            // The application may include what is not ours (a generated header); a path into an application
            // folder the table does not know is a folder without its place.
            if (include.core || targetFolder.starts_with(kApplicationFolder + "/")) {
                violations.push_back(
                    {include.file, include.line, include.text,
                     "includes \"" + include.target + "\", which is no folder of the layer table"});
            }
            continue;
        }
        edges.emplace(include.sourceFolder, targetFolder);
        const LayerPlace& from = source->second;
        const LayerPlace& to = target->second;
        // A higher number is a higher layer, and includes may only point down. Within a layer they
        // may only point to a folder listed earlier. As order is unique, exactly one direction
        // between two folders is allowed.
        if (to.layer > from.layer) {
            violations.push_back({include.file, include.line, include.text,
                                  describe(include.sourceFolder, from) + " includes " +
                                      describe(targetFolder, to) + ", a layer above it"});
        } else if (to.layer == from.layer && to.order > from.order) {
            violations.push_back({include.file, include.line, include.text,
                                  include.sourceFolder + " includes " + targetFolder +
                                      ", which the layer table lists after it in layer " +
                                      std::to_string(from.layer) + " (" + from.layerName + ")"});
        }
    }

    // A separate pass, because the opposite edge may come from a file read later. It reports the
    // includes on both sides, also the one whose direction the table allows, as either could be
    // the one to remove.
    for (const Include& include : includes) {
        if (include.target.starts_with("<")) {
            continue;
        }
        const std::string targetFolder = tableFolder(include.target);
        if (targetFolder != include.sourceFolder && edges.contains({include.sourceFolder, targetFolder}) &&
            edges.contains({targetFolder, include.sourceFolder})) {
            violations.push_back({include.file, include.line, include.text,
                                  include.sourceFolder + " and " + targetFolder + " include each other"});
        }
    }

    // The rule text breaks the tie when one line breaks two rules, which keeps the output order
    // fixed.
    std::sort(violations.begin(), violations.end(), [](const IncludeViolation& a, const IncludeViolation& b) {
        return std::tie(a.file, a.line, a.rule) < std::tie(b.file, b.line, b.rule);
    });
    return violations;
}

} // namespace tessaro::test
