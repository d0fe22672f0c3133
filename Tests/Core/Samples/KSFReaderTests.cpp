/*
 * Writes sample files with KSFFixture, changes them by field or by chunk, and checks the KSFInfo
 * or the error that KSFReader::read() gives. The reader works on a path and describes the audio by
 * offset, size and frame count, so files are written to a temporary folder first. Unlike a KMP, a
 * KSF has a fixed chunk order, which several rows rely on. SampleReadError stands for bad contents
 * and FileError for a path that is no readable regular file. The last test covers the trimming of
 * name fields that SampleFileName does.
 */
#include "Samples/KSFReader.h"
#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KSFFixture;
using SampleReadCase = SampleReadError::Case;

// Text beyond 16 characters is cut, and shorter text is followed by zero bytes from the empty
// initialiser.
std::array<std::uint8_t, 16> sampleNameField(std::string_view text) {
    std::array<std::uint8_t, 16> field{};
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
    return field;
}

TEST(KSFReader, ReadsEveryHeaderFieldWithoutTheAudio) {
    const test::TemporaryDirectory folder;
    KSFFixture fixture(0xFFFF'FFFF, "unused", KSFFixture::ramp(3), 44'100);
    // Sixteen characters fill the field with no NUL to end it, so the reader must stop at the
    // field's end. The loop values from 2^31 upwards check for unsigned reading; they lie far past
    // the 3 frames and come back as they stand.
    fixture.setSampleNameField(sampleNameField("ABCDEFGHIJKLMNOP"))
        .setDisplayName("  Piano \xE9 ")
        .setLoop(1, 2, 0x8000'0000, 0xFFFF'FFFE)
        .setDataByte(KSFFixture::kAttributesOffset, 0xE1)
        .setDataByte(KSFFixture::kLoopTuneOffset, 0xF6);
    const fs::path path = fixture.write(folder.path());

    const KSFInfo info = KSFReader::read(path);
    // The raw byte F6 is 246, or -10 as a signed byte. E1 is 1110 0001 in binary, which switches
    // on the four flags tested below. The audio starts at byte 104 and takes 6 bytes: 3 frames of
    // one channel with 2 bytes each.
    const KSFInfo expected{path,
                           std::nullopt,
                           4'294'967'295u,
                           "ABCDEFGHIJKLMNOP",
                           "Piano \xC3\xA9",
                           1,
                           2,
                           0x8000'0000,
                           0xFFFF'FFFE,
                           44'100,
                           0xE1,
                           -10,
                           1,
                           16,
                           3,
                           104,
                           6};
    EXPECT_EQ(info, expected);
    EXPECT_TRUE(info.hasPlaybackGain12dB() && info.secondStartDisabled() && info.reversePlayback() &&
                info.loopDisabled());
}

TEST(KSFReader, AcceptsTheSmallestFileAndNamesEndingAtTheirFirstNUL) {
    const test::TemporaryDirectory folder;
    KSFFixture fixture;
    fixture.setSampleNameField(sampleNameField(std::string_view("AB\0CD", 5)));
    const fs::path path = fixture.write(folder.path());
    // Guards the test's premise: the default fixture has no audio and must lie exactly on the
    // lower limit.
    ASSERT_EQ(fs::file_size(path), KSFReader::kMinimumFileBytes);
    const KSFInfo info = KSFReader::read(path);
    EXPECT_EQ(info.sampleName, "AB");
    EXPECT_EQ(info.audioBytes, 0u);
    EXPECT_FALSE(info.hasPlaybackGain12dB() || info.loopDisabled());
}

TEST(KSFReader, ReadsASharedAudioLinkWithItsPaddingRemoved) {
    const test::TemporaryDirectory folder;
    KSFFixture fixture(1, "Linked", KSFFixture::ramp(4));
    fixture.setSharedFileField(test::sampleFileNameField("  smp01.ksf"));
    const KSFInfo info = KSFReader::read(fixture.write(folder.path()));
    // The padding goes but the lower case stays. The header keeps the frame count of audio held by
    // the other file, while this file has none, so the audio offset points to its own end.
    EXPECT_EQ(info.smfFilename, "smp01.ksf");
    EXPECT_EQ(info.frameCount, 4u) << "the frames of the shared audio";
    EXPECT_EQ(info.audioBytes, 0u);
    EXPECT_EQ(info.audioOffset, fs::file_size(info.fileURL));
}

