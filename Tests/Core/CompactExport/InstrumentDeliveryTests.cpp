/*
 * Runs `InstrumentDelivery` against real folders in a temporary directory. `write` hands an
 * assembly folder to a producer callback, then splits what the callback wrote: instrument files go
 * to the destination, everything else to a report folder inside the project. `DeliveryFolders`
 * gives each scenario its own project and output folder, and `exportNamed` supplies a callback
 * that plays the export. The remaining cases cover the name and extension rules, deliveries that
 * must fail without leaving traces, and the clearing of a folder left by an interrupted delivery.
 */
#include "CompactExport/InstrumentDelivery.h"
#include "Document/PCGProjectWriteError.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Samples/CompactExportError.h"
#include "Support/AtomicFile.h"
#include "Support/UUID.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceFolderFixture::writeText;

// A working project "Project/project.json" and a folder "Out" to deliver into.
struct DeliveryFolders {
    // Must stay the first member: the initialisers of `projectURL` and `destination` read it, and
    // members are initialised in declaration order.
    test::TemporaryDirectory folder;
    fs::path projectURL = ProjectWorkspaceEditor::create(folder / "Project", "Live");
    fs::path destination = folder / "Out" / "Live Set_1";

    // Creates the parent of the destination but not the destination itself, because `write`
    // refuses one that already exists.
    DeliveryFolders() { fs::create_directories(folder / "Out"); }

    fs::path reportsRoot() const { return projectURL.parent_path() / "ExportHistory" / "Reports"; }

