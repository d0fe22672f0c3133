#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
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

// ---- English throughout ----------------------------------------------------------------------------------

// German names of keys, which an English page writes as the keyboard does ("Ctrl", "Shift", "Delete" …).
constexpr std::string_view kGermanKeyNames[] = {"Strg", "Umschalt", "Entf",     "Rücktaste", "Einfg",
                                                "Pos1", "Ende",     "Bild auf", "Bild ab"};
constexpr std::string_view kGermanLetters[] = {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"};
// Quotes and bold type: how a page shows a text of the window.
constexpr std::pair<std::string_view, std::string_view> kQuotingMarks[] = {
    {"\"", "\""}, {"“", "”"}, {"**", "**"}};

// The window's German texts whose English differs, from the English catalog of the checkout at `root`.
std::map<std::string, std::string> englishCatalog(const fs::path& root) {
    const nlohmann::json catalog =
        nlohmann::json::parse(documentText(root / "TessaroCore/Resources/Localizations/en.json"));
    std::map<std::string, std::string> differing;
    for (const auto& [german, english] : catalog.items()) {
        if (english.is_string() && english.get<std::string>() != german) {
            differing.emplace(german, english.get<std::string>());
        }
    }
    return differing;
}

// Blanks `length` bytes of `text` from `offset`, keeping line breaks, so that offsets still give lines.
void blank(std::string& text, std::size_t offset, std::size_t length) {
    for (std::size_t index = offset; index < offset + length && index < text.size(); ++index) {
        if (text[index] != '\n') {
            text[index] = ' ';
        }
    }
}

// The document's paragraphs (blocks between blank lines), each with its first line's number; code (fenced
// blocks, lines indented as code, `spans`) blanked out.
std::vector<std::pair<int, std::string>> proseParagraphs(const std::string& document) {
    static const std::regex codeSpan("`[^`]*`");
    std::vector<std::pair<int, std::string>> paragraphs;
    std::istringstream lines(document);
    std::string line;
    int number = 0;
    bool fenced = false;
    std::pair<int, std::string> current{0, ""};
    const auto close = [&paragraphs, &current] {
        if (!current.second.empty()) {
            paragraphs.push_back(current);
        }
        current = {0, ""};
    };
    while (std::getline(lines, line)) {
        ++number;
        const bool fence = line.starts_with("```") || line.starts_with("~~~");
        if (fence) {
            fenced = !fenced;
        }
        if (fence || fenced || line.starts_with("    ") || line.starts_with("\t") ||
            line.find_first_not_of(" ") == std::string::npos) {
            close();
            continue;
        }
        if (current.second.empty()) {
            current.first = number;
        } else {
            current.second += '\n';
        }
        current.second += std::regex_replace(line, codeSpan, "");
    }
    close();
    return paragraphs;
}

// Blanks every text in round brackets, nested ones included: that is where a page names the German label of
// the window on purpose.
void blankBracketed(std::string& text) {
    int depth = 0;
    for (char& character : text) {
        if (character == '(') {
            ++depth;
        } else if (character == ')' && depth > 0) {
            --depth;
            character = ' ';
            continue;
        }
        if (depth > 0 && character != '\n') {
            character = ' ';
        }
    }
}

// Each text between `open` and the next `close`: its offset (at `open`) and length, and the text inside.
struct Enclosed {
    std::size_t offset;
    std::size_t length;
    std::string inner;
};

std::vector<Enclosed> enclosedTexts(const std::string& text, std::string_view open, std::string_view close) {
    std::vector<Enclosed> found;
    std::size_t start = text.find(open);
    while (start != std::string::npos) {
        const std::size_t end = text.find(close, start + open.size());
        if (end == std::string::npos) {
            break;
        }
        std::string inner = text.substr(start + open.size(), end - start - open.size());
        std::replace(inner.begin(), inner.end(), '\n', ' ');
        found.push_back({start, end + close.size() - start, inner});
        start = text.find(open, end + close.size());
    }
    return found;
}

// Whether the quoted or bold `text` is a German text of the window, or holds one of its German words.
bool isGermanLabel(const std::string& text, const std::map<std::string, std::string>& english) {
    if (english.contains(text)) {
        return true;
    }
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const std::size_t first = word.find_first_not_of("\"'.,;:!?");
        const std::size_t last = word.find_last_not_of("\"'.,;:!?");
        if (first != std::string::npos && english.contains(word.substr(first, last - first + 1))) {
            return true;
        }
    }
    return false;
}

