#include "Tessaro/Views/MediaAudioFilePlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace tessaro::app {

namespace {

constexpr std::size_t kHeaderBytes = 36; // up to and including the "fmt " chunk's bits per sample

std::uint32_t littleEndian(const std::array<char, kHeaderBytes>& bytes, std::size_t offset,
                           std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t index = width; index > 0; --index) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + index - 1]);
    }
    return value;
}

bool isPlayableWAV(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::array<char, kHeaderBytes> header{};
    if (!stream.read(header.data(), header.size())) {
        return false;
    }
    const std::uint32_t channels = littleEndian(header, 22, 2);
    return std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0 &&
           std::memcmp(header.data() + 12, "fmt ", 4) == 0 && littleEndian(header, 20, 2) == 1 &&
           (channels == 1 || channels == 2) && littleEndian(header, 24, 4) > 0 &&
           littleEndian(header, 34, 2) == 16;
}

} // namespace

AudioPlayerError::AudioPlayerError(Case errorCase)
    : Error("Die Vorschaudatei kann nicht abgespielt werden."), case_(errorCase) {}

MediaAudioFilePlayer::MediaAudioFilePlayer() = default;

MediaAudioFilePlayer::~MediaAudioFilePlayer() {
    if (player_) {
        player_->stop();
    }
}

void MediaAudioFilePlayer::open(const std::filesystem::path& wavFile) {
    if (!isPlayableWAV(wavFile)) {
        throw AudioPlayerError::unplayableFile();
    }
    file_ = wavFile;
}

void MediaAudioFilePlayer::play() {
    if (file_.empty()) {
        return;
    }
    if (!player_) {
        output_ = std::make_unique<QAudioOutput>();
        output_->setVolume(volume_);
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        // The flag is shared so that a report arriving while the player goes away touches nothing freed.
        QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, player_.get(),
                         [playing = playing_](QMediaPlayer::PlaybackState state) {
                             if (state == QMediaPlayer::StoppedState) {
                                 *playing = false;
                             }
                         });
        QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                         [playing = playing_] { *playing = false; });
        player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_.string())));
    }
    *playing_ = true;
    player_->play();
    if (player_->error() != QMediaPlayer::NoError) {
        *playing_ = false;
    }
}

void MediaAudioFilePlayer::stop() {
    if (player_) {
        player_->stop();
        player_->setPosition(0);
    }
    *playing_ = false;
}

bool MediaAudioFilePlayer::isPlaying() const {
    return *playing_;
}

void MediaAudioFilePlayer::setVolume(float volume) {
    volume_ = volume;
    if (output_) {
        output_->setVolume(volume);
    }
}

} // namespace tessaro::app
