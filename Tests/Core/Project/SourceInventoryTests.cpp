/*
 * Builds small source folders on disk and checks which files ProjectSourceArchive::inventory()
 * lists for a PCG, or with which error it refuses. inventoryOf() derives the folder arguments from
 * the PCG path, so a test plants files, asks for the list and compares it with canonical paths.
 * Folders left by an earlier export also need an ExportFolderKinds table, whose callback names the
 * files to add.
 */
#include "Project/SourceInventory.h"
#include "Support/Files.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceFolderFixture::writeText;

// The stem folder is the PCG path without its extension: /x/Live.PCG looks into /x/Live.
// canonical() throws for a missing file and resolves links in the path, so expected paths must
// start from the canonical folder as well.
std::vector<fs::path> inventoryOf(const fs::path& pcg, const ExportFolderKinds& exportFolders = {}) {
    const fs::path resolved = fs::canonical(pcg);
    return ProjectSourceArchive::inventory(resolved, fs::path(resolved).replace_extension(),
                                           resolved.parent_path(), exportFolders);
}

TEST(SourceInventory, APCGAloneIsItsOnlyFile) {
    test::TemporaryDirectory folder;
    const fs::path pcg = test::PCGFixture::minimal().write(folder.path(), "Live.PCG");
    EXPECT_EQ(inventoryOf(pcg), std::vector<fs::path>{fs::canonical(pcg)});
}

TEST(SourceInventory, ListsSideFilesAndSamplesSortedWithoutHiddenEntries) {
    test::TemporaryDirectory folder;
    const fs::path pcg = test::SourceFolderFixture::write(folder.path(), "Live");
    writeText(folder / "Live_UserBank.KSC", "user bank");
    writeText(folder / "Live" / ".cache" / "c.KSF", "inside a hidden folder");
    writeText(folder / "Notes.txt", "beside the PCG but not its file");
    fs::create_directories(folder / "Live" / "empty");

    const fs::path root = fs::canonical(folder.path());
    // The order is that of the whole path as text: '.' sorts before '/', and '/' before '_'.
    // Comparing fs::path values part by part would put Live/B0000001 ahead of Live.KSC instead.
    const std::vector<fs::path> expected = {root / "Live.KSC", root / "Live.PCG",
                                            root / "Live/B0000001/a.KSF", root / "Live/B0000001/b.KSF",
                                            root / "Live_UserBank.KSC"};
    EXPECT_EQ(inventoryOf(pcg), expected);
    EXPECT_EQ(inventoryOf(pcg), expected) << "an unchanged folder gives the same list again";
}

TEST(SourceInventory, AnEarlierExportsFolderAddsWhatItsKindNamesAndIsRefusedWithoutOne) {
    test::TemporaryDirectory folder;
    const fs::path pcg = test::SourceFolderFixture::write(folder.path(), "Live");
    writeText(folder / "CompactMappings.json", "{}");
    writeText(folder / "Set.KSC", "written by the export");
    // The marker file CompactMappings.json is refused when no kind is registered for it.
    test::expectErrorCase<SourceArchiveError>([&] { inventoryOf(pcg); },
                                              SourceArchiveError::Case::invalidManifest);

    std::vector<std::string> named{"Set.KSC", "CompactMappings.json"};
    std::string askedFor;
    // The callback holds `named` and `askedFor` by reference, so the assignments to `named`
    // further down change what this same table answers.
    const ExportFolderKinds kinds{{"CompactMappings.json", [&](const fs::path&, const std::string& pcgName) {
                                       askedFor = pcgName;
                                       return named;
                                   }}};
    const fs::path root = fs::canonical(folder.path());
    const std::vector<fs::path> expected = {
        root / "CompactMappings.json", root / "Live.KSC", root / "Live.PCG", root / "Live/B0000001/a.KSF",
        root / "Live/B0000001/b.KSF",  root / "Set.KSC"};
    EXPECT_EQ(inventoryOf(pcg, kinds), expected);
    EXPECT_EQ(askedFor, "Live.PCG");

    // A name that climbs out of the folder is refused as a path, before it matters whether such a
    // file exists; a plain name without a file gives a FileError instead.
    named = {"../Elsewhere.KSC"};
    test::expectErrorCase<SourceArchiveError>([&] { inventoryOf(pcg, kinds); },
                                              SourceArchiveError::Case::unsafePath);
    named = {"Missing.KSC"};
    EXPECT_THROW(inventoryOf(pcg, kinds), FileError);
}

TEST(SourceInventory, RefusesEverySymbolicLink) {
    using Plant = std::function<void(const fs::path& folder)>;
    // create_symlink() takes the target first and the link second. The first row's target is an
    // ordinary sample of the same folder, so being a link is reason enough for refusal.
    const std::vector<std::pair<std::string, Plant>> rows = {
        {"link to a sample inside the folder",
         [](const fs::path& f) { fs::create_symlink(f / "Live/B0000001/a.KSF", f / "Live/B0000001/c.KSF"); }},
        {"linked sub-folder",
         [](const fs::path& f) { fs::create_directory_symlink(f / "Live/B0000001", f / "Live/B0000002"); }},
        {"dangling link", [](const fs::path& f) { fs::create_symlink(f / "nowhere", f / "Live/x.KSF"); }},
        {"stem folder is a link",
         [](const fs::path& f) {
             // The real folder has to move away first, since a link cannot be created under a name
             // already taken.
             fs::rename(f / "Live", f / "Elsewhere");
             fs::create_directory_symlink(f / "Elsewhere", f / "Live");
         }},
        {"side file is a link",
         [](const fs::path& f) {
             fs::rename(f / "Live.KSC", f / "Other.KSC");
             fs::create_symlink(f / "Other.KSC", f / "Live.KSC");
         }},
    };
    for (const auto& [name, plant] : rows) {
        SCOPED_TRACE(name);
        // A plant alters the folder for good, so every row starts with a new one.
        test::TemporaryDirectory folder;
        const fs::path pcg = test::SourceFolderFixture::write(folder.path(), "Live");
        plant(folder.path());
        test::expectErrorCase<SourceArchiveError>([&] { inventoryOf(pcg); },
                                                  SourceArchiveError::Case::unsafePath);
    }
}

} // namespace
} // namespace tessaro
