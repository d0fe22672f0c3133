/*
 * Checks that a written package can be verified and opened again as a project, and that damaged or
 * oversized ones are refused with the right error. A fixture writes one complete package; tests
 * that damage it work on copies, so that one written package serves many cases. Damage is done by
 * rewriting files, and the checksum list is then either refreshed, to let the fault reach a deeper
 * check, or left stale, to make the checksum itself fail. verify reads the package in place, while
 * open builds a new project folder elsewhere. The cancellation test also swaps a process-wide read
 * observer and has to put the old one back.
 */
#include "Export/PortableProjectPackage.h"
#include "Project/ExportFileChecksum.h"
#include "Project/PortableProjectError.h"
#include "Project/ProjectStore.h"
#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ReviewPackageFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A review package written by the export example from a source "Sources/Live.PCG" (programs 17/5 and 17/6
// in set list 0) into a target "Sets/Target.PCG" with a load script beside it.
struct ReopenedPackage {
    // package is derived from folder, so folder has to be declared first.
    test::TemporaryDirectory folder;
    fs::path package = folder / "Export";

    ReopenedPackage() { test::writeReviewPackage(folder.path()); }

    // A copy of an exported package in a folder of its own, for cases that each damage one package.
    struct CopyOf {
        // Wrapping the reference keeps this constructor apart from the copy constructor, which
        // would take a bare ReopenedPackage. The original has to outlive the call.
        const ReopenedPackage& original;
    };
    // Copies the contents of the whole folder, with the package, the sources and the target sets,
    // into this object's own folder. package already points there, so later damage leaves the
    // original alone.
    explicit ReopenedPackage(CopyOf copy) {
        fs::copy(copy.original.folder.path(), folder.path(), fs::copy_options::recursive);
    }

    // Loads from disk on each call, so it shows the current state of the file, and it fails once
    // the snapshot has been damaged.
    KronosProject snapshot() const { return ProjectStore::load(package / "ProjectSnapshot.json"); }

    // Replaces a package file by a new one (archived files are read-only links to shared objects).
    void rewrite(const std::string& path, const std::string& text) const {
        // Removing a file that does not exist is no error, so this also serves to add new files
        // such as Notes.txt.
        fs::remove(package / path);
        test::SourceFolderFixture::writeText(package / path, text);
    }

    // Changes the content but keeps the size, so a comparison of sizes would miss it. A JSON
    // object shows the effect: its opening brace 0x7B becomes 0x7A, the letter z. The file must
    // not be empty.
    void flipFirstByte(const std::string& path) const {
        std::string text = test::fileText(package / path);
        text[0] = static_cast<char>(text[0] ^ 0x01);
        rewrite(path, text);
    }

    // Leaves the checksum list as it was. Call refreshChecksums afterwards if a check behind the
    // checksums is meant to see the edit.
    void editJSON(const std::string& path, const std::function<void(nlohmann::json&)>& edit) const {
        nlohmann::json document = JSONCoding::decodeDocument(test::fileText(package / path));
        edit(document);
        rewrite(path, JSONCoding::encodeDocument(document));
    }

    // "Checksums.json" made again from the folder, as if the package had been written this way.
    void refreshChecksums() const {
        // The inventory also finds the old list, which has to be dropped because a list that names
        // itself is refused.
        std::vector<ExportFileChecksum> entries = ExportFileChecksum::inventory(package);
        std::erase_if(entries, [](const ExportFileChecksum& entry) {
            return entry.path == ExportFileChecksum::kDocumentName;
        });
        rewrite(std::string(ExportFileChecksum::kDocumentName), ExportFileChecksum::encodeDocument(entries));
    }

    std::filesystem::path open(const fs::path& destination) const {
        return PortableProjectPackage::open(package, destination, {});
    }
};