// The German an English page shows outside round brackets, as "<document>:<line>: <text>": a quoted or bold
// text of the window in German (by `english`, the catalog's German texts that English gives otherwise), a
// German name of a key, or any other word with a German letter. Code does not count.
std::vector<std::string> germanOutsideBrackets(const fs::path& root,
                                               const std::map<std::string, std::string>& english) {
    static const std::regex keyName([] {
        std::string names;
        for (const std::string_view name : kGermanKeyNames) {
            names += (names.empty() ? "" : "|") + std::string(name);
        }
        return "(^|[^A-Za-z0-9])(" + names + ")(?![A-Za-z0-9])";
    }());
    std::vector<std::string> found;
    for (const fs::path& document : linkDocuments(root)) {
        for (auto [firstLine, text] : proseParagraphs(documentText(root / document))) {
            blankBracketed(text);
            std::vector<std::pair<std::size_t, std::string>> german;
            for (const auto& marks : kQuotingMarks) {
                for (const Enclosed& enclosed : enclosedTexts(text, marks.first, marks.second)) {
                    if (isGermanLabel(enclosed.inner, english)) {
                        german.emplace_back(enclosed.offset, enclosed.inner);
                        blank(text, enclosed.offset, enclosed.length);
                    }
                }
            }
            for (auto match = std::sregex_iterator(text.begin(), text.end(), keyName);
                 match != std::sregex_iterator(); ++match) {
                german.emplace_back(match->position(2), match->str(2));
            }
            for (const std::string_view letter : kGermanLetters) {
                for (std::size_t at = text.find(letter); at != std::string::npos;
                     at = text.find(letter, at + letter.size())) {
                    const std::size_t space = text.find_last_of(" \n", at);
                    const std::size_t start = space == std::string::npos ? 0 : space + 1;
                    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
                    german.emplace_back(start, text.substr(start, end - start));
                }
            }
            std::sort(german.begin(), german.end());
            german.erase(std::unique(german.begin(), german.end()), german.end());
            for (const auto& [offset, shown] : german) {
                const auto line = firstLine + std::count(text.begin(), text.begin() + offset, '\n');
                found.push_back(fmt::format("{}:{}: {}", document.generic_string(), line, shown));
            }
        }
    }
    return found;
}

TEST(EnglishDocuments, TheReadmeAndTheGuideShowGermanOnlyInBrackets) {
    const std::vector<std::string> german = germanOutsideBrackets(kCheckout, englishCatalog(kCheckout));
    EXPECT_TRUE(german.empty())
        << "German outside round brackets (write the English window's text and key names; a German label "
           "the page names on purpose goes in brackets after the English one):\n"
        << fmt::format("{}", fmt::join(german, "\n"));
}

// A small checkout with German in each form, on purpose in brackets and in code: exactly the German outside
// brackets and code is named, each with its document and line.
TEST(EnglishDocuments, NamesEachGermanTextOutsideBracketsWithItsDocumentAndLine) {
    const test::TemporaryDirectory root;
    fs::create_directories(root.path() / "docs/guide");
    std::ofstream(root.path() / "README.md") << R"md(# Tool
**Open Source…** (Quelle öffnen …; Ctrl+O) opens a file; **Source** (Quelle) is the panel
(German labels in brackets may span
lines: **Übernehmen**, Strg+O).
`Strg+O` and `"Übernehmen"` in code stay code.

    Umschalt+Tab in indented code

```
"Ziel" in fenced code
```
)md";
    std::ofstream(root.path() / "docs/guide/page.md") << R"md(# Page
| key | what it does |
|---|---|
| Strg+O | "Quelle öffnen …" |
| Shift+Tab, Umschalt+Tab | the previous control |
| Return | "Apply" in the **Ziel** menu |

A set named "Live - Bearbeitet", and "Programm ändern …" spread over
two lines as "Full check
finished: 2 drafts".
)md";
    const std::map<std::string, std::string> english = {{"Quelle öffnen …", "Open Source…"},
                                                        {"Quelle", "Source"},
                                                        {"Ziel", "Target"},
                                                        {"Bearbeitet", "Edited"},
                                                        {"Übernehmen", "Apply"}};
    EXPECT_THAT(germanOutsideBrackets(root.path(), english),
                testing::ElementsAre("docs/guide/page.md:4: Strg", "docs/guide/page.md:4: Quelle öffnen …",
                                     "docs/guide/page.md:5: Umschalt", "docs/guide/page.md:6: Ziel",
                                     "docs/guide/page.md:8: Live - Bearbeitet",
                                     "docs/guide/page.md:8: ändern"));
}

} // namespace
} // namespace tessaro
