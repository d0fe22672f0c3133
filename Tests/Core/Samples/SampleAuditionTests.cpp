/*
 * Builds KSFPreview objects from small KSF files and checks the temporary WAV each one prepares,
 * byte by byte, along with its volume, playback and cleanup. Each test writes its samples below a
 * temporary root and passes in a fake player, whose calls land in a log that the test still holds
 * after the preview is destroyed. The WAV has to be complete before the player opens it and gone
 * once the preview is destroyed or its construction fails.
 */
#include "Samples/KSFReader.h"
#include "Samples/SampleAudition.h"
#include "Support/Files.h"
#include "Support/UUID.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KSFFixture;
using PreviewCase = PreviewError::Case;

// What the fake player saw; shared with the test so that it stays readable after the preview is gone.
struct PlayerLog {
    // Stays empty until an open succeeds, because a failing open throws before it is set.
    std::optional<fs::path> opened;
    // Taken inside open(), since a look at the disk after the constructor could not show that the
    // WAV was there in time.
    bool fileExistedWhenOpened = false;
    bool playing = false;
    int position = 0;
    // Starts at 1, so the 0.5 expected of a new preview cannot be mistaken for the fake's own
    // default.
    float volume = 1;
    int stops = 0;
    bool failToOpen = false;
};

class FakePlayer : public AudioFilePlayer {
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : log_(std::move(log)) {}
    void open(const fs::path& wavFile) override {
        if (log_->failToOpen) {
            throw std::runtime_error("no audio device");
        }
        log_->opened = wavFile;
        log_->fileExistedWhenOpened = fs::exists(wavFile);
    }
    void play() override {
        log_->playing = true;
        // Each play() moves the position on by 100, which makes a later rewind to 0 visible.
        log_->position += 100;
    }
    void stop() override {
        log_->playing = false;
        log_->position = 0;
        ++log_->stops;
    }
    bool isPlaying() const override { return log_->playing; }
    std::optional<std::string> failure() const override { return std::nullopt; }
    float volume() const override { return log_->volume; }
    void setVolume(float volume) override { log_->volume = volume; }

private:
    std::shared_ptr<PlayerLog> log_;
};

class SampleAudition : public ::testing::Test {
protected:
    // Every call makes a new player over the same log: the preview takes ownership of the player
    // while the test goes on reading what it did.
    std::unique_ptr<AudioFilePlayer> player() { return std::make_unique<FakePlayer>(log); }

    // The little-endian 16-bit value at sample index `index` of a WAV's data.
    static std::int16_t wavSample(const Bytes& wav, std::size_t index) {
        // Audio starts after the 44 header bytes, so index 1 is read from bytes 46 and 47. The
        // bytes FE FF combine to 0xFFFE, which the cast turns into -2.
        return static_cast<std::int16_t>(wav.at(44 + 2 * index) | (wav.at(45 + 2 * index) << 8));
    }
    static std::uint32_t u32LE(const Bytes& wav, std::size_t offset) {
        // The top byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or
        // more would be shifted into the sign bit.
        return wav.at(offset) | (wav.at(offset + 1) << 8) | (wav.at(offset + 2) << 16) |
               (std::uint32_t{wav.at(offset + 3)} << 24);
    }
    static std::uint16_t u16LE(const Bytes& wav, std::size_t offset) {
        return static_cast<std::uint16_t>(wav.at(offset) | (wav.at(offset + 1) << 8));
    }
    // Checks the whole 44-byte header, where `data` is the length of the audio in bytes. Three
    // mono samples give data 6, a file of 50 bytes and a RIFF size of 42.
    static void expectHeader(const Bytes& wav, std::uint16_t channels, std::uint32_t rate,
                             std::uint32_t data) {
        // Comes first because the string ranges below need at least 44 bytes. A failure leaves
        // this helper but not the calling test, which carries on with its own checks.
        ASSERT_EQ(wav.size(), 44 + data);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        // The RIFF size leaves out the first 8 bytes of the file, so 36 header bytes count along
        // with the audio.
        EXPECT_EQ(u32LE(wav, 4), data + 36);
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(u32LE(wav, 16), 16u);
        EXPECT_EQ(u16LE(wav, 20), 1);
        EXPECT_EQ(u16LE(wav, 22), channels);
        EXPECT_EQ(u32LE(wav, 24), rate);
        // Bytes per second at two bytes per sample: 48,000 Hz stereo gives 192,000.
        EXPECT_EQ(u32LE(wav, 28), rate * channels * 2);
        EXPECT_EQ(u16LE(wav, 32), channels * 2);
        EXPECT_EQ(u16LE(wav, 34), 16);
        EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
        EXPECT_EQ(u32LE(wav, 40), data);
    }

    // Members are built in this order and destroyed in reverse, so the override is in force before
    // `root` is created and until after it is gone.
    test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory root; // inside the overridden folder, beside the previews
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
};