TEST(PortableProjectReopening, AnExportedPackageVerifiesAndReopensAsANewProject) {
    const ReopenedPackage written;
    // Taken before verify and open run and compared at the end, to show that neither changes the
    // package.
    const std::vector<ExportFileChecksum> before = ExportFileChecksum::inventory(written.package);
    const KronosProject verified = PortableProjectPackage::verify(written.package);
    EXPECT_EQ(verified, written.snapshot());

    // New and Nested do not exist yet, so open has to create the parents as well.
    const fs::path projectURL = written.open(written.folder / "New" / "Nested" / "Project");
    // The returned path has its links resolved, so the expected one starts from the canonical form
    // of the temporary folder.
    EXPECT_EQ(projectURL,
              fs::canonical(written.folder.path()) / "New" / "Nested" / "Project" / "project.json");
    const KronosProject reopened = ProjectStore::load(projectURL);
    ASSERT_EQ(reopened.sources.size(), verified.sources.size());
    for (std::size_t index = 0; index < reopened.sources.size(); ++index) {
        EXPECT_EQ(reopened.sources[index].id, verified.sources[index].id);
        EXPECT_EQ(reopened.sources[index].contentFingerprint, verified.sources[index].contentFingerprint);
    }
    EXPECT_EQ(reopened.draftSetlists, verified.draftSetlists);
    ASSERT_TRUE(reopened.exportSettings);
    // The path stays relative, but is now read from the new project folder, which received its own
    // copy of the base and its script.
    EXPECT_EQ(reopened.exportSettings->basePCGRelativePath, "ExportBase/Target.PCG");
    EXPECT_TRUE(fs::is_regular_file(projectURL.parent_path() / "ExportBase" / "Target.PCG"));
    EXPECT_TRUE(fs::is_regular_file(projectURL.parent_path() / "ExportBase" / "Target.KSC"));
    EXPECT_EQ(ExportFileChecksum::inventory(written.package), before);
    // Nothing but the finished project remains beside it, so the working folder of the open is
    // gone.
    EXPECT_EQ(test::folderEntries(written.folder / "New" / "Nested"), std::set<std::string>{"Project"});
}

TEST(PortableProjectReopening, VerifyRefusesAPackageThatDoesNotHoldTogether) {
    // One way to damage a package, with the error verify must give for it. damage gets a private
    // copy and may change it freely.
    struct Row {
        const char* name;
        std::function<void(const ReopenedPackage&)> damage;
        PortableProjectError::Case expected;
    };
    const std::vector<Row> rows = {
        {"no descriptor, though the snapshot is valid",
         [](const ReopenedPackage& p) { fs::remove(p.package / "Resume.json"); },
         PortableProjectError::Case::missingProject},
        {"descriptor of schema 2",
         [](const ReopenedPackage& p) {
             // The list is refreshed after the edit, so the checksums agree and the schema version
             // itself is what gets refused. Without that the row would end in changedFile.
             p.editJSON("Resume.json", [](nlohmann::json& d) { d["schemaVersion"] = 2; });
             p.refreshChecksums();
         },
         PortableProjectError::Case::invalidPackage},
        {"descriptor naming project.json",
         [](const ReopenedPackage& p) {
             p.editJSON("Resume.json", [](nlohmann::json& d) { d["projectFile"] = "project.json"; });
             p.refreshChecksums();
         },
         PortableProjectError::Case::invalidPackage},
        {"checksum list naming itself",
         [](const ReopenedPackage& p) {
             // This row and the next edit the list directly and must not refresh it, since a
             // refresh would rebuild the list and undo the damage.
             p.editJSON("Checksums.json", [](nlohmann::json& d) {
                 d.push_back({{"path", "Checksums.json"}, {"sha256", std::string(64, '0')}});
             });
         },
         PortableProjectError::Case::invalidPackage},
        {"checksum list naming a path twice",
         [](const ReopenedPackage& p) {
             p.editJSON("Checksums.json", [](nlohmann::json& d) { d.push_back(d[0]); });
         },
         PortableProjectError::Case::invalidPackage},
        {"another source id list",
         [](const ReopenedPackage& p) {
             // The added id is well formed, so the refusal comes from comparing the list with the
             // sources of the snapshot.
             p.editJSON("Resume.json", [](nlohmann::json& d) { d["sourceIDs"].push_back(UUID::random()); });
             p.refreshChecksums();
         },
         PortableProjectError::Case::invalidPackage},
        {"another project id",
         [](const ReopenedPackage& p) {
             p.editJSON("Resume.json", [](nlohmann::json& d) { d["projectID"] = UUID::random(); });
             p.refreshChecksums();
         },
         PortableProjectError::Case::invalidPackage},
        {"an extra file", [](const ReopenedPackage& p) { p.rewrite("Notes.txt", "mine"); },
         PortableProjectError::Case::changedFile},
        // Found by its checksum before the damaged snapshot is parsed.
        {"a byte of the snapshot", [](const ReopenedPackage& p) { p.flipFirstByte("ProjectSnapshot.json"); },
         PortableProjectError::Case::changedFile},
        {"a byte of the candidate", [](const ReopenedPackage& p) { p.flipFirstByte("Candidate.PCG"); },
         PortableProjectError::Case::changedFile},
        {"a byte of an archived source",
         [](const ReopenedPackage& p) {
             // The path has to be read from the snapshot, because the folder is named after an id
             // that differs between written packages.
             p.flipFirstByte("Sources/" + p.snapshot().sources[0].id.toString() + "/files/Live.PCG");
         },
         PortableProjectError::Case::changedFile},
    };
    // Written once; each row then copies it, which keeps the rows independent of their order.
    const ReopenedPackage written;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ReopenedPackage package(ReopenedPackage::CopyOf{written});
        row.damage(package);
        test::expectErrorCase<PortableProjectError>([&] { PortableProjectPackage::verify(package.package); },
                                                    row.expected);
    }
}

