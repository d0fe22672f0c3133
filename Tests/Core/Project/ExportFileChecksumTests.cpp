/*
 * Runs the checksum inventory of an export folder on real files in temporary directories and
 * checks which entries it lists, in what order, and which contents make the whole call throw.
 * Expected entries are hashed from the same in-memory text that was written to disk, so path and
 * digest are compared together. Where something has to happen in the middle of a walk, a
 * ChunkReads callback runs as a file is read, which fixes the moment without relying on timing.
 * The JSON form of the list is checked last, by a round trip and by the sentences for malformed
 * input.
 */
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Services/FileHashEvidence.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceFolderFixture::writeText;

// The digest covers content.size() bytes, not a C string, so content with embedded zero bytes is
// hashed in full.
ExportFileChecksum entry(const std::string& path, std::string_view content) {
    return {path, SHA256::hexDigest(
                      ByteView(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()))};
}

// Keeps the order of the entries, so comparing the result checks the sorting as well, without
// spelling out digests.
std::vector<std::string> pathsOf(const std::vector<ExportFileChecksum>& entries) {
    std::vector<std::string> paths;
    for (const ExportFileChecksum& file : entries) {
        paths.push_back(file.path);
    }
    return paths;
}

// Passes only if inventory throws ProjectExportError with the unsafeDestination case and its exact
// sentence. An exception of another type is not caught here and fails the calling test.
void expectUnsafe(const fs::path& folder) {
    try {
        ExportFileChecksum::inventory(folder);
        // Without this line a call that returns normally would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ProjectExportError& error) {
        EXPECT_EQ(error.errorCase(), ProjectExportError::Case::unsafeDestination);
        EXPECT_STREQ(error.what(),
                     "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen.");
    }
}

TEST(ProjectExportError, DescriptionsAreTheFixedSentences) {
    // The temporary error lives until the end of the full expression, so the pointer from what()
    // is still valid during the comparison.
    EXPECT_STREQ(
        ProjectExportError::unresolvedDependencies().what(),
        "Ein eigenständiges Set ist wegen offener Klangabhängigkeiten noch gesperrt. Der Bericht nennt die "
        "Hindernisse.");
    EXPECT_STREQ(ProjectExportError::noPCGPlan().what(),
                 "Auch der PCG-Anteil ist noch nicht vollständig schreibbar. Bitte zuerst die Zielbelegung "
                 "korrigieren.");
    EXPECT_STREQ(ProjectExportError::destinationExists().what(), "Der Ausgabeordner existiert bereits.");
}

TEST(ExportFileChecksumInventory, ListsEveryRegularFileButSystemMetadataInPathOrder) {
    const test::TemporaryDirectory folder;
    writeText(folder / "b.txt", "bee");
    writeText(folder / "A" / "x.bin", "ex");
    writeText(folder / "a.txt", "ay");
    writeText(folder / ".hidden", "hidden");
    writeText(folder / ".DS_Store", "finder");
    writeText(folder / "sub" / ".DS_Store", "finder");
    // The length is given because the literal starts with a zero byte; built from the pointer
    // alone, the string would be empty. With all four leading bytes present, "._x" is left out of
    // the list.
    const std::string appleDouble("\x00\x05\x16\x07rest", 8);
    writeText(folder / "._x", appleDouble);
    // One byte short of the four-byte signature, so "._y" counts as an ordinary file and is
    // listed: the "._" prefix alone does not exclude a file.
    const std::string shortDouble("\x00\x05\x16", 3);
    writeText(folder / "._y", shortDouble);
    // A FIFO is not a regular file and must be passed over; a plain blocking open for reading
    // would wait for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // Folders get no entry of their own, so these two leave no trace in the list.
    fs::create_directories(folder / "empty" / "deeper");

    // The order follows byte values, not the alphabet: "." (0x2E) sorts before "A" (0x41), and "A"
    // before "a" (0x61). Between the two dot names, "_" (0x5F) comes before "h" (0x68).
    EXPECT_EQ(ExportFileChecksum::inventory(folder.path()),
              (std::vector<ExportFileChecksum>{entry("._y", shortDouble), entry(".hidden", "hidden"),
                                               entry("A/x.bin", "ex"), entry("a.txt", "ay"),
                                               entry("b.txt", "bee")}));
}

