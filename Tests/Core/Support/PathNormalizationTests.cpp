/*
 * Checks that paths are tidied by their text alone, with relative ones made absolute and symbolic
 * links left unresolved.
 */
#include "Support/PathNormalization.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

TEST(PathNormalization, RemovesDotsAndTrailingSeparatorsLexically) {
    // The relative case is completed with the current directory before its dots are removed.
    const std::vector<std::pair<fs::path, fs::path>> cases{
        {"/p/./a/../w", "/p/w"}, {"/p/w/", "/p/w"}, {"/p//w", "/p/w"},
        {"/../p", "/p"},         {"/", "/"},        {"a/./b/..", fs::current_path() / "a"},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(lexicallyStandardized(given), expected) << given;
    }
}

TEST(PathNormalization, KeepsSymbolicLinks) {
    const test::TemporaryDirectory folder;
    fs::create_directory(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "link");
    // ".." after a link climbs lexically, not from where the link leads.
    fs::create_directory(folder / "real" / "inner");
    fs::create_directory_symlink(folder / "real" / "inner", folder / "deep");
    EXPECT_NE(lexicallyStandardized(folder / "link"), lexicallyStandardized(folder / "real"));
    // The link deep leads to real/inner, so following it before climbing would end in real;
    // dropping the name deep ends in folder.
    EXPECT_EQ(lexicallyStandardized(folder / "deep" / ".."), lexicallyStandardized(folder.path()));
}

} // namespace
} // namespace tessaro