// The package's author writes the checksum list too, so the snapshot and descriptor reach the parser.
TEST(PortableProjectReopening, VerifyRefusesADocumentNestedTooDeeplyNamingIt) {
    const ReopenedPackage written;
    for (const char* name :
         {"ProjectSnapshot.json", "Resume.json", "ExportReport.json", "VerificationPlan.json"}) {
        for (const std::size_t levels : test::kHostileNestingLevels) {
            SCOPED_TRACE(fmt::format("{} at {} levels", name, levels));
            const ReopenedPackage package(ReopenedPackage::CopyOf{written});
            package.rewrite(name, test::deeplyNestedDocument(levels));
            package.refreshChecksums();
            // A try block instead of EXPECT_THROW, because the file name inside the error is
            // checked too. An exception of another type leaves the test body and fails it.
            try {
                PortableProjectPackage::verify(package.package);
                ADD_FAILURE() << "the package verified";
            } catch (const JSONDocumentError& error) {
                EXPECT_EQ(error.fileName(), name);
            }
        }
    }
    // The list gets its own case without a refresh, which would replace the nested document by a
    // good one.
    const ReopenedPackage package(ReopenedPackage::CopyOf{written});
    package.rewrite("Checksums.json", test::deeplyNestedDocument(test::kHostileNestingLevels.front()));
    try {
        PortableProjectPackage::verify(package.package);
        ADD_FAILURE() << "the package verified";
    } catch (const JSONDocumentError& error) {
        EXPECT_EQ(error.fileName(), "Checksums.json");
    }
}

