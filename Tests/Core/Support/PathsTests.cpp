/*
 * Tests the path helpers on real folders and links inside temporary directories: resolving,
 * containment, extensions, existence, link-free reachability and ordered walking. The second half
 * turns to SafePath::Resolver, which answers many relative paths below one root and remembers
 * folders between calls. Its answers are compared with those of the single-path function, and
 * links are created between calls to show that remembered folders do not let them through.
 */
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/SourceArchiveError.h"
#include "Support/Text.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

TEST(Paths, ResolvesLinksAndDotsAndKeepsPartsThatDoNotExistYet) {
    test::TemporaryDirectory folder;
    // The temporary directory may itself lie below a link, so the expected paths are built from
    // its resolved form.
    const fs::path real = Paths::resolved(folder.path());
    fs::create_directories(real / "Real" / "Inner");
    fs::create_directory_symlink(real / "Real", real / "Link");

    // Link becomes Real, the dots undo Inner, and x is kept although nothing stands there.
    EXPECT_EQ(Paths::resolved(real / "Link" / "Inner" / ".." / "x" / "."), real / "Real" / "x");
    EXPECT_EQ(Paths::resolved(real / "Link" / "Missing" / "New.KSC"), real / "Real" / "Missing" / "New.KSC");
    EXPECT_EQ(Paths::resolved(real / "Real" / "Inner" / ""), real / "Real" / "Inner");
}

TEST(Paths, ContainmentComparesWholeComponents) {
    struct Row {
        fs::path inner;
        fs::path folder;
        bool strictly;
        bool sameOrInside;
        std::optional<std::string> relative;
    };
    // The path /a/bc starts with the text /a/b but differs in its second component, so it is not
    // inside. Equal paths count as the same folder, yet have no relative path.
    const std::vector<Row> rows = {
        {"/a/b/c.KSF", "/a/b", true, true, "c.KSF"}, {"/a/b/c/d", "/a", true, true, "b/c/d"},
        {"/a/b", "/a/b", false, true, std::nullopt}, {"/a/bc", "/a/b", false, false, std::nullopt},
        {"/a", "/a/b", false, false, std::nullopt},  {"/x", "/", true, true, "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.inner.string() + " in " + row.folder.string());
        EXPECT_EQ(Paths::isStrictlyInside(row.inner, row.folder), row.strictly);
        EXPECT_EQ(Paths::isSameOrInside(row.inner, row.folder), row.sameOrInside);
        EXPECT_EQ(Paths::relativePath(row.inner, row.folder), row.relative);
    }
}

TEST(Paths, ExtensionsAndExistenceWithoutFollowingLinks) {
    EXPECT_EQ(Paths::upperExtension("Bank/ms000.kmp"), "KMP");
    EXPECT_EQ(Paths::upperExtension("Bank/.hidden"), "");
    EXPECT_EQ(Paths::upperExtension("Bank/README"), "");
    // The same extension as path::extension() finds, for every shape of last component.
    for (const fs::path path :
         {"Bank/a.b.ksf", "Bank/.a.ksf", "Bank/a.", "Bank.kmp/", "Bank/..", "Bank/.", "..", ".", "a.ksf",
          "/a.ksf", "/", "", "Bank.kmp//s.ksf", "Bank/...", "Bank/..ksf"}) {
        SCOPED_TRACE(path.string());
        const std::string extension = path.extension().string();
        // The empty case is asked first because substr(1) on an empty string throws. For "Bank/a."
        // the extension is a lone dot, which leaves an empty text.
        EXPECT_EQ(Paths::upperExtension(path), extension.empty() ? "" : uppercased(extension.substr(1)));
    }

    test::TemporaryDirectory folder;
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_TRUE(Paths::existsWithoutFollowing(folder / "dangling"));
    EXPECT_FALSE(Paths::existsWithoutFollowing(folder / "missing"));
    test::writeFixtureFile(folder / "file", "x");
    // A name below a file is an error here, whereas somethingExists answers false for it.
    EXPECT_EQ(test::caughtFileErrorNumber(
                  [&] { return Paths::existsWithoutFollowing(folder / "file" / "inside"); }),
              ENOTDIR);
}

TEST(Paths, ReachableWithoutLinksOnlyWhenEveryPartBelowTheFolderIsReal) {
    test::TemporaryDirectory folder;
    const fs::path real = Paths::resolved(folder.path());
    fs::create_directories(real / "Set" / "Bank" / "MS");
    test::writeFixtureFile(real / "Set" / "Bank" / "MS" / "A.KSF", "a");
    fs::create_directory_symlink(real / "Set" / "Bank", real / "Set" / "Linked");
    fs::create_directory_symlink(real / "Set", real / "SetLink");
    const fs::path set = real / "Set";

    EXPECT_TRUE(Paths::isReachableWithoutLinks(set / "Bank" / "MS" / "A.KSF", set));
    EXPECT_TRUE(Paths::isReachableWithoutLinks(set, set));
    // The folder itself may be reached through a link.
    EXPECT_TRUE(Paths::isReachableWithoutLinks(real / "SetLink" / "Bank" / "MS" / "A.KSF", set));
    // Linked leads to the same file as Bank does, but the path passes through a link below the
    // folder and is therefore refused.
    EXPECT_FALSE(Paths::isReachableWithoutLinks(set / "Linked" / "MS" / "A.KSF", set));
    // A path outside the folder gives false, whereas a missing file inside it throws ENOENT below.
    EXPECT_FALSE(Paths::isReachableWithoutLinks(real, set));
    EXPECT_EQ(test::caughtFileErrorNumber(
                  [&] { return Paths::isReachableWithoutLinks(set / "Bank" / "Missing.KSF", set); }),
              ENOENT);
}

TEST(Paths, WalksInNameOrderWithoutEnteringLinkedFolders) {
    test::TemporaryDirectory folder;
    const fs::path root = folder / "Root";
    fs::create_directories(root / "b" / "deep");
    fs::create_directories(folder / "Elsewhere");
    test::writeFixtureFile(folder / "Elsewhere" / "outside.KSF", "x");
    test::writeFixtureFile(root / "b" / "deep" / "z.KSF", "z");
    test::writeFixtureFile(root / ".hidden", "h");
    test::writeFixtureFile(root / "a.KSC", "a");
    // If the walk entered this link, outside.KSF would turn up as an entry below c-link.
    fs::create_directory_symlink(folder / "Elsewhere", root / "c-link");

    std::vector<std::string> visited;
    Paths::walk(root, [&](const fs::directory_entry& entry) {
        // The dereference holds because the walk does not report root itself, for which
        // relativePath gives nullopt.
        visited.push_back(*Paths::relativePath(entry.path(), root));
    });
    // Each folder comes directly before its contents, and the link is listed as an entry of its
    // own.
    EXPECT_EQ(visited,
              (std::vector<std::string>{".hidden", "a.KSC", "b", "b/deep", "b/deep/z.KSF", "c-link"}));

    visited.clear();
    // A root that does not exist is walked as an empty one, without an exception.
    Paths::walk(folder / "Missing",
                [&](const fs::directory_entry& entry) { visited.push_back(entry.path()); });
    EXPECT_TRUE(visited.empty());
}

void writeResolverFixtureFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test looks at it.
    std::ofstream(file) << "x";
}