TEST(ExportFileChecksumInventory, EmptyFoldersListNothing) {
    const test::TemporaryDirectory folder;
    // A folder without files gives an empty list, not an error.
    EXPECT_TRUE(ExportFileChecksum::inventory(folder.path()).empty());
    fs::create_directories(folder / "a" / "b");
    fs::create_directories(folder / "c");
    EXPECT_TRUE(ExportFileChecksum::inventory(folder.path()).empty());
}

TEST(ExportFileChecksumInventory, SortsAfterCanonicalCompositionAndKeepsTheNameAsStored) {
    const test::TemporaryDirectory folder;
    const std::string decomposed = "e\xCC\x81.txt"; // "e" and a combining acute accent
    writeText(folder / decomposed, "accent");
    writeText(folder / "f.txt", "f");
    writeText(folder / "Samples" / "Collection.KSC", "k");
    writeText(folder / "Sources" / "x", "s");
    writeText(folder / "README.txt", "r");
    writeText(folder / "Resume.json", "j");
    // Compared as stored, the accented name would start with "e" (0x65) and precede "f.txt"
    // (0x66). Composed, it starts with the byte 0xC3 and goes last, yet the returned path still
    // holds the decomposed bytes.
    EXPECT_EQ(pathsOf(ExportFileChecksum::inventory(folder.path())),
              (std::vector<std::string>{"README.txt", "Resume.json", "Samples/Collection.KSC", "Sources/x",
                                        "f.txt", decomposed}));
}

TEST(ExportFileChecksumInventory, ANameThatIsNotUTF8IsAFileError) {
    const test::TemporaryDirectory folder;
    writeText(folder / "ok.txt", "x");
    // The byte 0xFF never occurs in UTF-8. One such name in a subfolder fails the whole call,
    // although "ok.txt" could be listed.
    writeText(folder / "sub" / "\xFF.txt", "x");
    EXPECT_EQ(test::caughtFileErrorNumber([&] { ExportFileChecksum::inventory(folder.path()); }), EILSEQ);
}

TEST(ExportFileChecksumInventory, AnyLinkBelowTheFolderFailsTheWholeList) {
    using Plant = std::function<void(const fs::path& root, const fs::path& outside)>;
    const std::vector<std::pair<const char*, Plant>> rows = {
        {"link to a file inside",
         [](const fs::path& root, const fs::path&) { fs::create_symlink(root / "a.txt", root / "b.txt"); }},
        {"link to a folder inside",
         [](const fs::path& root, const fs::path&) {
             // Following this link would list "c.txt" twice, as "sub/c.txt" and as "alias/c.txt".
             fs::create_directory_symlink(root / "sub", root / "alias");
         }},
        {"link deep down to outside",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_symlink(outside / "secret", root / "sub" / "secret");
         }},
        {"dangling link",
         [](const fs::path& root, const fs::path&) {
             // The target does not exist, so the link has to be recognised by itself and not
             // through what it points to.
             fs::create_symlink(root / "nowhere", root / "sub" / "gone");
         }},
    };
    for (const auto& [link, plant] : rows) {
        SCOPED_TRACE(link);
        const test::TemporaryDirectory folder;
        // The exported root is one level down, so that "outside" can be a real sibling beyond it.
        const fs::path root = folder / "export";
        writeText(root / "a.txt", "a");
        writeText(root / "sub" / "c.txt", "c");
        writeText(folder / "outside" / "secret", "s");
        plant(root, folder / "outside");
        expectUnsafe(root);
    }
}

// The ban on links applies below the folder, not to the folder argument. Paths stay relative to
// the resolved folder: "a.txt", with no "alias" in front.
TEST(ExportFileChecksumInventory, ResolvesALinkGivenAsTheFolderItself) {
    const test::TemporaryDirectory folder;
    writeText(folder / "real" / "a.txt", "a");
    fs::create_directory_symlink(folder / "real", folder / "alias");
    EXPECT_EQ(ExportFileChecksum::inventory(folder / "alias"),
              std::vector<ExportFileChecksum>{entry("a.txt", "a")});
}

