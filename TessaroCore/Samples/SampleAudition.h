#pragma once

#include "Samples/AudioFilePlayer.h"
#include "Samples/KSFReader.h"
#include "Support/Error.h"

#include <filesystem>
#include <memory>
#include <utility>

namespace tessaro {

// Why a sample cannot be previewed. Equal by case; no sentence of its own, the window words its message.
class PreviewError : public Error {
public:
    enum class Case { missingOrAmbiguousSharedAudio, unsupportedSize, mismatchedSampleRate };

    static PreviewError missingOrAmbiguousSharedAudio() {
        return PreviewError(Case::missingOrAmbiguousSharedAudio);
    }
    static PreviewError unsupportedSize() { return PreviewError(Case::unsupportedSize); }
    static PreviewError mismatchedSampleRate() { return PreviewError(Case::mismatchedSampleRate); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PreviewError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PreviewError(Case errorCase);

    Case case_;
};

// A KSF sample, or a left/right pair of them, made audible: the big-endian mono audio is converted into
// the temporary 16-bit PCM WAV file "kronos-preview-<UUID>.wav" in the user's temporary folder, and the
// given player is opened on it with volume 0.5. The preview owns the file: when it goes away it stops
// the player and deletes the file. Callers share it through std::shared_ptr; the last holder ends it.
//
// Preparing blocks on file input and output (run it on a background task); audio is streamed in blocks,
// with cancellation checks between blocks and between folder entries. A sample whose audio is shared
// through its "SMF1" link takes it from the one file of that name (any letter case) that the bounded
// walk of SharedAudioFinder finds below `sourceRoot`; links are followed one level only. Throws
// PreviewError (missingOrAmbiguousSharedAudio for no match, several matches, a walk that could not see
// the whole bounded tree, a match linked onward or a sample outside `sourceRoot`;
// mismatchedSampleRate between a sample and its shared audio or between the sides of a pair;
// unsupportedSize for audio too large for a WAV file, a rate the header cannot hold, a WAV that cannot
// be created, or audio that ends early), the errors of KSFReader::read, FileError, the player's errors
// and tessaro::Cancelled. A failed preparation leaves no temporary file. `player` must not be null.
class KSFPreview {
public:
    // One channel from the sample at `sample`.
    KSFPreview(const std::filesystem::path& sample, const std::filesystem::path& sourceRoot,
               std::unique_ptr<AudioFilePlayer> player);
    // Two channels, left and right, from two samples read before; the shorter side is padded with silence
    // to the length of the longer.
    KSFPreview(const KSFInfo& left, const KSFInfo& right, const std::filesystem::path& sourceRoot,
               std::unique_ptr<AudioFilePlayer> player);
    ~KSFPreview();
    KSFPreview(const KSFPreview&) = delete;
    KSFPreview& operator=(const KSFPreview&) = delete;

    // The player, so that the window can ask whether it is still playing.
    const AudioFilePlayer& player() const noexcept { return *player_; }
    const std::filesystem::path& temporaryWAV() const noexcept { return temporaryWAV_.path(); }

    // Starts playback from the current position.
    void play();
    // Stops playback and rewinds to the start.
    void stop();

    float volume() const;
    // Clamped to 0…1: 0 or less gives 0, more than 1 gives 1.
    void setVolume(float volume);

    // A file that is deleted when its owner goes away; a failure to delete is ignored.
    class OwnedFile {
    public:
        OwnedFile() = default;
        explicit OwnedFile(std::filesystem::path path) : path_(std::move(path)) {}
        OwnedFile(OwnedFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
        OwnedFile& operator=(OwnedFile&&) = delete;
        ~OwnedFile();

        const std::filesystem::path& path() const noexcept { return path_; }

    private:
        std::filesystem::path path_;
    };

private:
    // Declared first so that it outlives the player opened on it.
    OwnedFile temporaryWAV_;
    std::unique_ptr<AudioFilePlayer> player_;
};

} // namespace tessaro
