#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

const fs::path kCheckout = TESSARO_SOURCE_ROOT;

std::string documentText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
}

// "README.md" and every Markdown file below "docs/", relative to `root`.
std::vector<fs::path> linkDocuments(const fs::path& root) {
    std::vector<fs::path> found{"README.md"};
    if (fs::is_directory(root / "docs")) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "docs")) {
            if (entry.is_regular_file() && entry.path().extension() == ".md") {
                found.push_back(entry.path().lexically_relative(root));
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A link target the checkout itself must hold: not an address with a scheme ("https:", "mailto:") and not
// a place within the same page ("#layout").
bool isLocalTarget(const std::string& target) {
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    return !target.empty() && target.front() != '#' && !std::regex_search(target, scheme);
}

// "%20" and its kin as the characters they stand for.
std::string percentDecoded(const std::string& target) {
    std::string out;
    for (std::size_t index = 0; index < target.size(); ++index) {
        if (target[index] == '%' && index + 2 < target.size() &&
            std::isxdigit(static_cast<unsigned char>(target[index + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(target[index + 2])) != 0) {
            out += static_cast<char>(std::stoi(target.substr(index + 1, 2), nullptr, 16));
            index += 2;
        } else {
            out += target[index];
        }
    }
    return out;
}

// Every local link and picture target of the documents that names no file or folder of `root`, as
// "<document>:<line>: <target>". Inline links and pictures, reference definitions and HTML "src"/"href"
// attributes count; code (fenced blocks, lines indented as code, `spans`) does not. A target is read
// relative to its document, one beginning with "/" relative to `root`, and must not lead out of `root`.
std::vector<std::string> brokenLinks(const fs::path& root, std::size_t& checked) {
    static const std::regex inlineLink(R"re(\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\))re");
    static const std::regex reference(R"re(^\s{0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?)re");
    static const std::regex attribute(R"re((?:src|href)\s*=\s*"([^"]+)")re");
    static const std::regex codeSpan("`[^`]*`");
    const fs::path base = fs::weakly_canonical(root);
    std::vector<std::string> broken;
    for (const fs::path& document : linkDocuments(root)) {
        std::istringstream lines(documentText(root / document));
        std::string line;
        int number = 0;
        bool fenced = false;
        while (std::getline(lines, line)) {
            ++number;
            if (line.starts_with("```") || line.starts_with("~~~")) {
                fenced = !fenced;
                continue;
            }
            if (fenced || line.starts_with("    ") || line.starts_with("\t")) {
                continue;
            }
            const std::string prose = std::regex_replace(line, codeSpan, "");
            std::vector<std::string> targets;
            for (const std::regex* pattern : {&inlineLink, &reference, &attribute}) {
                for (auto match = std::sregex_iterator(prose.begin(), prose.end(), *pattern);
                     match != std::sregex_iterator(); ++match) {
                    targets.push_back((*match)[1].str());
                }
            }
            for (const std::string& target : targets) {
                if (!isLocalTarget(target)) {
                    continue;
                }
                ++checked;
                const std::string path = percentDecoded(target.substr(0, target.find_first_of("#?")));
                const fs::path resolved = fs::weakly_canonical(
                    path.starts_with("/") ? base / path.substr(1) : base / document.parent_path() / path);
                const fs::path inside = resolved.lexically_relative(base);
                if (inside.empty() || *inside.begin() == ".." || !fs::exists(resolved)) {
                    broken.push_back(fmt::format("{}:{}: {}", document.generic_string(), number, target));
                }
            }
        }
    }
    return broken;
}

TEST(DocumentLinks, EveryLinkAndPictureOfTheReadmeAndTheGuideNamesAFileOfTheCheckout) {
    std::size_t checked = 0;
    const std::vector<std::string> broken = brokenLinks(kCheckout, checked);
    EXPECT_TRUE(broken.empty()) << "Links and pictures that name no file of the checkout:\n"
                                << fmt::format("{}", fmt::join(broken, "\n"));
    EXPECT_GT(checked, 0u) << "no local link found: the scan itself is broken";
}

// A small checkout with every kind of link, good and broken: exactly the broken ones are named, each with
// its document and line.
TEST(DocumentLinks, NamesEachBrokenTargetWithItsDocumentAndLine) {
    const test::TemporaryDirectory root;
    fs::create_directories(root.path() / "docs/guide/images");
    std::ofstream(root.path() / "docs/guide/images/window.png") << "png";
    std::ofstream(root.path() / "docs/guide/images/my window.png") << "png";
    std::ofstream(root.path() / "docs/development.md") << "# Developing\n";
    std::ofstream(root.path() / "README.md") << R"md(# Tool
![The window](docs/guide/images/window.png) and [the guide](docs/guide/page.md#first-steps).
[Developing](docs/development.md), [the web](https://example.org/x.md), [above](#tool), [mail](mailto:a@b.c).
`[not a link](nowhere.md)` in code stays code.

    [indented code](nowhere.md)

```
[fenced code](nowhere.md)
```
[layout]: docs/development.md#the-codes-layout
[gone]: docs/gone.md
)md";
    std::ofstream(root.path() / "docs/guide/page.md") << R"md(# Page
![Old](../../docs/old-window.png)
<img src="images/window.png" alt="the window"> [back](../../README.md) [outside](../../../elsewhere.md)
[spaced](images/my%20window.png) [misspelt](images/their%20window.png)
)md";
    std::size_t checked = 0;
    EXPECT_THAT(brokenLinks(root.path(), checked),
                testing::ElementsAre("README.md:12: docs/gone.md",
                                     "docs/guide/page.md:2: ../../docs/old-window.png",
                                     "docs/guide/page.md:3: ../../../elsewhere.md",
                                     "docs/guide/page.md:4: images/their%20window.png"));
}

// Every picture in docs/ is one that scripts/screenshots.sh makes, so that none shows an older window.
TEST(DocumentLinks, EveryPictureInTheDocsIsOneTheScreenshotScriptMakes) {
    const std::string script = documentText(kCheckout / "scripts/screenshots.sh");
    std::set<std::string> made;
    static const std::regex listed(R"re("([A-Za-z0-9-]+\.png) )re");
    for (auto match = std::sregex_iterator(script.begin(), script.end(), listed);
         match != std::sregex_iterator(); ++match) {
        made.insert((*match)[1].str());
    }
    ASSERT_FALSE(made.empty()) << "no picture found in the script's list";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kCheckout / "docs")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".png" && extension != ".jpg" && extension != ".svg" && extension != ".gif") {
            continue;
        }
        const fs::path relative = entry.path().lexically_relative(kCheckout);
        EXPECT_EQ(relative.parent_path(), fs::path("docs/guide/images")) << relative;
        EXPECT_TRUE(made.contains(entry.path().filename().string()))
            << relative << " is not made by scripts/screenshots.sh";
    }
}

} // namespace
} // namespace tessaro