// Each document of a package was once built whole before anything of it was checked: a wide list of the
// document took up to ninety times its size, a member the package does not know seventy times.
TEST(PortableProjectReopening, VerifyReadsAWideDocumentInLittleMoreMemoryThanTheFile) {
    if (!test::residentPeakAvailable()) {
        GTEST_SKIP() << "the system keeps no resettable high-water mark of resident memory";
    }
    const ReopenedPackage written;
    const std::string wide = test::wideList(10'000'000);
    struct Row {
        const char* name;
        std::function<std::string(const std::string&)> widen;
        bool verifies;
    };
    // The returned function holds wide by reference and name by value, so it may be used as long
    // as wide lives.
    const auto member = [&](const char* name) {
        return [&wide, name](const std::string& text) { return test::withLastMember(text, name, wide); };
    };
    // A wide list is refused where the format knows the member, as with libraryEntries, and is
    // passed over where it does not. The checksum list has no member to add, so there the whole
    // document is replaced.
    const std::vector<Row> rows = {
        {"ProjectSnapshot.json", member("libraryEntries"), false},
        {"ProjectSnapshot.json", member("aMemberOfNoProject"), true},
        {"Resume.json", member("aMemberOfNoDescriptor"), true},
        {"ExportReport.json", member("aMemberOfNoReport"), true},
        {"VerificationPlan.json", member("aMemberOfNoPlan"), true},
        {"Checksums.json", [&](const std::string&) { return wide; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ReopenedPackage package(ReopenedPackage::CopyOf{written});
        package.rewrite(row.name, row.widen(test::fileText(package.package / row.name)));
        // Refreshing after the checksum list was widened would write a normal list over it.
        if (std::string_view(row.name) != ExportFileChecksum::kDocumentName) {
            package.refreshChecksums();
        }
        const std::size_t bytes = fs::file_size(package.package / row.name);
        // Starts after the package has been copied and widened, so the memory used for that is not
        // charged to verify.
        const test::ResidentPeak peak;
        if (row.verifies) {
            EXPECT_NO_THROW(PortableProjectPackage::verify(package.package));
        } else {
            try {
                PortableProjectPackage::verify(package.package);
                ADD_FAILURE() << "the package verified";
            } catch (const JSONDocumentError& error) {
                EXPECT_EQ(error.fileName(), row.name);
            }
        }
        // The limit grows with the widened file: at 20 MB the peak may rise by less than 80 MB.
        EXPECT_LT(peak.rise(), 4 * bytes);
    }
}

TEST(PortableProjectReopening, OperatingSystemFilesPassButAChangedBaseIsAChangedSource) {
    const ReopenedPackage package;
    // Kept outside the package, so that it can be put back and the checks after it start from a
    // complete package.
    fs::copy_file(package.package / "README.txt", package.folder / "README.txt");
    fs::remove(package.package / "README.txt");
    EXPECT_THROW(PortableProjectPackage::verify(package.package), FileError); // a listed file is missing
    fs::copy_file(package.folder / "README.txt", package.package / "README.txt");
    package.rewrite(".DS_Store", "finder");
    package.rewrite("Sources/.DS_Store", "finder");
    // Neither .DS_Store file is in the checksum list, yet both pass, at the top and inside
    // Sources, where Notes.txt was refused as an extra file.
    EXPECT_NO_THROW(PortableProjectPackage::verify(package.package));

    package.rewrite("ExportBase/Target.KSC", "#KORG Script Version 1.0\r\n#changed\r\n");
    package.refreshChecksums();
    // The refreshed list matches the changed script, so the checksums pass. The failure comes from
    // the fingerprint of the base, which covers the script beside the PCG file.
    test::expectErrorCase<FingerprintError>([&] { PortableProjectPackage::verify(package.package); },
                                            FingerprintError::Case::sourceChanged);
}

TEST(PortableProjectReopening, OpenNeedsANewFolderOutsideThePackageAndCreatesNothingElse) {
    const ReopenedPackage package;
    fs::create_directories(package.folder / "Taken");
    // An empty folder that exists already, the package itself, a new path inside it and an
    // existing folder inside it all get the same error.
    for (const fs::path& destination : {package.folder / "Taken", package.package, package.package / "Inside",
                                        package.package / "ExportBase"}) {
        SCOPED_TRACE(destination.string());
        test::expectErrorCase<PortableProjectError>([&] { package.open(destination); },
                                                    PortableProjectError::Case::destinationExists);
    }
    EXPECT_FALSE(fs::exists(package.package / "Inside"));
    EXPECT_TRUE(fs::is_empty(package.folder / "Taken"));
    EXPECT_EQ(test::folderEntries(package.folder.path()),
              (std::set<std::string>{"Export", "Project", "Sets", "Sources", "Taken"}));
}

// The observer receives just a path and a size, so it reaches the running test's stop source
// through this pointer. It is null outside the cancellation test.
std::stop_source* resumeStopper = nullptr;

// Cancels the open once it reads back a file it built in its hidden folder.
void stopInsideTheResumeFolder(const fs::path& file, std::size_t) {
    // Waits for a file in the hidden folder, because reads of the package itself come through the
    // same observer and would stop the open too early.
    if (resumeStopper != nullptr && file.string().find(".resume.tmp") != std::string::npos) {
        resumeStopper->request_stop();
    }
}

TEST(PortableProjectReopening, ACancelledOpenLeavesNoHiddenFolderButKeepsTheMadeParents) {
    const ReopenedPackage package;
    std::stop_source stop;
    resumeStopper = &stop;
    // The observer is shared by the whole process, so the previous one is kept and restored below.
    // EXPECT_THROW catches whatever open throws, so the restoring lines are reached.
    const FileStager::ChunkReadObserver previous =
        FileStager::replaceChunkReadObserver(stopInsideTheResumeFolder);
    {
        // Ends with the block, so the cancelled token no longer applies to the checks that follow.
        const CancellationScope scope(stop.get_token());
        EXPECT_THROW(package.open(package.folder / "Parent" / "New"), Cancelled);
    }
    FileStager::replaceChunkReadObserver(previous);
    resumeStopper = nullptr;
    // Proves that the observer did see a file in the hidden folder; otherwise the empty parent
    // below would say little about cleaning up.
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_TRUE(fs::is_directory(package.folder / "Parent"));
    EXPECT_TRUE(fs::is_empty(package.folder / "Parent"));
}

} // namespace
} // namespace tessaro
