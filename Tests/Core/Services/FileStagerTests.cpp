/*
 * Drives FileStager through hashing, comparing, copying and staging on real files in a temporary
 * folder. Staging places content in a folder under its SHA-256 digest, and hashing may take a
 * digest from the open FileHashScope instead of reading the file again. ChunkReads makes that
 * visible: it counts chunk reads by file name, and its callback lets a test change a file or
 * request a stop in the middle of a read. Tests of remembered digests therefore set the volume
 * trust, open a scope and then count reads. Failing calls are checked for their exact error and
 * for leaving nothing behind.
 */
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stop_token>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The read counts below rest on this chunk size: a file of 2 * kChunk + 9 bytes is expected to
// take 3 reads.
constexpr std::size_t kChunk = 1'048'576;
const std::string kDigestOfNothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The values repeat every 251 bytes, which does not divide the chunk size, so neighbouring chunks
// differ: index 0 gives 0, while index 1,048,576 gives 101. Swapped or repeated chunks therefore
// change the content.
Bytes patternBytes(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::uint8_t>(index * 31 % 251);
    }
    return bytes;
}

void writeFile(const fs::path& path, ByteView bytes) {
    fs::create_directories(path.parent_path());
    test::writeFixtureFile(path, bytes);
}

// Lends the owner write permission for the append and then restores the old permissions, so a
// read-only file is read-only again when it is next hashed.
void appendToFile(const fs::path& path, std::string_view text) {
    const fs::perms before = fs::status(path).permissions();
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the permissions go back.
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
    fs::permissions(path, before);
}

Bytes readFile(const fs::path& path) {
    // The bound of 64 chunks is far above the largest file written here, 3 * kChunk + 5 bytes.
    return readWholeFile(path, 64 * kChunk);
}

// Gives the key under which the operation would hold a digest for the file as it is now. Tests use
// it to look digests up and to plant one. It is empty when the volume is not trusted.
std::optional<std::string> stampOf(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<std::string> stamp = FileHashScope::operationStamp(descriptor, path);
    ::close(descriptor);
    return stamp;
}

// Temporaries, and files named by `digest`, anywhere below `root`.
std::vector<fs::path> leftoversUnder(const fs::path& root, const std::string& digest) {
    std::vector<fs::path> found;
    // The iterator does not descend through directory links by default. A linked folder is still
    // covered when its target lies below `root` itself.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".import-") || name == digest) {
            found.push_back(entry.path());
        }
    }
    return found;
}

using test::namesIn;

using test::ChunkReads;

// Passes only if `body` throws a StagingError of the expected case. A normal return and any other
// standard exception are each reported as a failure with the context, and the test goes on to its
// next row.
template <typename Body>
void expectStagingError(Body&& body, StagingError::Case expected, const std::string& context) {
    try {
        body();
        ADD_FAILURE() << context << ": no error";
    } catch (const StagingError& error) {
        EXPECT_EQ(error.errorCase(), expected) << context;
    } catch (const std::exception& error) {
        ADD_FAILURE() << context << ": " << error.what();
    }
}

// The counterpart for FileError, compared by error number.
template <typename Body>
void expectFileError(Body&& body, int expectedErrorNumber, const std::string& context) {
    try {
        body();
        ADD_FAILURE() << context << ": no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), expectedErrorNumber) << context;
    } catch (const std::exception& error) {
        ADD_FAILURE() << context << ": " << error.what();
    }
}

TEST(FileStagerError, ShowsTheSentenceOfItsCaseAndComparesByCase) {
    EXPECT_EQ(StagingError::sourceChanged().description(),
              "Eine Datei hat sich während der Übernahme in das Projekt geändert. Bitte erneut versuchen.");
    EXPECT_STREQ(StagingError::destinationOutsideProject().what(),
                 "Der Zielordner muss innerhalb des Arbeitsprojekts liegen.");
    EXPECT_EQ(StagingError::copyVerificationFailed(), StagingError::copyVerificationFailed());
    EXPECT_FALSE(StagingError::copyVerificationFailed() == StagingError::sourceChanged());
}

