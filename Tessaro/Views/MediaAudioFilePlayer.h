#pragma once

#include "Samples/AudioFilePlayer.h"
#include "Support/Error.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QAudioOutput;
class QMediaPlayer;
class QTimer;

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
//
// Qt's media backends crash rather than fail on a machine that cannot play (Qt 6.4's GStreamer backend
// without its plugins, its FFmpeg backend without an audio output), so play() first makes sure the
// machine can: an audio output must exist, and a backend that can play must be there; the GStreamer
// backend is passed over for the FFmpeg one when its plugins are missing and the user chose none in
// QT_MEDIA_BACKEND. What stands in the way becomes failure(), and nothing of Qt's player is made.
class MediaAudioFilePlayer final : public AudioFilePlayer {
public:
    MediaAudioFilePlayer();
    ~MediaAudioFilePlayer() override;

    void open(const std::filesystem::path& wavFile) override;
    void play() override;
    void stop() override;
    bool isPlaying() const override;
    std::optional<std::string> failure() const override;
    float volume() const override { return volume_; }
    void setVolume(float volume) override;

    // How long a started playback may stay without moving before it counts as not heard.
    static constexpr int kStartTimeoutMilliseconds = 5000;

private:
    // What the player's reports tell about the playback that play() started.
    struct Progress {
        bool playing = false;
        bool moved = false; // the position left the start at least once
        std::optional<std::string> failure;
    };

    void makePlayer();
    void fail(std::string failure);

    std::filesystem::path file_;
    float volume_ = 1;
    // Shared so that a report arriving while the player goes away touches nothing freed.
    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QTimer> startWatch_;
};

} // namespace tessaro::app
