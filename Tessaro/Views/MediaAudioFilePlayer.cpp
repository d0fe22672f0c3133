#include "Tessaro/Views/MediaAudioFilePlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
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

// The elements Qt 6.4's GStreamer backend builds its player and audio output from, and the parser of the
// WAV files previews are; Debian's gstreamer1.0-plugins-base and gstreamer1.0-plugins-good hold them.
constexpr std::array kGStreamerElements = {"decodebin",    "uridecodebin", "audioconvert",
                                           "audioresample", "volume",       "videoconvert",
                                           "videoscale",    "autoaudiosink", "wavparse"};

const std::string kNoAudioOutput = "Kein Audioausgang gefunden. Es läuft kein Soundserver (PipeWire oder "
                                   "PulseAudio), oder es ist kein Ausgabegerät angeschlossen.";
const std::string kMissingPlugins = "Für die Wiedergabe fehlen GStreamer-Plugins (gstreamer1.0-plugins-base "
                                    "und gstreamer1.0-plugins-good).";
const std::string kNothingHeard = "Die Wiedergabe endete, ohne dass etwas zu hören war.";
const std::string kNeverStarted = "Die Wiedergabe hat nicht begonnen.";

// What the platform's player said went wrong, in its own words (Qt's texts are not ours to translate).
std::string reported(const QString& text) {
    return QStringLiteral("Das Wiedergabesystem meldet: %1").arg(text).toStdString();
}

// Whether GStreamer is installed with every element the backend needs. Asked through the library itself,
// as Qt's backend loads it, so that a missing plugin is found before Qt would trip over it.
bool gstreamerCanPlay() {
    QLibrary library(QStringLiteral("gstreamer-1.0"), 0);
    if (!library.load()) {
        return false;
    }
    using InitCheck = int (*)(int*, char***, void**);
    using FindFactory = void* (*)(const char*);
    using Unreference = void (*)(void*);
    const auto initCheck = reinterpret_cast<InitCheck>(library.resolve("gst_init_check"));
    const auto findFactory = reinterpret_cast<FindFactory>(library.resolve("gst_element_factory_find"));
    const auto unreference = reinterpret_cast<Unreference>(library.resolve("gst_object_unref"));
    if (initCheck == nullptr || findFactory == nullptr || unreference == nullptr ||
        initCheck(nullptr, nullptr, nullptr) == 0) {
        return false;
    }
    return std::all_of(kGStreamerElements.begin(), kGStreamerElements.end(), [&](const char* element) {
        void* factory = findFactory(element);
        if (factory == nullptr) {
            return false;
        }
        unreference(factory);
        return true;
    });
}

// Whether Qt can load the media backend plugin whose file name holds `name`.
bool backendInstalled(const QString& name) {
    const QStringList pattern{QStringLiteral("*%1*").arg(name)};
    const QStringList folders = QCoreApplication::libraryPaths();
    return std::any_of(folders.begin(), folders.end(), [&pattern](const QString& folder) {
        return !QDir(folder + QStringLiteral("/multimedia")).entryList(pattern, QDir::Files).isEmpty();
    });
}

// Decided once, before Qt makes its first media object: a backend that can play, or why there is none.
// The user's own QT_MEDIA_BACKEND is kept; GStreamer is only checked when it is the one that would run.
std::optional<std::string> mediaBackendObstacle() {
    static const std::optional<std::string> obstacle = []() -> std::optional<std::string> {
        const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
        const bool gstreamerWouldRun =
            chosen == "gstreamer" || (chosen.isEmpty() && backendInstalled(QStringLiteral("gstreamer")));
        if (!gstreamerWouldRun || gstreamerCanPlay()) {
            return std::nullopt;
        }
        if (chosen.isEmpty() && backendInstalled(QStringLiteral("ffmpeg"))) {
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
            return std::nullopt;
        }
        return kMissingPlugins;
    }();
    return obstacle;
}

} // namespace

AudioPlayerError::AudioPlayerError(Case errorCase)
    : Error("Die Vorschaudatei kann nicht abgespielt werden."), case_(errorCase) {}

MediaAudioFilePlayer::MediaAudioFilePlayer() = default;

MediaAudioFilePlayer::~MediaAudioFilePlayer() {
    progress_->playing = false;
    if (player_) {
        // Before the watch goes: the player's last reports may still reach this object.
        player_->stop();
        player_.reset();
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
    Progress& progress = *progress_;
    progress = Progress{};
    // The outputs first: Qt 6.4 lists them without making its backend, so the choice below still counts,
    // and a machine without sound is told so without loading GStreamer at all.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        progress.failure = kNoAudioOutput;
        return;
    }
    if (std::optional<std::string> obstacle = mediaBackendObstacle()) {
        progress.failure = std::move(obstacle);
        return;
    }
    if (!player_) {
        makePlayer();
    }
    progress.playing = true;
    player_->play();
    if (player_->error() != QMediaPlayer::NoError) {
        fail(reported(player_->errorString()));
        return;
    }
    startWatch_->start();
}

void MediaAudioFilePlayer::makePlayer() {
    output_ = std::make_unique<QAudioOutput>();
    output_->setVolume(volume_);
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
    QObject::connect(player_.get(), &QMediaPlayer::positionChanged, player_.get(),
                     [progress = progress_](qint64 position) {
                         if (position > 0) {
                             progress->moved = true;
                         }
                     });
    // Only a playback that is still ours is judged: stop() has let go of it before the player reports.
    QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, player_.get(),
                     [progress = progress_](QMediaPlayer::PlaybackState state) {
                         if (state != QMediaPlayer::StoppedState || !progress->playing) {
                             return;
                         }
                         progress->playing = false;
                         if (!progress->moved && !progress->failure) {
                             progress->failure = kNothingHeard;
                         }
                     });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error, const QString& text) {
                         if (progress_->playing) {
                             fail(reported(text));
                         }
                     });
    // A backend that neither plays nor fails would leave the preview "playing" for ever.
    startWatch_ = std::make_unique<QTimer>();
    startWatch_->setSingleShot(true);
    startWatch_->setInterval(kStartTimeoutMilliseconds);
    QObject::connect(startWatch_.get(), &QTimer::timeout, startWatch_.get(), [this] {
        if (progress_->playing && !progress_->moved) {
            fail(kNeverStarted);
        }
    });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_.string())));
}

void MediaAudioFilePlayer::fail(std::string failure) {
    progress_->playing = false;
    progress_->failure = std::move(failure);
    startWatch_->stop();
    player_->stop();
}

void MediaAudioFilePlayer::stop() {
    progress_->playing = false;
    progress_->failure.reset();
    if (player_) {
        startWatch_->stop();
        player_->stop();
        player_->setPosition(0);
    }
}

bool MediaAudioFilePlayer::isPlaying() const {
    return progress_->playing;
}

std::optional<std::string> MediaAudioFilePlayer::failure() const {
    return progress_->playing ? std::nullopt : progress_->failure;
}

void MediaAudioFilePlayer::setVolume(float volume) {
    volume_ = volume;
    if (output_) {
        output_->setVolume(volume);
    }
}

} // namespace tessaro::app
