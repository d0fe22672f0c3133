#pragma once

#include "Samples/AudioFilePlayer.h"
#include "Support/Error.h"

#include <filesystem>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace tessaro::app {

// Why the platform's player refuses a preview file.
class AudioPlayerError : public Error {
public:
    enum class Case { unplayableFile };

    static AudioPlayerError unplayableFile() { return AudioPlayerError(Case::unplayableFile); }
    Case errorCase() const noexcept { return case_; }

private:
    explicit AudioPlayerError(Case errorCase);

    Case case_;
};

// The core's audio player over QMediaPlayer and QAudioOutput. open() runs where the preview is built, off
// the interface thread: it only checks that the file is a 16-bit PCM WAV of one or two channels and
// remembers it (AudioPlayerError::unplayableFile otherwise). The Qt objects are made by the first play()
// and driven from then on, on the interface thread; a player that never played owns none, so it may be
// dropped on any thread.
class MediaAudioFilePlayer final : public AudioFilePlayer {
public:
    MediaAudioFilePlayer();
    ~MediaAudioFilePlayer() override;

    void open(const std::filesystem::path& wavFile) override;
    void play() override;
    void stop() override;
    bool isPlaying() const override;
    float volume() const override { return volume_; }
    void setVolume(float volume) override;

private:
    std::filesystem::path file_;
    float volume_ = 1;
    // From play() until the player reports that it stopped or failed.
    std::shared_ptr<bool> playing_ = std::make_shared<bool>(false);
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

} // namespace tessaro::app
