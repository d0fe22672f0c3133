/*
 * Builds multisample files with KMPFixture, shuffles or spoils them, and checks what KMPReader,
 * KMPReference and KMPDirectoryLayout make of them. Bytes go through parse(), files in a temporary
 * folder through read() or readWithBytes(), and both ways must give the same index. The kind of
 * error matters: SampleReadError for unfit contents or folders, FileError for what the file system
 * reports, SourceArchiveError for a path that leaves the root. The memo test shares state through
 * FileHashScope, which must be open before its evidence is looked up.
 */
#include "Samples/KMPReader.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Files.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using SampleReadCase = SampleReadError::Case;

// An absent filename stands for a skipped zone, so the flag is derived from it and the two cannot
// disagree. The settings follow from the zone number, which ties an expected zone to its position.
KMPZoneFile expectedZone(int zone, std::optional<std::string> filename) {
    const bool skipped = !filename.has_value();
    return KMPZoneFile{zone, std::move(filename), skipped, KMPFixture::zoneSettings(zone)};
}

TEST(KMPReader, ReadsNumberNameAndZonesInFileOrderWhateverTheChunkOrder) {
    // The number is the largest 32-bit value, so a reader that lost the top bit would fail. The
    // name has padding on both ends and é as the Latin-1 byte E9, which must come back trimmed and
    // as the UTF-8 pair C3 A9.
    KMPFixture fixture(0xFFFF'FFFF, "  Grand \xE9 ",
                       {"ab.ksf", std::string(KMPFixture::kSkippedSample), "B.KSF"});
    fixture.setZoneNameField(2, test::sampleFileNameField("  B.KSF  \0"));
    const KMPIndex expected{
        4'294'967'295u,
        "Grand \xC3\xA9",
        {expectedZone(0, "ab.ksf"), expectedZone(1, std::nullopt), expectedZone(2, "B.KSF")}};
    EXPECT_EQ(KMPReader::parse(fixture.bytes()), expected);

    // Chunks are found by tag, so the new order must give the same index, with the zones still in
    // the order of their records. The copies are gathered first because fixture.chunk() looks in
    // the list that is then replaced.
    std::vector<test::SampleChunk> shuffled;
    for (const char* tag : {"NAME", "RLP3", "MNO1", "RLP1", "MSP1", "RLP2"}) {
        shuffled.push_back(fixture.chunk(tag));
    }
    fixture.chunks = shuffled;
    EXPECT_EQ(KMPReader::parse(fixture.bytes()), expected);

    const test::TemporaryDirectory folder;
    EXPECT_EQ(KMPReader::read(fixture.write(folder.path())), expected);
}

TEST(KMPReader, AcceptsTheLargestZoneCount) {
    const std::vector<std::string> zones(255, "Z.KSF");
    const KMPIndex index = KMPReader::parse(KMPFixture(7, "Big", zones).bytes());
    ASSERT_EQ(index.zones.size(), 255u);
    EXPECT_EQ(index.zones[254], expectedZone(254, "Z.KSF"));

    // From a file the largest multisample takes more than one piece of reading, the last one short.
    const KMPFixture largest(7, "Big", zones);
    const test::TemporaryDirectory folder;
    // The raw bytes come back beside the index, so a piece lost or read twice shows even if the
    // index came out right.
    const KMPFile read = KMPReader::readWithBytes(largest.write(folder.path()));
    EXPECT_EQ(read.bytes, largest.bytes());
    EXPECT_EQ(read.index, index);
}

