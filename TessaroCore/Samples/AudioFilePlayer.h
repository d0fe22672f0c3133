#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessaro {

// The audio player that plays a sample preview's temporary WAV file. The core declares it; the
// application answers with the platform's player. One player plays one file and is used from one thread
// at a time.
class AudioFilePlayer {
public:
    virtual ~AudioFilePlayer() = default;

    // Opens the player on a 16-bit PCM WAV file, mono or two-channel. Throws when the file cannot be
    // played; the error passes through to whoever prepared the preview.
    virtual void open(const std::filesystem::path& wavFile) = 0;
    // Starts playback from the current position; playback stops by itself at the end of the file.
    virtual void play() = 0;
    // Stops playback and sets the playing position back to the start.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Why the last play() was not heard, as one German sentence: the machine cannot play (no audio
    // output, no playback support) or the playback ended without its position ever moving. None before
    // the first play(), while playing, after a playback that was heard to its end and after stop().
    // Read once isPlaying() turned false.
    virtual std::optional<std::string> failure() const = 0;
    // Volume from 0 (silent) to 1 (full).
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
};

} // namespace tessaro