TEST(FileStagerHashFile, DigestsMatchKnownValuesAcrossChunkBoundaries) {
    const test::TemporaryDirectory folder;
    const Bytes large = patternBytes(2 * kChunk + 3);
    struct Row {
        const char* name;
        Bytes content;
        std::string digest;
    };
    // The first two digests are fixed values and check the algorithm itself. The last comes from
    // hashing the same bytes in memory, so it checks that feeding three chunks, the last of 3
    // bytes, gives the same result as one pass.
    const std::vector<Row> rows = {
        {"empty", {}, kDigestOfNothing},
        {"abc", test::bytesOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two chunks and a bit", large, SHA256::hexDigest(large)},
    };
    for (const Row& row : rows) {
        writeFile(folder / row.name, row.content);
        EXPECT_EQ(FileStager::hashFile(folder / row.name), row.digest) << row.name;
    }
}

TEST(FileStagerHashFile, UnchangedFileOnTrustedVolumeIsReadOnceInsideAScope) {
    const test::TemporaryDirectory folder;
    using enum fs::perms;
    struct Row {
        const char* name;
        fs::perms permissions;
        bool trustedVolume;
        bool inScope;
        int readings;
    };
    // Each row hashes twice, so 1 reading means the second digest was remembered and 2 means it
    // was not. Writable files are remembered within an operation too, although they get no
    // FileHashScope::identity.
    const std::vector<Row> rows = {
        {"trusted read-only file in a scope", owner_read | group_read, true, true, 1},
        {"outside any scope", owner_read, true, false, 2},
        {"owner may write", owner_read | owner_write, true, true, 1},
        {"others may write", owner_read | others_write, true, true, 1},
        {"untrusted volume", owner_read, false, true, 2},
    };
    for (const Row& row : rows) {
        const fs::path path = folder / row.name;
        writeFile(path, test::bytesOf("sample data"));
        fs::permissions(path, row.permissions);
        const test::VolumeTrustOverride trust(row.trustedVolume);
        // Optional, so that a row can run without a scope. An opened one lasts to the end of the
        // iteration, and the next row starts with fresh evidence.
        std::optional<FileHashScope> scope;
        if (row.inScope) {
            scope.emplace();
        }
        const ChunkReads reads;
        EXPECT_EQ(FileStager::hashFile(path), SHA256::hexDigest(test::bytesOf("sample data"))) << row.name;
        EXPECT_EQ(FileStager::hashFile(path), SHA256::hexDigest(test::bytesOf("sample data"))) << row.name;
        EXPECT_EQ(reads.count(row.name), row.readings) << row.name;
    }
}

TEST(FileStagerHashFile, FileRewrittenBetweenTwoCallsIsReadAgain) {
    const test::TemporaryDirectory folder;
    const test::VolumeTrustOverride trust(true);
    for (const bool writable : {false, true}) {
        const fs::path path = folder / (writable ? "writable.bin" : "read-only.bin");
        const fs::perms kept =
            writable ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::owner_read;
        writeFile(path, test::bytesOf("first"));
        fs::permissions(path, kept);
        const FileHashScope scope;
        EXPECT_EQ(FileStager::hashFile(path), SHA256::hexDigest(test::bytesOf("first")));

        // The read-only pass needs write permission for the rewrite. It is taken away again before
        // the second hash, so that the case under test still holds.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        // The new text has 11 bytes instead of 5, so the stamp differs by size even if the file
        // times were too coarse to tell the two writes apart.
        writeFile(path, test::bytesOf("second take"));
        fs::permissions(path, kept);
        EXPECT_EQ(FileStager::hashFile(path), SHA256::hexDigest(test::bytesOf("second take"))) << writable;
    }
}

TEST(FileStagerHashFile, TrustedFileChangedWhileHashedIsSourceChangedAndNotRemembered) {
    const test::TemporaryDirectory folder;
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> change;
        fs::perms permissions = fs::perms::owner_read;
    };
    const std::vector<Row> rows = {
        {"grows", [](const fs::path& path) { appendToFile(path, "more"); }},
        {"modification time moves",
         [](const fs::path& path) {
             // Leaves the access time alone and moves the modification time. Size and bytes stay
             // the same, so the times are all that gives this change away.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"writable and grows", [](const fs::path& path) { appendToFile(path, "more"); },
         fs::perms::owner_read | fs::perms::owner_write},
    };
    const test::VolumeTrustOverride trust(true);
    for (const Row& row : rows) {
        const fs::path path = folder / row.name;
        writeFile(path, patternBytes(100));
        fs::permissions(path, row.permissions);
        const FileHashScope scope;
        const std::optional<std::string> before = stampOf(path);
        ASSERT_TRUE(before.has_value());
        // The callback runs on chunk reads, and the flag limits the change to one, made while
        // hashFile is at work on the file.
        bool changed = false;
        const ChunkReads reads([&](const fs::path& file) {
            if (file == path && !changed) {
                changed = true;
                row.change(path);
            }
        });
        expectStagingError([&] { FileStager::hashFile(path); }, StagingError::Case::sourceChanged, row.name);
        // The digest must be held neither under the stamp from before the change nor under the one
        // the file has now, as it may belong to neither state.
        EXPECT_EQ(FileHashScope::current()->hash(*before), std::nullopt) << row.name;
        EXPECT_EQ(FileHashScope::current()->hash(*stampOf(path)), std::nullopt) << row.name;
    }
}

TEST(FileStagerHashFile, AFileProvenEqualToAHashedCopyTakesItsDigestWithoutHashing) {
    const test::TemporaryDirectory folder;
    const test::VolumeTrustOverride trust(true);
    const fs::path hashed = folder / "archived.bin";
    writeFile(hashed, patternBytes(3 * kChunk + 5));
    struct Row {
        const char* name;
        Bytes content;
        bool inScope;
        bool hashedFirst;
        bool proven;
    };
    Bytes otherBytes = patternBytes(3 * kChunk + 5);
    // The difference sits in the very last byte, so the comparison has to run to the end to find
    // it.
    otherBytes.back() ^= 1;
    // The "shorter" row equals the first three chunks exactly and differs in length alone. The
    // last two rows have equal bytes but no digest to take over: one never hashed the copy, the
    // other has no scope to hold a digest.
    const std::vector<Row> rows = {
        {"equal bytes", patternBytes(3 * kChunk + 5), true, true, true},
        {"one byte differs", otherBytes, true, true, false},
        {"shorter", patternBytes(3 * kChunk), true, true, false},
        {"copy not hashed in this operation", patternBytes(3 * kChunk + 5), true, false, false},
        {"outside any scope", patternBytes(3 * kChunk + 5), false, false, false},
    };
    for (const Row& row : rows) {
        const fs::path file = folder / row.name;
        writeFile(file, row.content);
        std::optional<FileHashScope> scope;
        if (row.inScope) {
            scope.emplace();
        }
        if (row.hashedFirst) {
            // Run for its effect on the scope, which now holds the digest of the copy. It has to
            // come after the scope is opened.
            FileStager::hashFile(hashed);
        }
        const std::optional<std::string> digest = FileStager::digestByComparison(file, hashed);
        EXPECT_EQ(digest.has_value(), row.proven) << row.name;
        // Created after the comparison, so the reads that the comparison itself makes are not
        // counted.
        const ChunkReads reads;
        EXPECT_EQ(FileStager::hashFile(file), SHA256::hexDigest(row.content)) << row.name;
        // A proven file takes 0 reads because the comparison also left its digest in the scope. An
        // unproven one has to be read and hashed.
        EXPECT_EQ(reads.count(row.name) == 0, row.proven) << row.name << ": a proven file is not read again";
        if (digest) {
            EXPECT_EQ(*digest, SHA256::hexDigest(row.content)) << row.name;
        }
    }
}

TEST(FileStagerComparison, TellsWhetherAFileHoldsExactlyTheBytesHandedIn) {
    const test::TemporaryDirectory folder;
    const fs::path file = folder / "copy.bin";
    const Bytes content = patternBytes(2 * kChunk + 7);
    writeFile(file, content);
    const ByteView whole(content);
    Bytes flipped = content;
    // Flips a bit in the second chunk, so a comparison that stopped after the first would miss it.
    flipped[kChunk + 3] ^= 1;
    struct Row {
        const char* name;
        std::vector<ByteView> pieces;
        bool matches;
    };
    // The split row hands in 5, then 1,048,576, then 1,048,578 bytes, together the 2,097,159 of
    // the file, so no piece ends on a chunk boundary before the last. A match needs the file and
    // the pieces to end together: bytes left over on either side count as a difference.
    const std::vector<Row> rows = {
        {"in one piece", {whole}, true},
        {"in pieces across chunks",
         {whole.first(5), whole.subspan(5, kChunk), whole.subspan(kChunk + 5)},
         true},
        {"nothing handed in", {}, false},
        {"one byte differs", {ByteView(flipped)}, false},
        {"the file is longer", {whole.first(whole.size() - 1)}, false},
        {"the file is shorter", {whole, whole.first(1)}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileStager::FileComparison comparison(file);
        for (const ByteView piece : row.pieces) {
            // Pieces must come in file order. The verdict is asked for once, after the last of
            // them.
            comparison.compare(piece);
        }
        EXPECT_EQ(comparison.matchesToEnd(), row.matches);
    }
    // A link is refused when the comparison is constructed, even though its target is the matching
    // file.
    fs::create_symlink(file, folder / "link.bin");
    expectFileError([&] { FileStager::FileComparison comparison(folder / "link.bin"); }, ELOOP, "a link");
}

// A whole file read inside an operation comes with its digest: the one the operation holds while the file
// keeps its stamp, taken of the bytes otherwise, and then held for the next reader.
TEST(FileStagerHashFile, AWholeFileReadTakesTheDigestTheOperationHolds) {
    const test::TemporaryDirectory folder;
    const fs::path file = folder / "set.bin";
    const Bytes content = patternBytes(kChunk + 3);
    writeFile(file, content);
    const std::string digest = SHA256::hexDigest(content);
    // Without a scope there is nothing to take a digest from, so it is computed from the bytes
    // read.
    EXPECT_EQ(FileStager::readWholeFileWithDigest(file, 4 * kChunk).sha256, digest);

    const test::VolumeTrustOverride trust(true);
    const FileHashScope scope;
    const FileStager::DigestedFile first = FileStager::readWholeFileWithDigest(file, 4 * kChunk);
    EXPECT_EQ(first.bytes, content);
    EXPECT_EQ(first.sha256, digest);
    {
        const ChunkReads reads;
        // The whole-file read has left its digest in the scope, so hashing the file now needs no
        // read.
        EXPECT_EQ(FileStager::hashFile(file), digest);
        EXPECT_EQ(reads.count("set.bin"), 0);
    }
    // A digest the operation holds stands for the file only under its stamp.
    FileHashScope::current()->insertHash(std::string(64, '0'), *stampOf(file));
    // The planted digest comes back as it is, which shows that the bytes are not hashed again
    // while the stamp holds.
    EXPECT_EQ(FileStager::readWholeFileWithDigest(file, 4 * kChunk).sha256, std::string(64, '0'));
    // One more byte changes the stamp, so the planted digest no longer applies and the new bytes
    // are hashed.
    appendToFile(file, "!");
    Bytes longer = content;
    longer.push_back('!');
    EXPECT_EQ(FileStager::readWholeFileWithDigest(file, 4 * kChunk).sha256, SHA256::hexDigest(longer));
    // The file now has kChunk + 4 bytes, 4 over the limit given here. The limit holds even though
    // the scope knows a digest for the file.
    expectFileError([&] { FileStager::readWholeFileWithDigest(file, kChunk); }, EFBIG, "too large");
}

// Inside an operation a copy's source digest is known from the copy, and the copy's read-back compares it
// with its source instead of hashing it; a source changed since the copy leaves the copy to be hashed. The
// digests are those the bytes have either way.
TEST(FileStagerHashFile, ACopyIsReadBackByComparisonWithItsUnchangedSource) {
    const test::TemporaryDirectory folder;
    const Bytes content = patternBytes(2 * kChunk + 9);
    const std::string digest = SHA256::hexDigest(content);
    const test::VolumeTrustOverride trust(true);
    for (const bool sourceChanged : {false, true}) {
        SCOPED_TRACE(sourceChanged ? "source changed after the copy" : "source unchanged");
        const fs::path source = folder / "source.bin";
        const fs::path copy = folder / "copy.bin";
        writeFile(source, content);
        // Clears the copy left by the first pass. On that first pass there is nothing to remove,
        // which is not an error.
        fs::remove(copy);
        const FileHashScope scope;
        EXPECT_EQ(FileStager::copyHashing(source, copy), digest);
        {
            const ChunkReads reads;
            // Copying has already put the source's digest into the scope, so this call reads
            // nothing.
            EXPECT_EQ(FileStager::hashFile(source), digest);
            EXPECT_EQ(reads.count("source.bin"), 0);
        }
        if (sourceChanged) {
            // The source shrinks from 2 * kChunk + 9 bytes to kChunk. Its stamp no longer matches,
            // and it must not be used to vouch for the copy.
            writeFile(source, patternBytes(kChunk));
        }
        const ChunkReads reads;
        EXPECT_EQ(FileStager::hashFile(copy), digest);
        EXPECT_EQ(reads.count("copy.bin"), 3); // read back once, whichever way
        EXPECT_EQ(FileStager::hashFile(copy), digest);
        // The counter adds up over both calls, so an unchanged 3 means the second digest came from
        // the scope.
        EXPECT_EQ(reads.count("copy.bin"), 3);
    }

    // A source hashed before is copied under its known digest only while it keeps the stamp it had then.
    const fs::path source = folder / "hashed.bin";
    writeFile(source, content);
    const FileHashScope scope;
    EXPECT_EQ(FileStager::hashFile(source), digest);
    EXPECT_EQ(FileStager::copyHashing(source, folder / "first.bin"), digest);
    const Bytes other = patternBytes(kChunk + 1);
    writeFile(source, other);
    // The rewritten source has another size and so another stamp. Reusing the digest remembered
    // for it would label the new bytes with the old content's digest.
    EXPECT_EQ(FileStager::copyHashing(source, folder / "second.bin"), SHA256::hexDigest(other));
    EXPECT_EQ(readFile(folder / "second.bin"), other);
}

// Bytes read from a file the operation hashed take its digest once compared with it, and only then.
TEST(FileStagerHashFile, BytesEqualToAHashedFileTakeItsDigest) {
    const test::TemporaryDirectory folder;
    const fs::path file = folder / "base.bin";
    const Bytes content = patternBytes(kChunk + 17);
    writeFile(file, content);
    Bytes other = content;
    // Alters the first byte of the second chunk, leaving the whole first chunk equal.
    other[kChunk] ^= 1;
    const test::VolumeTrustOverride trust(true);
    EXPECT_EQ(FileStager::digestOfBytesByComparison(content, file), std::nullopt); // no scope
    const FileHashScope scope;
    EXPECT_EQ(FileStager::digestOfBytesByComparison(content, file), std::nullopt); // not hashed yet
    const std::string digest = FileStager::hashFile(file);
    EXPECT_EQ(FileStager::digestOfBytesByComparison(content, file), digest);
    EXPECT_EQ(FileStager::digestOfBytesByComparison(other, file), std::nullopt);
    // These bytes all agree with the start of the file, but a prefix is not the file and must not
    // receive its digest.
    EXPECT_EQ(FileStager::digestOfBytesByComparison(ByteView(content).first(kChunk), file), std::nullopt);
    // The stamp under which the digest was held is gone, and `content` is now a mere prefix of the
    // file.
    appendToFile(file, "!");
    EXPECT_EQ(FileStager::digestOfBytesByComparison(content, file), std::nullopt);
}

TEST(FileStagerHashFile, CancellationEndsHashingAfterTheCurrentChunk) {
    const test::TemporaryDirectory folder;
    const fs::path path = folder / "large.bin";
    writeFile(path, patternBytes(3 * kChunk));
    fs::permissions(path, fs::perms::owner_read);
    const test::VolumeTrustOverride trust(true);
    const FileHashScope scope;
    std::stop_source stop;
    const CancellationScope cancellation(stop.get_token());
    // The stop is requested during the first of three chunk reads. The count of 1 below shows that
    // hashing checks for it between chunks instead of finishing the file.
    const ChunkReads reads([&](const fs::path&) { stop.request_stop(); });

    EXPECT_THROW(FileStager::hashFile(path), Cancelled);
    EXPECT_EQ(reads.count("large.bin"), 1);
    // A digest of part of the file must not be remembered for the whole.
    EXPECT_EQ(FileHashScope::current()->hash(*stampOf(path)), std::nullopt);
}

// Lays out a source folder and a project folder side by side in a temporary directory that is new
// for each test. These functions merely build paths, so a test creates what it needs. stageData is
// given the path of the project file and accepts folders below the one containing it.
class FileStagerTest : public ::testing::Test {
protected:
    fs::path sources() const { return folder_ / "sources"; }
    fs::path project() const { return folder_ / "project"; }
    fs::path staging() const { return project() / "data"; }
    fs::path projectURL() const { return project() / "project.json"; }
    fs::path root() const { return folder_.path(); }

private:
    test::TemporaryDirectory folder_;
};

TEST_F(FileStagerTest, SameContentIsStagedOnceUnderItsDigest) {
    std::vector<std::string> digests;
    for (const std::string content : {"", "Kronos sample data"}) {
        const std::string digest = SHA256::hexDigest(test::bytesOf(content));
        digests.push_back(digest);
        // Part of the digest goes into the name, so the two contents use different source files.
        const fs::path first = sources() / ("a" + digest.substr(0, 8));
        const fs::path second = sources() / "nested" / ("b" + digest.substr(0, 8));
        writeFile(first, test::bytesOf(content));
        writeFile(second, test::bytesOf(content));
        const StagedFile expected{staging() / digest, digest, content.size()};

        EXPECT_EQ(FileStager::stage(first, sources(), staging()), expected);
        EXPECT_EQ(FileStager::stage(first, sources(), staging()), expected) << "staged again";
        EXPECT_EQ(FileStager::stage(second, sources(), staging()), expected) << "other file, same content";
        // Both paths take a detour through "..", and the folder "new" does not exist. The
        // destination therefore has to be normalised as text, since the file system could not
        // resolve it. The result must still carry the plain path.
        EXPECT_EQ(FileStager::stage(sources() / "nested" / ".." / first.filename(), sources(),
                                    project() / "new" / ".." / "data" / ""),
                  expected)
            << "locations are normalised";
        EXPECT_EQ(FileStager::stageData(test::bytesOf(content), staging(), projectURL()), expected)
            << "bytes";
        EXPECT_EQ(readFile(expected.url), test::bytesOf(content));
    }
    // Has to come before the sort, while the first entry still belongs to the first content.
    EXPECT_EQ(digests.front(), kDigestOfNothing);
    std::sort(digests.begin(), digests.end());
    // Five calls per content, from two files and from memory, leave two files in total.
    EXPECT_EQ(namesIn(staging()), digests) << "one file per content and no temporary";
}

TEST_F(FileStagerTest, RefusesLocationsOutsideTheirFolders) {
    writeFile(sources() / "inside.bin", test::bytesOf("sample"));
    writeFile(root() / "outside.bin", test::bytesOf("sample"));
    // The link stands inside the source root, but what counts is where it leads.
    fs::create_symlink(root() / "outside.bin", sources() / "escape.bin");
    fs::create_directories(root() / "elsewhere");
    fs::create_directories(project());
    fs::create_directory_symlink(root() / "elsewhere", project() / "link-out");

    // `directory` is where a row would write if it were accepted by mistake, with links and ".."
    // already resolved.
    struct Row {
        const char* name;
        std::function<StagedFile()> run;
        fs::path directory;
    };
    const Bytes data = test::bytesOf("sample");
    // Sources and destinations share one error case. A source must lie below its root after links
    // are followed, the staging folder must not be the source root or lie in it, and data must go
    // to a folder below the project, not into the project folder itself.
    const std::vector<Row> rows = {
        {"source linked to outside the root",
         [&] { return FileStager::stage(sources() / "escape.bin", sources(), staging()); }, staging()},
        {"source climbs out of the root",
         [&] { return FileStager::stage(sources() / ".." / "outside.bin", sources(), staging()); },
         staging()},
        {"source is the root itself", [&] { return FileStager::stage(sources(), sources(), staging()); },
         staging()},
        {"staging folder is the source root",
         [&] { return FileStager::stage(sources() / "inside.bin", sources(), sources()); }, sources()},
        {"staging folder inside the source root",
         [&] { return FileStager::stage(sources() / "inside.bin", sources(), sources() / "data"); },
         sources() / "data"},
        {"data into the project folder itself",
         [&] { return FileStager::stageData(data, project(), projectURL()); }, project()},
        {"data beside the project",
         [&] { return FileStager::stageData(data, root() / "other" / "data", projectURL()); },
         root() / "other" / "data"},
        {"data through a link out of the project",
         [&] { return FileStager::stageData(data, project() / "link-out" / "data", projectURL()); },
         root() / "elsewhere" / "data"},
        {"data climbing out of the project",
         [&] { return FileStager::stageData(data, project() / ".." / "data", projectURL()); },
         root() / "data"},
    };
    const std::string digest = SHA256::hexDigest(data);
    for (const Row& row : rows) {
        const bool existed = fs::exists(row.directory);
        expectStagingError(row.run, StagingError::Case::destinationOutsideProject, row.name);
        // A refusal has to come before the staging folder is created, so a folder that was missing
        // must still be missing.
        EXPECT_EQ(fs::exists(row.directory), existed) << row.name;
    }
    EXPECT_EQ(leftoversUnder(root(), digest), std::vector<fs::path>{});
}

TEST_F(FileStagerTest, OccupiedDigestNameIsVerifiedAndNeverReplaced) {
    const Bytes content = test::bytesOf("sample");
    const std::string digest = SHA256::hexDigest(content);
    writeFile(sources() / "sample.bin", content);
    writeFile(root() / "same-content-elsewhere.bin", content);

    struct Row {
        const char* name;
        std::function<void(const fs::path& finalPath)> plant;
        StagingError::Case expected;
    };
    // A link is refused without regard to what it points to, even if the content is right. A
    // regular file is judged by its bytes, which do not fit the digest in its name here.
    const std::vector<Row> rows = {
        {"link to the same content elsewhere",
         [&](const fs::path& finalPath) {
             fs::create_symlink(root() / "same-content-elsewhere.bin", finalPath);
         },
         StagingError::Case::destinationOutsideProject},
        {"dangling link",
         [&](const fs::path& finalPath) { fs::create_symlink(root() / "missing.bin", finalPath); },
         StagingError::Case::destinationOutsideProject},
        {"file with other content",
         [&](const fs::path& finalPath) { writeFile(finalPath, test::bytesOf("tampered")); },
         StagingError::Case::copyVerificationFailed},
    };
    int folderNumber = 0;
    for (const Row& row : rows) {
        for (const bool fromMemory : {false, true}) {
            // Three rows run in two ways each, which gives the folders data1 to data6, so no
            // planted entry carries over into another case.
            const fs::path folder = project() / ("data" + std::to_string(++folderNumber));
            const fs::path finalPath = folder / digest;
            fs::create_directories(folder);
            row.plant(finalPath);
            // symlink_status looks at the link itself. Following it would report the dangling link
            // as missing.
            const fs::file_type planted = fs::symlink_status(finalPath).type();
            const fs::path linkTarget =
                planted == fs::file_type::symlink ? fs::read_symlink(finalPath) : fs::path();
            const std::string context = std::string(row.name) + (fromMemory ? " (stageData)" : " (stage)");

            expectStagingError(
                [&] {
                    fromMemory ? FileStager::stageData(content, folder, projectURL())
                               : FileStager::stage(sources() / "sample.bin", sources(), folder);
                },
                row.expected, context);
            // Stops the test if the entry changed its type, because the branches below read it as
            // a link or as a file accordingly.
            ASSERT_EQ(fs::symlink_status(finalPath).type(), planted) << context;
            if (planted == fs::file_type::symlink) {
                EXPECT_EQ(fs::read_symlink(finalPath), linkTarget) << context;
            } else {
                EXPECT_EQ(readFile(finalPath), test::bytesOf("tampered")) << context;
            }
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{digest}) << context << ": no temporary";
        }
    }
    EXPECT_EQ(readFile(root() / "same-content-elsewhere.bin"), content);
}

TEST_F(FileStagerTest, SourceThatGrowsWhileCopiedIsRefusedAndLeavesNothing) {
    const fs::path source = sources() / "grows.bin";
    writeFile(source, patternBytes(100));
    bool grown = false;
    const ChunkReads reads([&](const fs::path& file) {
        // Filters by name, so that reads of other files, such as the copy, do not trigger the
        // change. The flag keeps it to one append, from 100 to 122 bytes.
        if (file.filename() == "grows.bin" && !grown) {
            grown = true;
            appendToFile(source, "appended while copying");
        }
    });
    // No scope is open and no trust is set here, so the refusal does not depend on remembered
    // digests.
    expectStagingError([&] { FileStager::stage(source, sources(), staging()); },
                       StagingError::Case::sourceChanged, "growing source");
    // Confirms that the append took place, so that the error above is the answer to it.
    EXPECT_TRUE(grown);
    EXPECT_EQ(namesIn(staging()), std::vector<std::string>{});
}

TEST_F(FileStagerTest, CancellationLeavesNoTemporaryAndNoFinalFile) {
    const fs::path source = sources() / "large.bin";
    // Large enough for three chunk reads, so there is work left when the stop arrives during the
    // first.
    writeFile(source, patternBytes(2 * kChunk + 1));
    std::stop_source stop;
    const CancellationScope cancellation(stop.get_token());
    const ChunkReads reads([&](const fs::path&) { stop.request_stop(); });

    EXPECT_THROW(FileStager::stage(source, sources(), staging()), Cancelled);
    EXPECT_EQ(reads.count("large.bin"), 1) << "stops after the current chunk";
    EXPECT_EQ(namesIn(staging()), std::vector<std::string>{});

    // The stop request is still in force. stageData has to notice it before creating its folder,
    // as the next check shows.
    EXPECT_THROW(FileStager::stageData(test::bytesOf("sample"), project() / "other", projectURL()),
                 Cancelled);
    EXPECT_FALSE(fs::exists(project() / "other"));
}

TEST_F(FileStagerTest, HashingAndStagingRefuseWhatIsNoReadableRegularFile) {
    fs::create_directories(sources() / "folder");
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer
    // forever, so the refusal has to come without such a wait.
    ASSERT_EQ(::mkfifo((sources() / "pipe").c_str(), 0600), 0);
    struct Row {
        const char* name;
        int errorNumber;
    };
    const std::vector<Row> rows = {
        {"missing", ENOENT}, {"folder", EISDIR}, {"pipe", FileError::kNotARegularFile}};
    for (const Row& row : rows) {
        expectFileError([&] { FileStager::hashFile(sources() / row.name); }, row.errorNumber, row.name);
        // Staging passes on the same FileError as hashing instead of turning it into a
        // StagingError, and leaves no file in the staging folder.
        expectFileError([&] { FileStager::stage(sources() / row.name, sources(), staging()); },
                        row.errorNumber, std::string(row.name) + " staged");
        EXPECT_EQ(namesIn(staging()), std::vector<std::string>{}) << row.name;
    }
}

} // namespace
} // namespace tessaro