TEST_F(SampleAudition, ConvertsAMonoSampleAndDeletesTheFileWithThePreview) {
    const fs::path sample = KSFFixture(1, "Mono", {1, -2, 0x1234}, 44'100).write(root.path());
    // The root does not exist, which shows that a sample with its own audio needs no search there.
    // The preview is held by pointer so that it can be destroyed in mid-test.
    auto preview = std::make_shared<KSFPreview>(sample, root / "not examined", player());

    const fs::path wavPath = preview->temporaryWAV();
    EXPECT_EQ(wavPath.parent_path(), fs::temp_directory_path());
    const std::string name = wavPath.filename().string();
    // Prefix, UUID and extension make 55 characters. This is asserted because substr() below
    // throws if the name is too short.
    ASSERT_EQ(name.size(), 15 + 36 + 4);
    EXPECT_EQ(name.substr(0, 15), "kronos-preview-");
    // Parsing and writing the UUID again returns the same text only if the name already uses the
    // spelling of toString().
    EXPECT_EQ(UUID::fromString(name.substr(15, 36))->toString(), name.substr(15, 36)) << "upper-case UUID";
    EXPECT_EQ(name.substr(51), ".wav");
    EXPECT_EQ(log->opened, wavPath);
    EXPECT_TRUE(log->fileExistedWhenOpened);
    EXPECT_FLOAT_EQ(preview->volume(), 0.5F);

    const Bytes wav = readWholeFile(wavPath, 1 << 20);
    expectHeader(wav, 1, 44'100, 6);
    EXPECT_EQ(wavSample(wav, 0), 1);
    EXPECT_EQ(wavSample(wav, 1), -2);
    // The two bytes differ, so a swapped byte order would show up as 0x3412.
    EXPECT_EQ(wavSample(wav, 2), 0x1234);

    preview->play();
    EXPECT_TRUE(preview->player().isPlaying());
    preview.reset();
    EXPECT_FALSE(fs::exists(wavPath));
    EXPECT_FALSE(log->playing) << "the player is stopped when the preview goes away";
}

TEST_F(SampleAudition, ASampleWithoutAudioBecomesAHeaderOnlyWAV) {
    const KSFPreview preview(KSFFixture().write(root.path()), root.path(), player());
    expectHeader(readWholeFile(preview.temporaryWAV(), 1 << 20), 1, 48'000, 0);
}

TEST_F(SampleAudition, FindsSharedAudioFourLevelsDownIgnoringLetterCase) {
    fs::create_directories(root / "Bank/Deep/Er");
    fs::create_directories(root / "Bank/MS");
    // Bank, Deep, Er and the file itself make the four levels. The reference below spells the name
    // in the opposite case.
    KSFFixture(2, "Shared", {7, 8}).write(root / "Bank/Deep/Er", "shared.KSF");
    const fs::path linked =
        KSFFixture(1, "Linked", {0, 0}).shareAudioOf("SHARED.ksf").write(root / "Bank/MS", "L.KSF");

    const KSFPreview preview(linked, root.path(), player());
    const Bytes wav = readWholeFile(preview.temporaryWAV(), 1 << 20);
    expectHeader(wav, 1, 48'000, 4);
    EXPECT_EQ(wavSample(wav, 0), 7);
    EXPECT_EQ(wavSample(wav, 1), 8);
}

TEST_F(SampleAudition, RefusesSharedAudioThatIsMissingAmbiguousLinkedOnOrAtAnotherRate) {
    fs::create_directories(root / "A");
    fs::create_directories(root / "B");
    const test::TemporaryDirectory outside;
    const auto link = [](const char* target, std::uint32_t rate = 48'000) {
        return KSFFixture(1, "Linked", {}, rate).shareAudioOf(target);
    };
    // The two names differ only in case, and separate folders let both files exist even on a file
    // system that ignores case.
    KSFFixture().write(root / "A", "Twice.KSF");
    KSFFixture().write(root / "B", "twice.ksf");
    link("Other.KSF").write(root / "A", "Onward.KSF");
    KSFFixture(2, "Slow", {1}, 44'100).write(root / "A", "Slow.KSF");
    // Lies within reach of the search, so the refusal in its row comes from where the referring
    // sample lies.
    KSFFixture().write(root / "A", "Near.KSF");
    fs::create_directories(root / "A/B/C/D");
    KSFFixture().write(root / "A/B/C/D", "Deep.KSF");
    struct Row {
        const char* fault;
        fs::path sample;
        PreviewCase expected;
    };
    // The samples are written while the table is built, hence a file name of its own for each. In
    // the last row 0x80000000 Hz times 2 bytes is 2^32, one more than the header's 32-bit byte
    // rate can hold.
    const std::vector<Row> rows = {
        {"no file of that name", link("None.KSF").write(root.path(), "L1.KSF"),
         PreviewCase::missingOrAmbiguousSharedAudio},
        {"two files of that name", link("TWICE.KSF").write(root.path(), "L2.KSF"),
         PreviewCase::missingOrAmbiguousSharedAudio},
        {"shared file linked onward", link("onward.ksf").write(root.path(), "L3.KSF"),
         PreviewCase::missingOrAmbiguousSharedAudio},
        {"shared file five levels down", link("Deep.KSF").write(root.path(), "L6.KSF"),
         PreviewCase::missingOrAmbiguousSharedAudio},
        {"sample outside the root", link("Near.KSF").write(outside.path(), "L4.KSF"),
         PreviewCase::missingOrAmbiguousSharedAudio},
        {"shared audio at 44.1 kHz for 48 kHz", link("Slow.KSF").write(root.path(), "L5.KSF"),
         PreviewCase::mismatchedSampleRate},
        {"rate too high for the header", KSFFixture(1, "Fast", {1}, 0x8000'0000).write(root.path(), "F.KSF"),
         PreviewCase::unsupportedSize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        EXPECT_EQ(test::caughtErrorCase<PreviewError>([&] { KSFPreview(row.sample, root.path(), player()); }),
                  row.expected);
    }
    EXPECT_EQ(temporary.count("kronos-preview-"), 0u);
}

TEST_F(SampleAudition, PadsTheShorterSideOfAStereoPairWithSilence) {
    const KSFInfo left =
        KSFReader::read(KSFFixture(1, "L", KSFFixture::ramp(1'000, 1)).write(root.path(), "L.KSF"));
    const KSFInfo right =
        KSFReader::read(KSFFixture(2, "R", KSFFixture::ramp(1'500, -700)).write(root.path(), "R.KSF"));
    const KSFPreview preview(left, right, root.path(), player());

    const Bytes wav = readWholeFile(preview.temporaryWAV(), 1 << 20);
    // The longer side sets the length: 1,500 frames of 2 channels and 2 bytes are 6,000 bytes,
    // plus the header.
    ASSERT_EQ(wav.size(), 6'044u);
    expectHeader(wav, 2, 48'000, 6'000);
    EXPECT_EQ(wavSample(wav, 0), 1);
    EXPECT_EQ(wavSample(wav, 1), -700);
    // Frames are interleaved, left at 2 * frame and right one after it. The left ramp starts at 1
    // and so reaches 1,000 in its last frame, 999.
    EXPECT_EQ(wavSample(wav, 2 * 999), 1'000);
    for (std::size_t frame = 1'000; frame < 1'500; ++frame) {
        ASSERT_EQ(wavSample(wav, 2 * frame), 0) << "left frame " << frame;
    }
    EXPECT_EQ(wavSample(wav, 2 * 1'499 + 1), -700 + 1'499);
}

TEST_F(SampleAudition, AFailedPreparationLeavesNoTemporaryFile) {
    const KSFInfo left =
        KSFReader::read(KSFFixture(1, "L", KSFFixture::ramp(10)).write(root.path(), "L.KSF"));
    const KSFInfo slow =
        KSFReader::read(KSFFixture(2, "S", KSFFixture::ramp(10), 44'100).write(root.path(), "S.KSF"));
    const fs::path cutPath = KSFFixture(3, "C", KSFFixture::ramp(10)).write(root.path(), "C.KSF");
    // Read before the file is cut, so this info still describes ten samples that the file no
    // longer holds in full.
    const KSFInfo cut = KSFReader::read(cutPath);
    fs::resize_file(cutPath, fs::file_size(cutPath) - 3); // ends in the middle of a sample

    test::expectErrorCase<PreviewError>([&] { KSFPreview(left, slow, root.path(), player()); },
                                        PreviewCase::mismatchedSampleRate);
    test::expectErrorCase<PreviewError>([&] { KSFPreview(left, cut, root.path(), player()); },
                                        PreviewCase::unsupportedSize);
    EXPECT_EQ(temporary.count("kronos-preview-"), 0u);

    // The player opens the WAV after it has been written, so this failure comes when there is
    // already a file to remove.
    log->failToOpen = true;
    EXPECT_THROW(KSFPreview(left.fileURL, root.path(), player()), std::runtime_error);
    EXPECT_EQ(temporary.count("kronos-preview-"), 0u);
}

TEST_F(SampleAudition, ClampsTheVolumeAndRewindsOnStop) {
    KSFPreview preview(KSFFixture(1, "S", {1}).write(root.path()), root.path(), player());
    preview.setVolume(1.5F);
    EXPECT_FLOAT_EQ(preview.volume(), 1.0F);
    preview.setVolume(-0.2F);
    EXPECT_FLOAT_EQ(preview.volume(), 0.0F);
    preview.setVolume(0.25F);
    EXPECT_FLOAT_EQ(preview.volume(), 0.25F);

    // Playing first moves the fake's position to 100; without that, the 0 after stop() would prove
    // nothing.
    preview.play();
    preview.stop();
    EXPECT_FALSE(preview.player().isPlaying());
    EXPECT_EQ(log->position, 0);
}

} // namespace
} // namespace tessaro