// Each row spoils a fresh, valid fixture in one way. Structural faults give unsupportedLayout,
// while a zone name that is neither a plain ASCII .KSF filename nor the exact skip marker gives
// invalidReference.
TEST(KMPReader, RefusesEveryDepartureFromTheLayout) {
    struct Row {
        const char* fault;
        std::function<void(KMPFixture&)> change;
        SampleReadCase expected;
    };
    // The returned lambda runs later, in the loop below, when the helper's parameters are gone;
    // tag and size are therefore captured by value.
    const auto addChunk = [](std::string tag, std::size_t size) {
        return [tag, size](KMPFixture& fixture) { fixture.chunks.push_back({tag, Bytes(size), {}}); };
    };
    // In the default fixture RLP2 holds 4 bytes and RLP3 holds 6. A size of 5 is thus one too many
    // for the former and one too few for the latter, and a declared size of 7 reaches past the end
    // of RLP3.
    const auto resize = [](std::string tag, std::size_t size) {
        return [tag, size](KMPFixture& fixture) { fixture.chunk(tag).payload.resize(size); };
    };
    const auto zoneName = [](std::string name) {
        return [name](KMPFixture& fixture) { fixture.setZoneNameField(0, test::sampleFileNameField(name)); };
    };
    const std::vector<Row> rows = {
        {"seventh chunk", addChunk("XTRA", 0), SampleReadCase::unsupportedLayout},
        {"repeated NAME", addChunk("NAME", 24), SampleReadCase::unsupportedLayout},
        {"header cut short at the end",
         [](KMPFixture& f) {
             f.chunks.back() = {"", Bytes{}, {}};
         },
         SampleReadCase::unsupportedLayout},
        {"missing RLP2",
         [](KMPFixture& f) { std::erase_if(f.chunks, [](auto& c) { return c.tag == "RLP2"; }); },
         SampleReadCase::unsupportedLayout},
        {"tag not ASCII", [](KMPFixture& f) { f.chunk("NAME").tag = "N\xC1ME"; },
         SampleReadCase::unsupportedLayout},
        {"payload longer than the rest", [](KMPFixture& f) { f.chunk("RLP3").sizeOverride = 7; },
         SampleReadCase::unsupportedLayout},
        {"MSP1 of 17 bytes", resize("MSP1", 17), SampleReadCase::unsupportedLayout},
        {"MNO1 of 5 bytes", resize("MNO1", 5), SampleReadCase::unsupportedLayout},
        {"NAME of 23 bytes", resize("NAME", 23), SampleReadCase::unsupportedLayout},
        {"zone count above the records", [](KMPFixture& f) { f.setZoneCount(2); },
         SampleReadCase::unsupportedLayout},
        {"RLP2 one byte long", resize("RLP2", 5), SampleReadCase::unsupportedLayout},
        {"RLP3 one byte short", resize("RLP3", 5), SampleReadCase::unsupportedLayout},
        {"zone count 0 with empty zone chunks",
         [](KMPFixture& f) {
             // The zone chunks are emptied as well so that their sizes agree with the count of 0.
             // Otherwise the mismatch would already explain the refusal, and the need for at least
             // one zone would go untested.
             f.setZoneCount(0);
             for (const char* tag : {"RLP1", "RLP2", "RLP3"}) {
                 f.chunk(tag).payload.clear();
             }
         },
         SampleReadCase::unsupportedLayout},
        {"lower-case skip marker after a space", zoneName(" skippedsamp"), SampleReadCase::invalidReference},
        {"skip marker in lower case", zoneName("skippedsampl"), SampleReadCase::invalidReference},
        {"name with a folder part", zoneName("DIR/A.KSF"), SampleReadCase::invalidReference},
        {"name with another extension", zoneName("A.WAV"), SampleReadCase::invalidReference},
        {"empty name", zoneName(""), SampleReadCase::invalidReference},
        {"name not ASCII", zoneName("\xE9.KSF"), SampleReadCase::invalidReference},
        // Read as the path "MS1/A": a NUL ends the name the system opens.
        {"NUL inside the name", zoneName(std::string("A\0\0\0\0\0\0\0.KSF", 12)),
         SampleReadCase::invalidReference},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        KMPFixture fixture;
        row.change(fixture);
        EXPECT_EQ(test::caughtErrorCase<SampleReadError>([&] { KMPReader::parse(fixture.bytes()); }),
                  row.expected);
    }
}

TEST(KMPReader, RefusesFilesOutsideTheSizeLimits) {
    Bytes bytes = KMPFixture().bytes();
    // Makes sure that the first resize really shortens the file; the second then grows it to one
    // byte past the upper limit.
    ASSERT_GE(bytes.size(), KMPReader::kMinimumFileBytes);
    bytes.resize(KMPReader::kMinimumFileBytes - 1);
    test::expectErrorCase<SampleReadError>([&] { KMPReader::parse(bytes); },
                                           SampleReadCase::unsupportedLayout);
    bytes.resize(KMPReader::kMaximumFileBytes + 1);
    test::expectErrorCase<SampleReadError>([&] { KMPReader::parse(bytes); },
                                           SampleReadCase::unsupportedLayout);
}

TEST(KMPReader, RefusesAHugeFileWithoutReadingItWhole) {
    // A sparse file of 64 GiB: reading it whole would exhaust memory long before the size check.
    const test::TemporaryDirectory folder;
    const fs::path path = KMPFixture().write(folder.path());
    // The shift is done in uintmax_t because 1 << 36 does not fit a 32-bit int; 2^36 is 64 times
    // 2^30 bytes.
    fs::resize_file(path, std::uintmax_t{1} << 36);
    test::expectErrorCase<SampleReadError>([&] { KMPReader::read(path); }, SampleReadCase::unsupportedLayout);
}

