/*
 * Runs the include check on the real source tree and on small trees written to a temporary
 * directory. The real tree must give no violation. Each broken case starts from writeCleanBase(),
 * adds or replaces one file and looks for one exact message. All tests share the project's own
 * layer table through layerTable(), so the small trees use its real folder names, and the expected
 * texts carry its layer numbers and names.
 */
#include "Tests/Layering/IncludeRules.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;

// Read once, on first use. If reading throws, the static stays uninitialized: the calling test
// fails with that message and the next call tries again.
const std::map<std::string, LayerPlace>& layerTable() {
    static const std::map<std::string, LayerPlace> table = readLayerTable(TESSARO_LAYER_TABLE);
    return table;
}

// One message per line, so that a failing expectation shows every violation at once.
std::string joined(const std::vector<IncludeViolation>& violations) {
    std::string text;
    for (const IncludeViolation& violation : violations) {
        text += violation.text() + "\n";
    }
    return text;
}

// When this fails, the printed lines name the includes to change, or the folder that needs a row
// in the table.
TEST(IncludeRules, TheTreeKeepsItsLayers) {
    const std::vector<IncludeViolation> violations = checkIncludes(TESSARO_SOURCE_ROOT, layerTable());
    EXPECT_TRUE(violations.empty()) << joined(violations);
}

// A small tree of the check's own: each case adds one file to a clean base and expects one message.
struct BrokenTree {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // Relative to the temporary root, with the folders that decide which layer the file belongs
    // to.
    const char* file;
    const char* content;
    // The whole of IncludeViolation::text(), compared for equality; the line number counts from 1
    // within content.
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenTree. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BrokenTree& tree, std::ostream* stream) {
    *stream << tree.name;
}

// The parent folders are created first, as most fixture files are the first in theirs;
// create_directories accepts folders that already exist.
void writeSource(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    writeFixtureFile(file, content);
}

class IncludeRuleBreak : public testing::TestWithParam<BrokenTree> {};

// Uses each permitted kind of include at least once, so a rule that becomes too strict shows up in
// ACleanTreePasses. Some included headers, such as Target/Planner.h, are never written, because
// the check reads only the include lines.
void writeCleanBase(const fs::path& root) {
    writeSource(root / "TessaroCore/Support/Bytes.h", "#pragma once\n#include <vector>\n");
    // This edge from PCG to Samples is one half of the loop that the TwoFolderLoop case closes.
    writeSource(root / "TessaroCore/PCG/Reader.h", "#pragma once\n#include \"Samples/KSF.h\"\n");
    writeSource(root / "TessaroCore/Samples/KSF.h", "#pragma once\n#include \"Support/Bytes.h\"\n");
    writeSource(root / "TessaroCore/Document/Project.h", "#include \"PCG/Reader.h\"\n");
    // The allowed direction inside layer 6: Slots stands before Target in the table.
    // LaterFeatureFolder adds the reverse.
    writeSource(root / "TessaroCore/Target/Planner.cpp", "#include \"Slots/Editor.h\"\n");
    writeSource(root / "TessaroCore/Slots/Editor.h", "#include \"Document/Project.h\"\n");
    // A Qt header is fine here: the file is in the application and no CMake list names it as a
    // controller's source.
    writeSource(root / "Tessaro/Common/Theme.h",
                "#pragma once\n#include \"Support/Bytes.h\"\n#include <QColor>\n");
    writeSource(root / "Tessaro/Shell/Window.cpp",
                "#include \"Tessaro/Shell/Window.h\"\n#include \"Tessaro/Common/Theme.h\"\n"
                "#include \"Target/Planner.h\"\n#include <QMainWindow>\n");
    // A file beside the application's folders, which belongs to the table entry "Tessaro".
    writeSource(root / "Tessaro/main.cpp", "#include \"Tessaro/Shell/Window.h\"\n");
    // Two blocks on purpose: Tasks becomes a controller, while Menu goes to another target and
    // must not be taken for one.
    writeSource(root / "Tessaro/Session/CMakeLists.txt",
                "target_sources(TessaroControllers PRIVATE\n    Tasks.cpp)\n"
                "target_sources(TessaroApp PRIVATE\n    Menu.cpp)\n");
    // Controllers may use Qt Core; only the interface modules are closed to them.
    writeSource(root / "Tessaro/Session/Tasks.h", "#pragma once\n#include <QtCore/QObject>\n");
    // The same folder as the controller, yet allowed to include a widget header, which shows that
    // the rule goes by source and not by folder.
    writeSource(root / "Tessaro/Session/Menu.h", "#pragma once\n#include <QtWidgets/QMenu>\n");
}

TEST(IncludeRules, ACleanTreePasses) {
    const TemporaryDirectory root;
    writeCleanBase(root.path());
    const std::vector<IncludeViolation> violations = checkIncludes(root.path(), layerTable());
    EXPECT_TRUE(violations.empty()) << joined(violations);
}

TEST_P(IncludeRuleBreak, NamesTheFileTheLineAndTheRule) {
    const TemporaryDirectory root;
    writeCleanBase(root.path());
    // Some cases name a file the base has already written, such as Tessaro/Session/Tasks.h, and
    // rely on the new content taking its place.
    writeSource(root / GetParam().file, GetParam().content);

    const std::vector<IncludeViolation> violations = checkIncludes(root.path(), layerTable());
    std::vector<std::string> texts;
    for (const IncludeViolation& violation : violations) {
        texts.push_back(violation.text());
    }
    // Contains, not an exact list, because one added file can break several rules. TwoFolderLoop
    // yields three messages: the include against the table's order in Loop.h, and "include each
    // other" for both Loop.h and PCG/Reader.h.
    EXPECT_THAT(texts, testing::Contains(GetParam().expected));
}