// Faults in chunks or values give unsupportedLayout, whereas a faulty shared name in an otherwise
// sound file gives invalidReference.
TEST(KSFReader, RefusesEveryDepartureFromTheLayout) {
    struct Row {
        const char* fault;
        std::function<void(KSFFixture&)> change;
        SampleReadCase expected;
    };
    // Inserts before the first chunk with the given tag. Both arguments are captured by value
    // because the lambda runs after the helper has returned.
    const auto insertBefore = [](std::string before, test::SampleChunk chunk) {
        return [before, chunk](KSFFixture& f) {
            f.chunks.insert(
                std::find_if(f.chunks.begin(), f.chunks.end(), [&](auto& c) { return c.tag == before; }),
                chunk);
        };
    };
    const auto resize = [](std::string tag, std::size_t size) {
        return [tag, size](KSFFixture& fixture) { fixture.chunk(tag).payload.resize(size); };
    };
    const auto dataByte = [](std::size_t offset, std::uint8_t value) {
        return [offset, value](KSFFixture& fixture) { fixture.setDataByte(offset, value); };
    };
    const auto sharedName = [](std::string name) {
        return [name](KSFFixture& fixture) { fixture.setSharedFileField(test::sampleFileNameField(name)); };
    };
    const std::vector<Row> rows = {
        {"chunk between NAME and SMD1", insertBefore("SMD1", {"XTRA", Bytes{}, {}}),
         SampleReadCase::unsupportedLayout},
        {"trailing chunk",
         [](KSFFixture& f) {
             f.chunks.push_back({"SMD1", Bytes(12), {}});
         },
         SampleReadCase::unsupportedLayout},
        {"sixth chunk after a shared-audio file's five",
         [](KSFFixture& f) {
             // A shared-audio file has five chunks where a plain one has four, so the sixth is the
             // first that is too many.
             f.shareAudioOf("A.KSF");
             f.chunks.push_back({"XTRA", Bytes{}, {}});
         },
         SampleReadCase::unsupportedLayout},
        {"repeated NAME", insertBefore("SMD1", {"NAME", Bytes(24), {}}), SampleReadCase::unsupportedLayout},
        {"SNO1 before SMP1", [](KSFFixture& f) { std::swap(f.chunks[0], f.chunks[1]); },
         SampleReadCase::unsupportedLayout},
        {"SMF1 after SMD1",
         [](KSFFixture& f) {
             // The link has a valid name and size; its place behind the audio chunk is what is
             // wrong.
             const auto name = test::sampleFileNameField("A.KSF");
             f.chunks.push_back({"SMF1", Bytes(name.begin(), name.end()), {}});
         },
         SampleReadCase::unsupportedLayout},
        {"missing SNO1", [](KSFFixture& f) { f.chunks.erase(f.chunks.begin() + 1); },
         SampleReadCase::unsupportedLayout},
        {"tag not ASCII", [](KSFFixture& f) { f.chunk("NAME").tag = "N\xC1ME"; },
         SampleReadCase::unsupportedLayout},
        {"chunk longer than the file", [](KSFFixture& f) { f.chunk("SMD1").sizeOverride = 13; },
         SampleReadCase::unsupportedLayout},
        {"SMP1 of 31 bytes", resize("SMP1", 31), SampleReadCase::unsupportedLayout},
        {"SNO1 of 5 bytes", resize("SNO1", 5), SampleReadCase::unsupportedLayout},
        {"NAME of 25 bytes", resize("NAME", 25), SampleReadCase::unsupportedLayout},
        {"SMF1 of 13 bytes",
         [](KSFFixture& f) {
             f.shareAudioOf("A.KSF");
             // Twelve bytes of name plus one: the field has a fixed size, and a zero byte at the
             // end is not taken as padding.
             f.chunk("SMF1").payload.push_back(0);
         },
         SampleReadCase::unsupportedLayout},
        {"SMD1 of 11 bytes", [](KSFFixture& f) { f.shareAudioOf("A.KSF").chunk("SMD1").payload.resize(11); },
         SampleReadCase::unsupportedLayout},
        {"sample rate 0", [](KSFFixture& f) { f.setDataU32(KSFFixture::kRateOffset, 0); },
         SampleReadCase::unsupportedLayout},
        {"two channels", dataByte(KSFFixture::kChannelsOffset, 2), SampleReadCase::unsupportedLayout},
        {"8 bits", dataByte(KSFFixture::kBitsOffset, 8), SampleReadCase::unsupportedLayout},
        {"attribute bit 1", dataByte(KSFFixture::kAttributesOffset, 0x02), SampleReadCase::unsupportedLayout},
        {"attribute bit 4", dataByte(KSFFixture::kAttributesOffset, 0x10), SampleReadCase::unsupportedLayout},
        {"frame count above the audio", [](KSFFixture& f) { f.setDataU32(KSFFixture::kFrameCountOffset, 9); },
         SampleReadCase::unsupportedLayout},
        {"shared link with audio of its own",
         [](KSFFixture& f) {
             f.shareAudioOf("A.KSF");
             // 12 header bytes plus 8 frames of 2 bytes make 28. With a link to another file's
             // audio the chunk must end after the 12.
             f.chunk("SMD1").payload.resize(12 + 2 * 8);
         },
         SampleReadCase::unsupportedLayout},
        {"shared name with a folder part", sharedName("DIR/A.KSF"), SampleReadCase::invalidReference},
        {"shared name with another extension", sharedName("A.WAV"), SampleReadCase::invalidReference},
        {"shared name not ASCII", sharedName("\xE9.KSF"), SampleReadCase::invalidReference},
        {"shared name empty", sharedName(""), SampleReadCase::invalidReference},
    };
    const test::TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // The 8 frames add 16 bytes to the 104 of a file without audio. Losing the whole SNO1
        // chunk, 12 bytes with its header, still leaves 108, so the minimum size cannot be what
        // refuses that row.
        KSFFixture fixture(1, "Sample", KSFFixture::ramp(8)); // long enough to stay above 104 bytes
        row.change(fixture);
        const fs::path path = fixture.write(folder.path());
        EXPECT_EQ(test::caughtErrorCase<SampleReadError>([&] { KSFReader::read(path); }), row.expected);
    }
}