    // Gives an empty list while no report was ever written. The `exists` check is needed because
    // `directory_iterator` throws on a missing folder. The order of the entries is unspecified, so
    // tests index the result after checking that it has one element.
    std::vector<fs::path> reportFolders() const {
        std::vector<fs::path> found;
        if (fs::exists(reportsRoot())) {
            for (const fs::directory_entry& entry : fs::directory_iterator(reportsRoot())) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // `is_empty` also counts hidden entries, so a leftover temporary folder in `Out` fails this as
    // surely as a half-written destination would.
    bool nothingLeftInOut() const {
        return !fs::exists(destination) && fs::is_empty(folder / "Out") && reportFolders().empty();
    }
};

// An export of set `stem`: its PCG, a multisample with a lower-case extension, verification material
// and a read-me.
std::function<void(const fs::path&)> exportNamed(const std::string& stem) {
    // `stem` is captured by value since the returned function outlives the argument. It has to
    // equal the name of the destination folder, otherwise `write` rejects the result with
    // `invalidOutput`.
    return [stem](const fs::path& folder) {
        writeText(folder / (stem + ".PCG"), "pcg");
        writeText(folder / "Samples" / "B0000001" / "M0000001.kmp", "kmp");
        writeText(folder / "Verification" / "BasePCG.bin", "base");
        writeText(folder / "Verification" / "Before.PCG", "before");
        writeText(folder / "README.txt", "read me");
    };
}

TEST(InstrumentDelivery, SetNamesAreLettersDigitsBlanksHyphensAndUnderscores) {
    // 120 characters is the longest accepted name; the list below holds the first refused length,
    // 121.
    for (const std::string& name : std::vector<std::string>{"Live Set_1", "A-Z", std::string(120, 'x')}) {
        EXPECT_NO_THROW(InstrumentDelivery::validateName(name)) << name;
    }
    // A blank is accepted inside a name but not at either end. The accented letter is refused as
    // well: its two UTF-8 bytes are not among the permitted characters.
    for (const std::string& name :
         std::vector<std::string>{"", " Live", "Live ", "Live.Set", "Caf\xC3\xA9", std::string(121, 'x')}) {
        test::expectErrorCase<InstrumentDelivery::NameError>([&] { InstrumentDelivery::validateName(name); },
                                                             InstrumentDelivery::NameError::Case::invalid);
    }
    EXPECT_EQ(InstrumentDelivery::NameError::invalid().description(),
              "Für den Setnamen sind nur A–Z, a–z, 0–9, Leerzeichen, Bindestrich und Unterstrich erlaubt "
              "(maximal 120 Zeichen).");
}

TEST(InstrumentDelivery, InstrumentFilesAreKnownByExtensionOutsideVerification) {
    // The extension decides in any letter case, and a bare `PCG` without a dot has none.
    // `Verification` excludes a file when it is the first folder of the path, with or without a
    // leading slash; deeper down, as in `Samples/Verification/x.KSC`, it has no effect.
    const std::vector<std::pair<std::string, bool>> cases{
        {"Live.PCG", true},
        {"Samples/B0000001/M0000001.kmp", true},
        {"a/b.Ksf", true},
        {"Song.SNG", true},
        {"x.aiff", true},
        {"Live.KGE", true},
        {"README.txt", false},
        {"CompactMappings.json", false},
        {"Verification/Before.PCG", false},
        {"/Verification/x.KSC", false},
        {"Samples/Verification/x.KSC", true},
        {"PCG", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(InstrumentDelivery::instrumentFile(path), expected) << path;
    }
}

TEST(InstrumentDelivery, SplitsTheExportIntoTheInstrumentFolderAndTheProjectsReports) {
    DeliveryFolders folders;
    InstrumentDelivery::write(folders.projectURL, folders.destination, exportNamed("Live Set_1"));

    EXPECT_EQ(ExportFileChecksum::inventoryPaths(folders.destination),
              (std::vector<std::string>{"Live Set_1.PCG", "Samples/B0000001/M0000001.kmp"}));
    // The producer writes `M0000001.kmp` but no folder of that name, and `inventoryPaths` above
    // lists files alone. The delivery itself therefore has to create the folder beside the
    // multisample, even though it stays empty.
    EXPECT_TRUE(fs::is_directory(folders.destination / "Samples" / "B0000001" / "M0000001"));
    const std::vector<fs::path> reports = folders.reportFolders();
    ASSERT_EQ(reports.size(), 1u);
    // `InstrumentFiles.json` does not come from the producer; the delivery adds it. The other
    // files keep their paths relative to the assembly.
    EXPECT_EQ(ExportFileChecksum::inventoryPaths(reports[0]),
              (std::vector<std::string>{"InstrumentFiles.json", "README.txt", "Verification/BasePCG.bin",
                                        "Verification/Before.PCG"}));
    // Compares the stored listing with an inventory taken afresh from the destination, so a
    // listing that described anything but the delivered files would fail.
    EXPECT_EQ(ExportFileChecksum::decodeDocument(test::fileText(reports[0] / "InstrumentFiles.json")),
              ExportFileChecksum::inventory(folders.destination));
    // The listing includes hidden names, so this also shows that the temporary delivery folder is
    // gone.
    EXPECT_EQ(test::folderEntries(folders.folder / "Out"), std::set<std::string>{"Live Set_1"});
}

// The assembly is private and removed once delivered: where the volume keeps digests, its instrument files
// arrive as the assembled files themselves instead of being written a second time; elsewhere they are
// copied. Either way the destination holds the same files with the listed digests.
TEST(InstrumentDelivery, InstrumentFilesArriveAsTheAssembledFilesWhereTheVolumeKeepsDigests) {
    // Uses `EXPECT_EQ` because the fatal `ASSERT_` macros need a function returning void. If
    // `stat` fails, the zero-initialised status yields inode 0 and the failure is already
    // recorded.
    const auto inode = [](const fs::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        return status.st_ino;
    };
    for (const bool trusted : {true, false}) {
        const test::VolumeTrustOverride trust(trusted);
        DeliveryFolders folders;
        std::vector<ino_t> assembled;
        InstrumentDelivery::write(folders.projectURL, folders.destination, [&](const fs::path& folder) {
            exportNamed("Live Set_1")(folder);
            // The inodes must be read inside the callback, since the assembly no longer exists
            // once `write` returns.
            assembled = {inode(folder / "Live Set_1.PCG"), inode(folder / "Samples/B0000001/M0000001.kmp")};
        });
        const std::vector<ino_t> delivered{inode(folders.destination / "Live Set_1.PCG"),
                                           inode(folders.destination / "Samples/B0000001/M0000001.kmp")};
        // Checks both directions: on a trusted volume the inode numbers must match, otherwise the
        // lists must differ. A copy made while its original still exists cannot share the
        // original's inode number.
        EXPECT_EQ(delivered == assembled, trusted) << trusted;
        EXPECT_EQ(test::fileText(folders.destination / "Live Set_1.PCG"), "pcg");
        const std::vector<fs::path> reports = folders.reportFolders();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(ExportFileChecksum::decodeDocument(test::fileText(reports[0] / "InstrumentFiles.json")),
                  ExportFileChecksum::inventory(folders.destination));
        EXPECT_EQ(test::folderEntries(folders.folder / "Out"), std::set<std::string>{"Live Set_1"});
    }
}

TEST(InstrumentDelivery, AFailedDeliveryLeavesNoTemporaryDestinationOrReports) {
    {
        // The producer names its PCG `Other` while the destination is `Live Set_1`, so the
        // assembled output does not belong to the requested set.
        DeliveryFolders folders;
        test::expectErrorCase<CompactExportError>(
            [&] { InstrumentDelivery::write(folders.projectURL, folders.destination, exportNamed("Other")); },
            CompactExportError::Case::invalidOutput);
        EXPECT_TRUE(folders.nothingLeftInOut());
    }
    {
        DeliveryFolders folders;
        bool produced = false;
        // An existing destination is refused before the producer runs, which `produced` staying
        // false proves; no export work is spent on it.
        fs::create_directory(folders.destination);
        test::expectErrorCase<ProjectExportError>(
            [&] {
                InstrumentDelivery::write(folders.projectURL, folders.destination,
                                          [&](const fs::path&) { produced = true; });
            },
            ProjectExportError::Case::destinationExists);
        EXPECT_FALSE(produced);
    }
    {
        DeliveryFolders folders;
        // Appending a blank leaves the JSON valid but changes the file's bytes. The change happens
        // while the producer runs, so `write` has to compare the project again afterwards to
        // report `stalePlan`.
        const auto changingProject = [&](const fs::path& folder) {
            exportNamed("Live Set_1")(folder);
            writeText(folders.projectURL, test::fileText(folders.projectURL) + " ");
        };
        test::expectErrorCase<PCGProjectWriteError>(
            [&] { InstrumentDelivery::write(folders.projectURL, folders.destination, changingProject); },
            PCGProjectWriteError::Case::stalePlan);
        EXPECT_TRUE(folders.nothingLeftInOut());
    }
    {
        DeliveryFolders folders;
        test::expectErrorCase<ProjectExportError>(
            [&] {
                // The stem matches the folder name `Live` here, so the refusal comes from the
                // location inside the project folder and not from a wrong set name.
                InstrumentDelivery::write(folders.projectURL, folders.projectURL.parent_path() / "Live",
                                          exportNamed("Live"));
            },
            ProjectExportError::Case::unsafeDestination);
    }
}

// A delivery killed midway leaves its hidden folder with a lock nobody holds; the next delivery beside it
// clears it, and only it, and leaves nothing of its own.
TEST(InstrumentDelivery, TheNextDeliveryClearsTheHiddenFolderOfAKilledOne) {
    DeliveryFolders folders;
    // The abandoned folder follows the pattern dot, UUID, `.delivery.tmp` and contains a lock
    // file. `.Other.delivery.tmp` below shares the ending but has neither a UUID nor a lock, and
    // must survive.
    const fs::path abandoned = folders.folder / "Out" / ("." + UUID::random().toString() + ".delivery.tmp");
    writeText(abandoned / std::string(TemporaryFolder::kLockName), "");
    writeText(abandoned / "Assembly" / "Live Set_1" / "Live Set_1.PCG", "part of a set");
    writeText(folders.folder / "Out" / ".Other.delivery.tmp" / "Kept.PCG", "not ours");

    InstrumentDelivery::write(folders.projectURL, folders.destination, exportNamed("Live Set_1"));
    EXPECT_EQ(test::folderEntries(folders.folder / "Out"),
              (std::set<std::string>{".Other.delivery.tmp", "Live Set_1"}));
}

} // namespace
} // namespace tessaro
