/*
 * Checks the copying of a KMP or KSF file with a new number, and the normalised hash that treats
 * the number as zero. The writer tests compare the copy byte for byte with a fixture, then make
 * the source, the number, the target or the moment of a read go wrong and look at the error and at
 * what is left in the folder. The hash tests compare with digests worked out directly from fixture
 * bytes. Inside a FileHashScope they count reads through ChunkReads to show which results are
 * remembered, so the scope and the counter must exist before the calls they observe.
 */
#include "Samples/KMPReader.h"
#include "Samples/KSFReader.h"
#include "Samples/KorgSampleNumberWriter.h"
#include "Samples/SampleChunks.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <sys/uio.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using test::KSFFixture;

Bytes writtenFileBytes(const fs::path& file) {
    return readWholeFile(file, std::size_t{16} << 20);
}

// What an operation ended in, as one comparable text: "none", "SampleReadError <case>" or "FileError
// <errno>".
std::string outcome(const std::function<void()>& operation) {
    // Just these two error types become text; any other exception, Cancelled among them, passes
    // through and fails the calling test.
    try {
        operation();
    } catch (const SampleReadError& error) {
        return fmt::format("SampleReadError {}", static_cast<int>(error.errorCase()));
    } catch (const FileError& error) {
        return fmt::format("FileError {}", error.errorNumber());
    }
    return "none";
}

// The case enters the text as its number, so a failed comparison shows the number and not the
// case's name.
const std::string kUnsupportedLayout =
    fmt::format("SampleReadError {}", static_cast<int>(SampleReadError::Case::unsupportedLayout));
const std::string kFileExists = fmt::format("FileError {}", EEXIST);

// A temporary is recognised by its name alone, a leading dot and the ending ".tmp", so other files
// in the folder do not matter.
bool holdsTemporary(const fs::path& folder) {
    for (const std::string& name : test::folderEntries(folder)) {
        if (name.starts_with(".") && name.ends_with(".tmp")) {
            return true;
        }
    }
    return false;
}

TEST(KorgSampleNumberWriter, RewritesOnlyTheNumberOfAMultisample) {
    test::TemporaryDirectory folder;
    const KMPFixture kmp(7, "Piano", {"A.KSF", "B.KSF"});
    const fs::path source = kmp.write(folder.path(), "SOURCE.KMP");
    const fs::path target = folder / "TARGET.KMP";

    // 258 is 1 * 256 + 2, so a swapped byte order would show in the four bytes checked below.
    KorgSampleNumberWriter::writeMultisample(source, target, 258);

    Bytes expected = kmp.bytes();
    const std::size_t number = test::samplePayloadOffset(kmp.chunks, "MNO1");
    const Bytes written = writtenFileBytes(target);
    // An assertion that stops the test, because the iterator arithmetic below relies on the copy
    // having the expected length.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(Bytes(written.begin() + number, written.begin() + number + 4), (Bytes{0x00, 0x00, 0x01, 0x02}));
    // The number has just been checked on its own. Taking it over into the expected bytes makes
    // the next comparison cover every other byte of the file.
    std::copy_n(written.begin() + number, 4, expected.begin() + number);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(KMPReader::read(target).multisampleNumber, 258u);
    EXPECT_EQ(writtenFileBytes(source), kmp.bytes());
    EXPECT_FALSE(holdsTemporary(folder.path()));
}