TEST(KSFReader, RefusesAFileOneByteShortOrLong) {
    const test::TemporaryDirectory folder;
    Bytes bytes = KSFFixture().bytes();
    // One zero byte behind the last chunk is too short to be another chunk, and it must not be
    // ignored either.
    bytes.push_back(0);
    const fs::path longer = test::writeFixtureFile(folder / "Long.KSF", bytes);
    test::expectErrorCase<SampleReadError>([&] { KSFReader::read(longer); },
                                           SampleReadCase::unsupportedLayout);
    bytes.resize(KSFReader::kMinimumFileBytes - 1);
    const fs::path shorter = test::writeFixtureFile(folder / "Short.KSF", bytes);
    test::expectErrorCase<SampleReadError>([&] { KSFReader::read(shorter); },
                                           SampleReadCase::unsupportedLayout);
}

TEST(KSFReader, PassesOnTheFileSystemError) {
    const test::TemporaryDirectory folder;
    EXPECT_THROW(KSFReader::read(folder / "missing.KSF"), FileError);
    EXPECT_THROW(KSFReader::read(folder.path()), FileError);
}

// A pipe or a device in place of a sample was once refused as "Systemfehler 22.".
TEST(KSFReader, RefusesWhatIsNoRegularFileSayingSo) {
    const test::TemporaryDirectory folder;
    // Opening a pipe for reading blocks by default until a writer appears, so the reader has to
    // refuse it by its type without waiting for data.
    ASSERT_EQ(::mkfifo((folder / "Pipe.KSF").c_str(), 0600), 0);
    EXPECT_EQ(test::caughtSentence([&] { KSFReader::read(folder / "Pipe.KSF"); }),
              "Lesen von „Pipe.KSF“ nicht möglich: Der Pfad ist keine gewöhnliche Datei.");
    // A device is refused in the same words; the message names the last path component alone.
    EXPECT_EQ(test::caughtSentence([&] { KSFReader::read("/dev/null"); }),
              "Lesen von „null“ nicht möglich: Der Pfad ist keine gewöhnliche Datei.");
}

TEST(KSFReader, ParsesAnUnchangedReadOnlyFileOncePerScope) {
    const test::TemporaryDirectory folder;
    const fs::path path = KSFFixture(9, "Once", KSFFixture::ramp(2)).write(folder.path());
    fs::permissions(path, fs::perms::owner_read);
    const test::VolumeTrustOverride trust(true);

    const KSFInfo outside = KSFReader::read(path);
    const FileHashScope scope;
    FileHashEvidence& evidence = *FileHashScope::current();
    // This read fills the memo that is looked up below; the one before it ran without a scope.
    EXPECT_EQ(KSFReader::read(path), outside);

    const std::optional<std::string> identity = test::sampleFileIdentity(path);
    ASSERT_TRUE(identity);
    // KMPReader's entries are kept under the identity alone. KSFInfo also holds the path, so with
    // two links to one file a shared entry would return the wrong path for one of them.
    const std::string key = path.string() + "/" + *identity;
    ASSERT_EQ(evidence.remembered<KSFInfo>(key), outside) << "stored under the path and the file identity";

    // A planted value shows that the second read trusts the memo instead of parsing again.
    KSFInfo planted = outside;
    planted.displayName = "Planted";
    evidence.remember(key, planted);
    EXPECT_EQ(KSFReader::read(path), planted);
}

TEST(SampleFileName, TrimsANameFieldOfPaddingOnBothEndsOnly) {
    const auto field = [](std::string_view text) {
        std::array<std::uint8_t, 12> bytes{};
        std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
        return bytes;
    };
    using namespace std::string_literals;
    // The s suffix keeps NULs that a plain literal would lose on conversion. Blanks and NULs are
    // trimmed from both ends, mixed or not, while those inside the name stay. An all-blank field
    // gives an empty name, whereas a byte outside ASCII gives no name at all.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"PIANO.KSF", "PIANO.KSF"},
        {"  A B.KSF \0 "s, "A B.KSF"},
        {"\0\0A\0B.KSF"s, "A\0B.KSF"s},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"", ""},
        {"    ", ""},
        {"PIANO\xE9.KSF", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // Kept in a variable because the view returned below points into these bytes; a temporary
        // would be gone before the comparison.
        const std::array<std::uint8_t, 12> bytes = field(text);
        EXPECT_EQ(SampleFileName::asciiName(bytes), expected);
        const std::optional<std::string_view> view = SampleFileName::asciiNameView(bytes);
        // Both functions must agree; the view is copied into a string so that the optionals can be
        // compared.
        EXPECT_EQ(view ? std::optional<std::string>(*view) : std::nullopt, expected);
    }
}

} // namespace
} // namespace tessaro