// The listing of a folder is read before its entries are examined, so an entry can be swapped for a link
// after it was listed as a file or folder: the walk must still never pass through it.
TEST(ExportFileChecksumInventory, NeverFollowsALinkSwappedInWhileItRuns) {
    for (const bool swapFolder : {false, true}) {
        SCOPED_TRACE(swapFolder ? "folder" : "file");
        const test::TemporaryDirectory folder;
        const fs::path root = folder / "export";
        // In the file case "one" and "two" are files; in the folder case they are folders that
        // hold a file "f".
        for (const std::string name : {"one", "two"}) {
            writeText(swapFolder ? root / name / "f" : root / name, name);
        }
        writeText(folder / "outside" / "f", "secret");
        bool swapped = false;
        // The first read triggers the swap, and it replaces the entry that is not being read. If
        // "one" is read first, "two" becomes the link, so the test holds whichever entry the walk
        // takes first.
        const test::ChunkReads reads([&](const fs::path& file) {
            if (swapped) {
                return;
            }
            swapped = true;
            // In the folder case the file being read is "one/f" or "two/f", so the entry's name is
            // that of its parent.
            const std::string first = (swapFolder ? file.parent_path() : file).filename().string();
            const fs::path other = root / (first == "one" ? "two" : "one");
            // The old entry must go first, because a symlink cannot be created under a name that
            // exists.
            fs::remove_all(other);
            if (swapFolder) {
                fs::create_directory_symlink(folder / "outside", other);
            } else {
                fs::create_symlink(folder / "outside" / "f", other);
            }
        });
        expectUnsafe(root);
        // Shows that the error came with the swap carried out, not from a walk that read nothing.
        EXPECT_TRUE(swapped);
    }
}

TEST(ExportFileChecksumInventory, CancellationEndsTheWalkWithoutAList) {
    const test::TemporaryDirectory folder;
    for (int index = 0; index < 5; ++index) {
        writeText(folder / ("f" + std::to_string(index)), "x");
    }
    std::stop_source stop;
    const CancellationScope cancellation(stop.get_token());
    // The stop arrives with the first read. Later requests on the same source have no effect, so
    // the callback needs no guard.
    const test::ChunkReads reads([&](const fs::path&) { stop.request_stop(); });
    // A partial list must not be returned, since a caller could take it for the complete
    // inventory.
    EXPECT_THROW(ExportFileChecksum::inventory(folder.path()), Cancelled);
}

TEST(ExportFileChecksumInventory, ReadsAnUnchangedTrustedFileOnceInAHashScope) {
    const test::TemporaryDirectory folder;
    writeText(folder / "a.bin", "a");
    fs::permissions(folder / "a.bin", fs::perms::owner_read);
    const test::VolumeTrustOverride trust(true);
    const FileHashScope scope;
    const test::ChunkReads reads;
    EXPECT_EQ(ExportFileChecksum::inventory(folder.path()), ExportFileChecksum::inventory(folder.path()));
    // The count spans both inventories: the second one got its digest without reading the file
    // again.
    EXPECT_EQ(reads.count("a.bin"), 1);
}

TEST(ExportFileChecksumDocument, NeverListsItselfAndReadsBackItsEntries) {
    const test::TemporaryDirectory folder;
    writeText(folder / "Candidate.PCG", "pcg");
    writeText(folder / "Samples" / "Collection.KSC", "ksc");
    // The list is taken before the document is written, which is why the document has no entry for
    // itself. An inventory taken afterwards does list "Checksums.json", as checked below.
    const std::vector<ExportFileChecksum> listed = ExportFileChecksum::inventory(folder.path());
    const std::string document = ExportFileChecksum::encodeDocument(listed);
    writeNewFile(folder / "Checksums.json",
                 ByteView(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));

    EXPECT_EQ(ExportFileChecksum::decodeDocument(test::fileText(folder / "Checksums.json")), listed);
    EXPECT_EQ(pathsOf(ExportFileChecksum::inventory(folder.path())),
              (std::vector<std::string>{"Candidate.PCG", "Checksums.json", "Samples/Collection.KSC"}));
    // Pins the layout of the text: two spaces of indentation per level, and "path" before
    // "sha256".
    EXPECT_NE(document.find("\n  {\n    \"path\": \"Candidate.PCG\",\n    \"sha256\": "), std::string::npos)
        << document;

    // The sentence names the faulty place by array index and key; a top-level object instead of an
    // array gets the general sentence.
    EXPECT_EQ(test::caughtSentence([] { ExportFileChecksum::decodeDocument(R"([{"path": "a"}])"); }),
              "Der Eintrag „[0].sha256“ fehlt oder hat nicht das richtige Format.");
    EXPECT_EQ(
        test::caughtSentence([] { ExportFileChecksum::decodeDocument(R"({"path": "a", "sha256": "b"})"); }),
        "Das Dokument hat nicht das richtige Format.");
}

} // namespace
} // namespace tessaro