// Neither a missing file nor a folder says anything about the layout, so both must surface as
// FileError and not as SampleReadError.
TEST(KMPReader, PassesOnTheFileSystemError) {
    const test::TemporaryDirectory folder;
    EXPECT_THROW(KMPReader::read(folder / "missing.KMP"), FileError);
    EXPECT_THROW(KMPReader::read(folder.path()), FileError);
}

TEST(KMPReader, ParsesAnUnchangedReadOnlyFileOncePerScope) {
    const test::TemporaryDirectory folder;
    const fs::path path = KMPFixture(5, "Once").write(folder.path());
    // The memo applies to a read-only file; the last step gives write permission back and gets the
    // real contents instead of the planted ones. The volume's trust is forced on so that the
    // outcome does not depend on where the temporary folder lies.
    fs::permissions(path, fs::perms::owner_read);
    const test::VolumeTrustOverride trust(true);

    const KMPIndex outside = KMPReader::read(path);
    const FileHashScope scope;
    FileHashEvidence& evidence = *FileHashScope::current();
    EXPECT_EQ(KMPReader::read(path), outside);

    const std::optional<std::string> identity = test::sampleFileIdentity(path);
    ASSERT_TRUE(identity);
    ASSERT_EQ(evidence.remembered<KMPIndex>(*identity), outside) << "stored under the file identity";

    // A planted value shows that the second read trusts the memo instead of parsing again.
    KMPIndex planted = outside;
    planted.displayName = "Planted";
    evidence.remember(*identity, planted);
    EXPECT_EQ(KMPReader::read(path), planted);

    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(KMPReader::read(path), outside) << "a writable file is parsed every time";
}

// Hyphens and letter case are dropped on construction, so two spellings of one bank compare equal.
// They must then hash equal too, or a hashed container would keep both. The index counts as well:
// 3 and 4 differ.
TEST(KMPReference, NormalisesTheBankIDAndHashesOverAllFields) {
    const UUID source = UUID::random();
    const KMPReference written(source, "0123ABCD-EF01-2345-6789-ABCDEF012345", 3);
    const KMPReference normalised(source, "0123abcdef0123456789abcdef012345", 3);
    EXPECT_EQ(written.bankUUID, "0123abcdef0123456789abcdef012345");
    EXPECT_EQ(written, normalised);
    EXPECT_EQ(std::hash<KMPReference>()(written), std::hash<KMPReference>()(normalised));
    EXPECT_NE(written, KMPReference(source, written.bankUUID, 4));
}

// A missing Bank folder is an error and is not created on the way; ensure() adds just the last
// level. Bank/MS000001.KMP leads to the folder Bank/MS000001, whereas the .KSF path leads to none.
TEST(KMPDirectoryLayout, EnsureCreatesTheMultisampleFolderInsideAnExistingBankFolder) {
    const test::TemporaryDirectory root;
    EXPECT_THROW(KMPDirectoryLayout::ensure(root.path(), {"Bank/MS000001.KMP"}), FileError);
    fs::create_directory(root / "Bank");
    KMPDirectoryLayout::ensure(root.path(), {"Bank/MS000001.KMP", "Bank/MS000001_000.KSF"});
    EXPECT_TRUE(fs::is_directory(root / "Bank/MS000001"));
    EXPECT_FALSE(fs::exists(root / "Bank/MS000001_000"));
    KMPDirectoryLayout::verify(root.path(), {"Bank/MS000001.kmp"});
}

// A missing folder is the file system's error, whereas a file or a symbolic link in its place
// gives invalidReference, the link even though it leads to a real folder. The last check shows
// that a path climbing out of the root is refused before anything is created there.
TEST(KMPDirectoryLayout, VerifyRefusesAMissingFolderAFileALinkAndAnEscapingPath) {
    const test::TemporaryDirectory root;
    fs::create_directory(root / "Bank");
    fs::create_directory(root / "Elsewhere");
    test::writeFixtureFile(root / "Bank/File", Bytes{1});
    fs::create_directory_symlink(root / "Elsewhere", root / "Bank/Link");

    EXPECT_THROW(KMPDirectoryLayout::verify(root.path(), {"Bank/Missing.KMP"}), FileError);
    test::expectErrorCase<SampleReadError>(
        [&] { KMPDirectoryLayout::verify(root.path(), {"Bank/File.KMP"}); },
        SampleReadCase::invalidReference);
    test::expectErrorCase<SampleReadError>(
        [&] { KMPDirectoryLayout::ensure(root.path(), {"Bank/Link.KMP"}); },
        SampleReadCase::invalidReference);
    EXPECT_THROW(KMPDirectoryLayout::ensure(root.path(), {"../Outside.KMP"}), SourceArchiveError);
    EXPECT_FALSE(fs::exists(root.path().parent_path() / "Outside"));
}

} // namespace
} // namespace tessaro