// Renaming, renumbering or reordering layers in the table means updating the expected texts here,
// and Gadgets and Views must stay out of it. QtInTheCore indents its include to show that the
// message holds the trimmed line. WidgetInAController adds the Tasks.cpp that the base only lists
// in CMake, and GuiInAControllersHeader shows that the header of the same name is held to the same
// rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeRuleBreak,
    testing::Values(
        BrokenTree{"UpwardInclude", "TessaroCore/PCG/Writer.cpp",
                   "#include \"PCG/Reader.h\"\n#include \"Document/Project.h\"\n",
                   "TessaroCore/PCG/Writer.cpp:2: #include \"Document/Project.h\": PCG (layer 3, formats) includes "
                   "Document (layer 4, document), a layer above it"},
        BrokenTree{"TwoFolderLoop", "TessaroCore/Samples/Loop.h", "#pragma once\n#include \"PCG/Reader.h\"\n",
                   "TessaroCore/Samples/Loop.h:2: #include \"PCG/Reader.h\": Samples and PCG include each other"},
        BrokenTree{"LaterFeatureFolder", "TessaroCore/Slots/Plan.cpp", "#include \"Target/Planner.h\"\n",
                   "TessaroCore/Slots/Plan.cpp:1: #include \"Target/Planner.h\": Slots includes Target, which the "
                   "layer table lists after it in layer 6 (features)"},
        BrokenTree{"QtInTheCore", "TessaroCore/Project/Store.cpp", "#include <vector>\n  #include <QString>\n",
                   "TessaroCore/Project/Store.cpp:2: #include <QString>: the core includes a Qt header; Qt belongs "
                   "to the application"},
        BrokenTree{"QtModuleInTheCore", "TessaroCore/Support/Text.cpp", "#include <QtCore/QString>\n",
                   "TessaroCore/Support/Text.cpp:1: #include <QtCore/QString>: the core includes a Qt header; Qt "
                   "belongs to the application"},
        BrokenTree{"FolderWithoutRow", "TessaroCore/Gadgets/Gadget.cpp", "#include \"Support/Bytes.h\"\n",
                   "TessaroCore/Gadgets/Gadget.cpp:1: #include \"Support/Bytes.h\": folder Gadgets is not in the "
                   "layer table; add it to a row"},
        BrokenTree{"CoreIncludesAnUnknownFolder", "TessaroCore/Project/Hook.cpp", "#include \"Views/Window.h\"\n",
                   "TessaroCore/Project/Hook.cpp:1: #include \"Views/Window.h\": includes \"Views/Window.h\", "
                   "which is no folder of the layer table"},
        BrokenTree{"CoreIncludesTheApplication", "TessaroCore/Project/Hook.cpp",
                   "#include \"Tessaro/Shell/Window.h\"\n",
                   "TessaroCore/Project/Hook.cpp:1: #include \"Tessaro/Shell/Window.h\": Project (layer 5, "
                   "project) includes Tessaro/Shell (layer 7, application), a layer above it"},
        BrokenTree{"LowerApplicationFolder", "Tessaro/Common/Theme.cpp",
                   "#include \"Tessaro/Common/Theme.h\"\n#include \"Tessaro/Shell/Window.h\"\n",
                   "Tessaro/Common/Theme.cpp:2: #include \"Tessaro/Shell/Window.h\": Tessaro/Common includes "
                   "Tessaro/Shell, which the layer table lists after it in layer 7 (application)"},
        BrokenTree{"ApplicationFolderWithoutRow", "Tessaro/Gadgets/Gadget.cpp",
                   "#include \"Tessaro/Common/Theme.h\"\n",
                   "Tessaro/Gadgets/Gadget.cpp:1: #include \"Tessaro/Common/Theme.h\": folder Tessaro/Gadgets is "
                   "not in the layer table; add it to a row"},
        BrokenTree{"WidgetInAController", "Tessaro/Session/Tasks.cpp",
                   "#include \"Tessaro/Session/Tasks.h\"\n#include <QtWidgets/QWidget>\n",
                   "Tessaro/Session/Tasks.cpp:2: #include <QtWidgets/QWidget>: a controller includes a header of "
                   "Qt's interface modules; they belong to the views"},
        BrokenTree{"GuiInAControllersHeader", "Tessaro/Session/Tasks.h",
                   "#pragma once\n#include <QtGui/QColor>\n",
                   "Tessaro/Session/Tasks.h:2: #include <QtGui/QColor>: a controller includes a header of Qt's "
                   "interface modules; they belong to the views"},
        BrokenTree{"UnknownApplicationFolder", "Tessaro/Shell/Menu.cpp", "#include \"Tessaro/Views/Menu.h\"\n",
                   "Tessaro/Shell/Menu.cpp:1: #include \"Tessaro/Views/Menu.h\": includes "
                   "\"Tessaro/Views/Menu.h\", which is no folder of the layer table"}),
    [](const testing::TestParamInfo<BrokenTree>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessaro::test