TEST(KorgSampleNumberWriter, RewritesTheNumberOfASampleAndKeepsAnUnchangedNumberByteForByte) {
    test::TemporaryDirectory folder;
    const KSFFixture ksf(12, "Kick", KSFFixture::ramp(3'000));
    const fs::path source = ksf.write(folder.path(), "SOURCE.KSF");

    // 4,294,967,295 is 2^32 - 1, the largest number four bytes can hold. It has to be read back
    // unsigned, not as -1.
    KorgSampleNumberWriter::writeSample(source, folder / "RENUMBERED.KSF", 4'294'967'295);
    KorgSampleNumberWriter::writeSample(source, folder / "SAME.KSF", 12);

    EXPECT_EQ(KSFReader::read(folder / "RENUMBERED.KSF").sampleNumber, 4'294'967'295u);
    EXPECT_EQ(writtenFileBytes(folder / "SAME.KSF"), ksf.bytes());
    EXPECT_FALSE(holdsTemporary(folder.path()));
}

// Global because the replacement write function is a plain function and cannot capture a local
// counter.
std::atomic<int> countedWrites{0};

// Hands the call on and returns writev's result as it is, so short writes and errors reach the
// writer unchanged.
ssize_t countingWrite(int descriptor, const iovec* pieces, int count) {
    ++countedWrites;
    return ::writev(descriptor, pieces, count);
}

// A bank is renumbered by the hundred files: the chunk headers and the number go out with the audio after
// them instead of each in a write of its own, so a copy makes about as many writes as a plain copy.
TEST(KorgSampleNumberWriter, WritesTheCopyInAsManyWritesAsItsLargePieces) {
    test::TemporaryDirectory folder;
    const KSFFixture ksf(12, "Kick", KSFFixture::ramp(700'000)); // 1.4 MB of audio: two pieces of a copy
    const fs::path source = ksf.write(folder.path(), "SOURCE.KSF");
    // Reset here since the counter lives as long as the program and would keep the writes of an
    // earlier run.
    countedWrites = 0;
    const WriteFunction previous = replaceWriteFunction(countingWrite);
    KorgSampleNumberWriter::writeSample(source, folder / "RENUMBERED.KSF", 99);
    // The former function goes back before anything else is written, so the count covers this one
    // copy.
    replaceWriteFunction(previous);

    // Two pieces of audio plus one spare write. If headers, number and audio went out separately,
    // a copy would need more than three.
    EXPECT_LE(countedWrites.load(), 3);
    // The expected file is built anew with number 99, so joining the pieces must not have moved or
    // lost a byte.
    KSFFixture renumbered(99, "Kick", KSFFixture::ramp(700'000));
    EXPECT_EQ(writtenFileBytes(folder / "RENUMBERED.KSF"), renumbered.bytes());
}

// Every refusal leaves neither a target nor a temporary behind.
TEST(KorgSampleNumberWriter, RefusesBrokenFilesNumbersAndTargets) {
    struct Row {
        std::string name;
        std::function<Bytes()> source; // empty: no source file at all
        std::int64_t number;
        std::function<void(const fs::path& source, const fs::path& target)> prepare;
        std::string expected;
    };
    // Returns a function that builds the bytes when a row runs. The change is captured by value
    // because that function outlives the call that made it.
    const auto kmp = [](const std::function<void(KMPFixture&)>& change) {
        return [change] {
            KMPFixture fixture(1, "Piano", {"A.KSF"});
            change(fixture);
            return fixture.bytes();
        };
    };
    const auto plain = kmp([](KMPFixture&) {});
    // Adds bytes after the last chunk. One and seven are the shortest and the longest tail that
    // cannot hold the eight bytes of a chunk header.
    const auto withTail = [](std::size_t count) {
        return [count] {
            Bytes bytes = KMPFixture(1, "Piano", {"A.KSF"}).bytes();
            bytes.resize(bytes.size() + count, 0xEE);
            return bytes;
        };
    };
    // In the two rows without a source the number is refused before the file is opened; opening it
    // first would end in a FileError. 4,294,967,296 is 2^32, the first value that no longer fits.
    // A link at the target counts as an existing target and is not followed, as writing through it
    // would overwrite the source.
    const std::vector<Row> rows{
        {"two number chunks",
         kmp([](KMPFixture& f) { f.chunks.push_back(f.chunk("MNO1")); }),
         5,
         {},
         kUnsupportedLayout},
        {"no number chunk",
         kmp([](KMPFixture& f) { std::erase_if(f.chunks, [](const auto& c) { return c.tag == "MNO1"; }); }),
         5,
         {},
         kUnsupportedLayout},
        {"number chunk of 8 bytes",
         kmp([](KMPFixture& f) { f.chunk("MNO1").payload.resize(8); }),
         5,
         {},
         kUnsupportedLayout},
        {"one stray byte", withTail(1), 5, {}, kUnsupportedLayout},
        {"seven stray bytes", withTail(7), 5, {}, kUnsupportedLayout},
        {"number above 32 bits, no source", {}, 4'294'967'296, {}, kUnsupportedLayout},
        {"negative number, no source", {}, -1, {}, kUnsupportedLayout},
        {"existing target", plain, 5,
         [](const fs::path&, const fs::path& target) { test::writeFixtureFile(target, "kept"); },
         kFileExists},
        {"target is a link to the source", plain, 5,
         [](const fs::path& source, const fs::path& target) { fs::create_symlink(source, target); },
         kFileExists},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TemporaryDirectory folder;
        const fs::path source = folder / "SOURCE.KMP";
        const fs::path target = folder / "TARGET.KMP";
        if (row.source) {
            test::writeFixtureFile(source, row.source());
        }
        if (row.prepare) {
            row.prepare(source, target);
        }
        // Listed after the row's preparation, so a planted target or link belongs to the state
        // that has to remain.
        const std::set<std::string> before = test::folderEntries(folder.path());

        EXPECT_EQ(outcome([&] { KorgSampleNumberWriter::writeMultisample(source, target, row.number); }),
                  row.expected);
        EXPECT_EQ(test::folderEntries(folder.path()), before);
        // The source must come through a refusal unchanged, which matters most where the target is
        // a link to it.
        if (row.source) {
            EXPECT_EQ(writtenFileBytes(source), row.source());
        }
    }
}

TEST(KorgSampleNumberWriter, RefusesASourceRewrittenWhileItIsCopied) {
    test::TemporaryDirectory folder;
    const KSFFixture ksf(3, "Pad", KSFFixture::ramp(2'000));
    const fs::path source = ksf.write(folder.path(), "SOURCE.KSF");
    bool rewritten = false;
    // The rewrite happens once, during the first read of the source, after the writer has opened
    // it.
    const test::ChunkReads reads([&](const fs::path& file) {
        if (file == source && !rewritten) {
            rewritten = true;
            // Same size and layout, so that only the changed modification time can tell.
            test::writeFixtureFile(source, KSFFixture(3, "Pad", KSFFixture::ramp(2'000, 9)).bytes());
            // Ten seconds is far more than the resolution of file times, so the stamp differs even
            // if the rewrite falls into the same tick.
            fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(10));
        }
    });

    EXPECT_EQ(outcome([&] { KorgSampleNumberWriter::writeSample(source, folder / "TARGET.KSF", 9); }),
              kUnsupportedLayout);
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"SOURCE.KSF"});
}

TEST(KorgSampleNumberWriter, KeepsATargetThatAppearsWhileItCopies) {
    test::TemporaryDirectory folder;
    const fs::path source = KSFFixture(3, "Pad", KSFFixture::ramp(100)).write(folder.path(), "SOURCE.KSF");
    const fs::path target = folder / "TARGET.KSF";
    // The target is missing when the copy starts and planted while it runs, so the refusal must
    // come from the step that puts the finished copy in place.
    const test::ChunkReads reads([&](const fs::path&) {
        if (!fs::exists(target)) {
            test::writeFixtureFile(target, "planted");
        }
    });

    EXPECT_EQ(outcome([&] { KorgSampleNumberWriter::writeSample(source, target, 9); }), kFileExists);
    EXPECT_EQ(test::fileText(target), "planted");
    // The exact listing shows that the finished but unwanted copy was removed too.
    EXPECT_EQ(test::folderEntries(folder.path()), (std::set<std::string>{"SOURCE.KSF", "TARGET.KSF"}));
}

TEST(KorgSampleNumberWriter, CancellationLeavesNothingBehind) {
    test::TemporaryDirectory folder;
    const fs::path source = KMPFixture(1, "Piano", {"A.KSF", "B.KSF"}).write(folder.path(), "SOURCE.KMP");
    std::stop_source stop;
    const CancellationScope scope(stop.get_token());
    // The file is small, so the stop may come with its only read; it must still be noticed before
    // the target appears.
    const test::ChunkReads reads([&](const fs::path&) { stop.request_stop(); });

    EXPECT_THROW(KorgSampleNumberWriter::writeMultisample(source, folder / "TARGET.KMP", 2), Cancelled);
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"SOURCE.KMP"});
}

// The stream behind the writer, on files no sample reader would accept.
TEST(SampleChunks, NormalizedHashZeroesOnlyTheNumberAndCopiesForeignChunks) {
    test::TemporaryDirectory folder;
    KSFFixture ksf(77, "Bass", KSFFixture::ramp(100));
    // The foreign chunk has a tag with a byte outside ASCII and an odd payload length, and it
    // stands before the number. The reader must step over it by its stored size and still include
    // it in the hash.
    ksf.chunks.insert(ksf.chunks.begin(), {"\xC4XYZ", Bytes{1, 2, 3}, std::nullopt});
    const fs::path first = test::writeFixtureFile(folder / "A.KSF", ksf.bytes());
    ksf.chunk("SNO1").payload = {0, 0, 0, 5};
    const fs::path second = test::writeFixtureFile(folder / "B.KSF", ksf.bytes());
    ksf.chunk("SNO1").payload = {0, 0, 0, 0};
    // The reference is the plain SHA-256 of the same file with its number stored as zero. Numbers
    // 77 and 5 must both lead to it.
    const std::string zeroed = SHA256::hexDigest(ksf.bytes());

    EXPECT_EQ(SampleChunks::normalizedHash(first, "SNO1"), zeroed);
    EXPECT_EQ(SampleChunks::normalizedHash(second, "SNO1"), zeroed);
    // One flipped bit in the name must change the digest, as nothing but the number is left out.
    ksf.chunk("NAME").payload[0] ^= 1;
    const fs::path third = test::writeFixtureFile(folder / "C.KSF", ksf.bytes());
    EXPECT_NE(SampleChunks::normalizedHash(third, "SNO1"), zeroed);
}

// Inside one operation an unchanged file is read once per tag; a file whose stamp changed is read again.
TEST(SampleChunks, NormalizedHashReadsAnUnchangedFileOncePerOperation) {
    test::TemporaryDirectory folder;
    const fs::path file =
        test::writeFixtureFile(folder / "A.KSF", KSFFixture(3, "Bass", KSFFixture::ramp(50)).bytes());
    // Computed before the scope opens, so it is a reference that no remembered value can influence
    // and the scope starts without knowing the file.
    const std::string first = SampleChunks::normalizedHash(file, "SNO1");

    const test::VolumeTrustOverride trust(true);
    const FileHashScope operation;
    const test::ChunkReads reads;
    EXPECT_EQ(SampleChunks::normalizedHash(file, "SNO1"), first);
    const int once = reads.count("A.KSF");
    EXPECT_GT(once, 0);
    EXPECT_EQ(SampleChunks::normalizedHash(file, "SNO1"), first);
    EXPECT_EQ(reads.count("A.KSF"), once);

    // 60 values instead of 50 change the size as well, so the new stamp does not depend on the
    // modification time alone.
    const Bytes longer = KSFFixture(3, "Bass", KSFFixture::ramp(60)).bytes();
    test::writeFixtureFile(file, longer);
    EXPECT_NE(SampleChunks::normalizedHash(file, "SNO1"), first);
    EXPECT_GT(reads.count("A.KSF"), once);
}

// The read that takes the normalised digest also gives the file's own, which the operation's later hashes
// answer; the digest of a file the operation hashed before stays the one it holds.
TEST(SampleChunks, NormalizedHashLeavesTheFilesOwnDigestToTheOperationsLaterHashes) {
    test::TemporaryDirectory folder;
    // Two files with equal bytes let the test try both orders: A is normalised first and then
    // hashed, B is hashed first and then normalised.
    const Bytes bytes = KSFFixture(3, "Bass", KSFFixture::ramp(50)).bytes();
    const fs::path first = test::writeFixtureFile(folder / "A.KSF", bytes);
    const fs::path second = test::writeFixtureFile(folder / "B.KSF", bytes);
    const std::string own = SHA256::hexDigest(bytes);
    const std::string normalized = SampleChunks::normalizedHash(first, "SNO1");

    const test::VolumeTrustOverride trust(true);
    const FileHashScope operation;
    const test::ChunkReads reads;
    EXPECT_EQ(SampleChunks::normalizedHash(first, "SNO1"), normalized);
    const int normalizedFirst = reads.count("A.KSF");
    EXPECT_EQ(FileStager::hashFile(first), own);
    // An equal count means hashFile took its answer from the normalising read and did not open the
    // file again.
    EXPECT_EQ(reads.count("A.KSF"), normalizedFirst);

    EXPECT_EQ(FileStager::hashFile(second), own);
    EXPECT_EQ(SampleChunks::normalizedHash(second, "SNO1"), normalized);
    // Counted after both reads of B. The later hash must add none, so normalising did not push out
    // the digest already held.
    const int hashedFirst = reads.count("B.KSF");
    EXPECT_EQ(FileStager::hashFile(second), own);
    EXPECT_EQ(reads.count("B.KSF"), hashedFirst);
}

TEST(SampleChunks, NormalizedHashRefusesBrokenFraming) {
    const auto changed = [](const std::function<void(KSFFixture&)>& change) {
        KSFFixture ksf(1, "Snare", KSFFixture::ramp(10));
        change(ksf);
        return ksf.bytes();
    };
    Bytes withTail = KSFFixture(1, "Snare", KSFFixture::ramp(10)).bytes();
    withTail.insert(withTail.end(), {'S', 'M', 'D'});
    // The changed declaration claims 1,000,000 bytes for a payload of ten values, so its chunk
    // ends far beyond the file. The three stray bytes 'S', 'M', 'D' do not even make a whole tag.
    // Every row has to end in a refusal, not in a digest of the part that could be read.
    const std::vector<std::pair<std::string, Bytes>> rows{
        {"no number chunk", changed([](KSFFixture& f) {
             std::erase_if(f.chunks, [](const auto& c) { return c.tag == "SNO1"; });
         })},
        {"two number chunks", changed([](KSFFixture& f) { f.chunks.push_back(f.chunk("SNO1")); })},
        {"number of 8 bytes", changed([](KSFFixture& f) { f.chunk("SNO1").payload.resize(8); })},
        {"chunk longer than the file",
         changed([](KSFFixture& f) { f.chunk("SMD1").sizeOverride = 1'000'000; })},
        {"three stray bytes", withTail},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        test::TemporaryDirectory folder;
        const fs::path file = test::writeFixtureFile(folder / "S.KSF", bytes);
        EXPECT_EQ(outcome([&] { SampleChunks::normalizedHash(file, "SNO1"); }), kUnsupportedLayout);
    }
}

} // namespace
} // namespace tessaro