void expectResolverRefuses(SafePath::Resolver& resolver, const std::string& path) {
    SCOPED_TRACE(path);
    test::expectErrorCase<SourceArchiveError>([&] { resolver.relativeURL(path); },
                                              SourceArchiveError::Case::unsafePath);
}

// The resolver answers as the single-path resolver does, through a root reached by a link too.
TEST(SafePathResolver, GivesTheLocationsOfTheSinglePathResolver) {
    test::TemporaryDirectory folder;
    writeResolverFixtureFile(folder / "root/Bank/M0/S0.KSF");
    fs::create_directory_symlink(folder / "root", folder / "alias");
    SafePath::Resolver resolver(folder / "alias");
    // S0.KSF is asked for twice, so that the second answer can come from what the resolver
    // remembers. The names new.KSF and New/x do not exist and must still get a location.
    for (const std::string path : {"Bank/M0/S0.KSF", "Bank/M0/new.KSF", "Bank/M0/S0.KSF", "New/x"}) {
        EXPECT_EQ(resolver.relativeURL(path), SafePath::relativeURL(path, folder / "alias")) << path;
    }
    EXPECT_EQ(resolver.relativeURL("Bank/M0/S0.KSF"), fs::canonical(folder / "root/Bank/M0/S0.KSF"));
    // Spelling alone decides: "Bank/./M0/S0.KSF" would lead to an existing file and is refused all
    // the same. The last text needs its length of 14, since without it the string would end at the
    // zero byte as "Bank/M".
    for (const std::string path : {std::string(), std::string("/Bank"), std::string("Bank\\M0"),
                                   std::string("Bank//M0"), std::string("./Bank"), std::string("Bank/.."),
                                   std::string("Bank/"), std::string("Bank/./M0/S0.KSF"),
                                   std::string("Bank/../Bank/M0/S0.KSF"), std::string("Bank/M\0/S0.KSF", 14)}) {
        expectResolverRefuses(resolver, path);
    }
}

// A folder remembered as real still has every link made in it refused: the file itself, a folder below it,
// and a missing folder that became a link after it was first asked for.
TEST(SafePathResolver, RefusesLinksInsideRememberedFolders) {
    test::TemporaryDirectory folder;
    const fs::path root = folder / "root";
    writeResolverFixtureFile(root / "Bank/M0/S0.KSF");
    writeResolverFixtureFile(folder / "outside/S9.KSF");
    SafePath::Resolver resolver(root);
    // These calls must come before the links are made: the first lets the resolver get to know
    // Bank/M0, the second asks for Bank/Later while it is still missing.
    resolver.relativeURL("Bank/M0/S0.KSF");
    resolver.relativeURL("Bank/Later/S1.KSF");

    // This link stays inside the root and leads to an accepted file, but being a link is enough
    // for a refusal.
    fs::create_symlink(root / "Bank/M0/S0.KSF", root / "Bank/M0/S1.KSF");
    fs::create_directory_symlink(folder / "outside", root / "Bank/M0/Out");
    fs::create_directory_symlink(folder / "outside", root / "Bank/Later");
    for (const std::string path : {"Bank/M0/S1.KSF", "Bank/M0/Out/S9.KSF", "Bank/Later/S9.KSF"}) {
        expectResolverRefuses(resolver, path);
    }
    // The refusals leave the resolver usable, and the real file next to the links is still found.
    EXPECT_EQ(resolver.relativeURL("Bank/M0/S0.KSF"), fs::canonical(root / "Bank/M0/S0.KSF"));
}

} // namespace
} // namespace tessaro
