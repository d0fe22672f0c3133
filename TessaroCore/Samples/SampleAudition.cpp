/*
 * Turns one or two big-endian 16-bit samples into a little-endian WAV and hands it to a player.
 * Both KSFPreview constructors build the WAV in their first member: SharedAudio::resolve swaps a
 * linked sample for the info of the file that holds its audio, wavHeader fixes the sizes up front,
 * and writeTemporaryWAV appends what copyMonoAudio or interleaveStereoAudio produces. The header
 * goes out before the audio and is not revisited, so the copy loops must deliver exactly the
 * announced number of bytes or throw. OwnedFile carries the duty to delete the file from its
 * creation to the end of the preview.
 */
#include "Samples/SampleAudition.h"

#include "Samples/SampleFile.h"
#include "Samples/SharedAudioFinder.h"
#include "Support/Bytes.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/UUID.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tessaro {

namespace {

std::string previewSentence(PreviewError::Case errorCase) {
    using Case = PreviewError::Case;
    // Without a default label, compilers that check enum switches can point out a new case that
    // has no sentence yet; a value outside the enum falls through to the generic description
    // below.
    switch (errorCase) {
    case Case::missingOrAmbiguousSharedAudio:
        return "Gemeinsam genutzte KSF-Audiodaten fehlen oder sind nicht eindeutig.";
    case Case::unsupportedSize:
        return "Das Sample ist zu groß für die Vorschau.";
    case Case::mismatchedSampleRate:
        return "Die beiden Seiten des Stereo-Samples haben verschiedene Sampleraten.";
    }
    return genericErrorDescription("PreviewError", static_cast<int>(errorCase));
}

} // namespace

PreviewError::PreviewError(Case errorCase) : Error(previewSentence(errorCase)), case_(errorCase) {}

// The path is empty after default construction or after a move, so just the last holder in a chain
// of moves deletes the file. The error_code overload keeps a failed removal from throwing out of a
// destructor.
KSFPreview::OwnedFile::~OwnedFile() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

namespace {

// 12 bytes of RIFF header, 24 of the "fmt " chunk and 8 of the "data" chunk's header.
constexpr std::size_t kWAVHeaderBytes = 44;
// The largest data size whose RIFF size (data + 36) still fits 32 bits.
constexpr std::uint64_t kMaximumDataBytes = 4'294'967'259;
// The most frames a pair may have so that its four bytes a frame stay within kMaximumDataBytes.
constexpr std::uint64_t kMaximumStereoFrames = 1'073'741'814;
// Blocks that keep memory flat however long the sample is.
constexpr std::size_t kMonoBlockBytes = 1'048'576;
// One pass reads at most 32,768 bytes from a side and writes at most 65,536.
constexpr std::size_t kStereoBlockFrames = 16'384;
constexpr float kInitialVolume = 0.5F;

// Writes the low `width` bytes of `value`, lowest first: 44,100 (0xAC44) with width 4 becomes 44
// AC 00 00. The caller must leave room for them, since nothing is checked here.
void putLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value,
                     std::size_t width) {
    for (std::size_t index = 0; index < width; ++index) {
        bytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
    }
}

void putTag(std::span<std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
    std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::array<std::uint8_t, kWAVHeaderBytes> wavHeader(std::uint32_t dataBytes, std::uint32_t rate,
                                                    std::uint16_t channels) {
    // Multiplied in 64 bits so that a huge rate cannot wrap round and pass the check below:
    // 2,147,483,648 Hz in mono gives 4,294,967,296, one more than the 32-bit field holds. 48,000
    // Hz in stereo gives 192,000.
    const std::uint64_t bytesPerSecond = std::uint64_t{rate} * channels * 2;
    if (rate < 1 || bytesPerSecond > std::numeric_limits<std::uint32_t>::max() ||
        dataBytes > kMaximumDataBytes) {
        throw PreviewError::unsupportedSize();
    }
    std::array<std::uint8_t, kWAVHeaderBytes> header{};
    putTag(header, 0, "RIFF");
    putLittleEndian(header, 4, dataBytes + 36, 4);
    putTag(header, 8, "WAVE");
    putTag(header, 12, "fmt ");
    // The length of the "fmt " payload, which is bytes 20 to 35.
    putLittleEndian(header, 16, 16, 4);
    putLittleEndian(header, 20, 1, 2); // integer PCM
    putLittleEndian(header, 22, channels, 2);
    putLittleEndian(header, 24, rate, 4);
    putLittleEndian(header, 28, static_cast<std::uint32_t>(bytesPerSecond), 4);
    // Bytes per frame: 2 for mono, 4 for stereo.
    putLittleEndian(header, 32, channels * 2U, 2);
    putLittleEndian(header, 34, 16, 2);
    putTag(header, 36, "data");
    putLittleEndian(header, 40, dataBytes, 4);
    return header;
}

// The WAV being written. Created exclusively and private to the user, since the temporary folder is
// shared; the descriptor is closed on every way out.
class WAVOutput {
public:
    explicit WAVOutput(std::filesystem::path path) : path_(std::move(path)) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor_ < 0) {
            throw PreviewError::unsupportedSize();
        }
    }
    ~WAVOutput() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    // A copy would close the same descriptor a second time.
    WAVOutput(const WAVOutput&) = delete;
    WAVOutput& operator=(const WAVOutput&) = delete;

    void write(ByteView bytes) {
        // The system may take fewer bytes than offered, so the rest is offered again; a call
        // interrupted by a signal before it wrote anything is simply repeated.
        while (!bytes.empty()) {
            const ssize_t count = ::write(descriptor_, bytes.data(), bytes.size());
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw FileError(FileOperation::writing, path_, errno);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(count));
        }
    }

    // Flushes the file to storage and closes it.
    void finish() {
        if (::fsync(descriptor_) != 0) {
            throw FileError(FileOperation::writing, path_, errno);
        }
        // The descriptor is given up before the result of close is looked at, so the destructor
        // does not close it again when this throws.
        if (::close(std::exchange(descriptor_, -1)) != 0) {
            throw FileError(FileOperation::writing, path_, errno);
        }
    }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

// Writes a new temporary WAV: the header, then what `writeAudio` appends. The file is owned (and so
// removed on failure) from the moment it exists; a name that cannot be created is never removed.
KSFPreview::OwnedFile writeTemporaryWAV(const std::array<std::uint8_t, kWAVHeaderBytes>& header,
                                        const std::function<void(WAVOutput&)>& writeAudio) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kronos-preview-" + UUID::random().toString() + ".wav");
    // Opened before `owned` exists: if the name is already taken, the constructor throws and the
    // other file stays. On a later failure `owned` goes first and unlinks the file while it is
    // still open, then `output` closes it.
    WAVOutput output(path);
    KSFPreview::OwnedFile owned(path);
    output.write(header);
    writeAudio(output);
    // Called here and not left to the destructor, which ignores the result of close: a late write
    // error must surface before a player opens the file.
    output.finish();
    return owned;
}

// Reverses the two bytes of each 16-bit value in place. An odd last byte would stay as it is,
// which is why copyMonoAudio refuses odd counts.
void swapSampleBytes(std::span<std::uint8_t> bytes) {
    for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
        std::swap(bytes[index], bytes[index + 1]);
    }
}

void copyMonoAudio(const KSFInfo& info, WAVOutput& output) {
    const SampleFile source(info.fileURL);
    Bytes block(static_cast<std::size_t>(std::min<std::uint64_t>(info.audioBytes, kMonoBlockBytes)));
    std::uint64_t offset = info.audioOffset;
    std::uint64_t remaining = info.audioBytes;
    while (remaining > 0) {
        throwIfCancelled();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block.size()));
        const std::size_t count = source.readAt(offset, std::span(block).first(wanted));
        // A short read is fine as long as it ends on a whole sample, since the loop continues from
        // there. Zero means the file ends before the audio its header announced, and the WAV
        // header already promises those bytes.
        if (count == 0 || count % 2 != 0) {
            throw PreviewError::unsupportedSize();
        }
        swapSampleBytes(std::span(block).first(count));
        output.write(ByteView(block.data(), count));
        offset += count;
        remaining -= count;
    }
}

// One side of a pair: its file, where its audio continues and how many frames remain.
struct StereoSide {
    explicit StereoSide(const KSFInfo& info)
        : file(info.fileURL), offset(info.audioOffset), framesLeft(info.frameCount) {}

    // Reads the side's next min(frames, framesLeft) frames into `block`; returns how many.
    std::size_t read(std::size_t frames, Bytes& block) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, framesLeft));
        block.resize(2 * count);
        // Unlike the mono copy, a short read is an error here: the caller places frames by their
        // index in the block, so both sides have to stay in step.
        if (file.readAt(offset, block) != block.size()) {
            throw PreviewError::unsupportedSize();
        }
        offset += block.size();
        framesLeft -= count;
        return count;
    }

    SampleFile file;
    std::uint64_t offset;
    std::uint64_t framesLeft;
};

void interleaveStereoAudio(const KSFInfo& left, const KSFInfo& right, std::uint64_t frames,
                           WAVOutput& output) {
    StereoSide sides[2] = {StereoSide(left), StereoSide(right)};
    Bytes sideBlock;
    Bytes block;
    for (std::uint64_t done = 0; done < frames;) {
        throwIfCancelled();
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kStereoBlockFrames, frames - done));
        // Zeroing the block is what pads the shorter side. With 20,000 frames on the left and
        // 10,000 on the right, the first pass takes 16,384 and 10,000 frames, the second 3,616 and
        // 0; what the right side does not fill stays silent.
        block.assign(4 * count, 0);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const std::size_t delivered = sides[channel].read(count, sideBlock);
            // The left side fills bytes 0 and 1 of each four-byte frame, the right side bytes 2
            // and 3. Frame 3 of the right side goes to bytes 14 and 15, taken from bytes 7 and 6
            // of its block.
            for (std::size_t frame = 0; frame < delivered; ++frame) {
                // Big-endian in the KSF, little-endian in the WAV.
                block[4 * frame + 2 * channel] = sideBlock[2 * frame + 1];
                block[4 * frame + 2 * channel + 1] = sideBlock[2 * frame];
            }
        }
        output.write(block);
        done += count;
    }
}

// Resolves links as far as the path exists, so that the containment test in SharedAudio::resolve
// compares real locations.
std::filesystem::path resolvedPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path result =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) {
        throw PreviewError::missingOrAmbiguousSharedAudio();
    }
    result = result.lexically_normal();
    // A trailing slash leaves an empty last component; dropping it makes "/a/b/" and "/a/b" the
    // same root.
    return result.has_filename() ? result : result.parent_path();
}

// Where the audio of linked samples is looked for: below the resolved source root, walked once per
// preview (a stereo pair shares the walk) and only when a sample is linked.
class SharedAudio {
public:
    explicit SharedAudio(const std::filesystem::path& sourceRoot) : sourceRoot_(sourceRoot) {}

    // The info whose file holds the sample's audio: its own, or that of the one file its link names.
    KSFInfo resolve(const KSFInfo& info) {
        if (!info.smfFilename) {
            return info;
        }
        if (!root_) {
            root_ = resolvedPath(sourceRoot_);
        }
        // Tested on resolved paths, so a sample reached through a link that leads out of the root
        // is refused before the walk starts.
        if (!Paths::isStrictlyInside(resolvedPath(info.fileURL), *root_)) {
            throw PreviewError::missingOrAmbiguousSharedAudio();
        }
        if (!finder_) {
            finder_.emplace(*root_);
        }
        const std::optional<std::filesystem::path> match = finder_->uniqueMatch(*info.smfFilename);
        if (!match) {
            throw PreviewError::missingOrAmbiguousSharedAudio();
        }
        KSFInfo shared = KSFReader::read(*match);
        // A match that is itself a link holds no audio of its own, and following it could run in a
        // circle.
        if (shared.smfFilename) {
            throw PreviewError::missingOrAmbiguousSharedAudio();
        }
        if (shared.sampleRate != info.sampleRate) {
            throw PreviewError::mismatchedSampleRate();
        }
        // Offset, length and frame count now describe the shared file, not the sample that links
        // to it.
        return shared;
    }

private:
    std::filesystem::path sourceRoot_;
    std::optional<std::filesystem::path> root_;
    std::optional<SharedAudioFinder> finder_;
};

KSFPreview::OwnedFile monoWAV(const std::filesystem::path& sample, const std::filesystem::path& sourceRoot) {
    const KSFInfo audio = SharedAudio(sourceRoot).resolve(KSFReader::read(sample));
    // Must come before the cast to 32 bits below, which would otherwise cut the size short
    // unnoticed.
    if (audio.audioBytes > kMaximumDataBytes) {
        throw PreviewError::unsupportedSize();
    }
    const auto header = wavHeader(static_cast<std::uint32_t>(audio.audioBytes), audio.sampleRate, 1);
    return writeTemporaryWAV(header, [&](WAVOutput& output) { copyMonoAudio(audio, output); });
}

KSFPreview::OwnedFile stereoWAV(const KSFInfo& left, const KSFInfo& right,
                                const std::filesystem::path& sourceRoot) {
    SharedAudio sharedAudio(sourceRoot);
    const KSFInfo leftAudio = sharedAudio.resolve(left);
    const KSFInfo rightAudio = sharedAudio.resolve(right);
    if (leftAudio.sampleRate != rightAudio.sampleRate) {
        throw PreviewError::mismatchedSampleRate();
    }
    // The longer side sets the length. At the limit, 4 × 1,073,741,814 gives 4,294,967,256 bytes,
    // which still fits the data field.
    const std::uint64_t frames = std::max(leftAudio.frameCount, rightAudio.frameCount);
    if (frames > kMaximumStereoFrames) {
        throw PreviewError::unsupportedSize();
    }
    const auto header = wavHeader(static_cast<std::uint32_t>(4 * frames), leftAudio.sampleRate, 2);
    return writeTemporaryWAV(
        header, [&](WAVOutput& output) { interleaveStereoAudio(leftAudio, rightAudio, frames, output); });
}

} // namespace

KSFPreview::KSFPreview(const std::filesystem::path& sample, const std::filesystem::path& sourceRoot,
                       std::unique_ptr<AudioFilePlayer> player)
    : temporaryWAV_(monoWAV(sample, sourceRoot)), player_(std::move(player)) {
    // If opening throws, the destructor body does not run, but the members already built are
    // destroyed, and with them the temporary file.
    player_->open(temporaryWAV_.path());
    player_->setVolume(kInitialVolume);
}

KSFPreview::KSFPreview(const KSFInfo& left, const KSFInfo& right, const std::filesystem::path& sourceRoot,
                       std::unique_ptr<AudioFilePlayer> player)
    : temporaryWAV_(stereoWAV(left, right, sourceRoot)), player_(std::move(player)) {
    player_->open(temporaryWAV_.path());
    player_->setVolume(kInitialVolume);
}

KSFPreview::~KSFPreview() {
    // A player that fails to stop is going away anyway; the file is deleted either way.
    try {
        player_->stop();
    } catch (...) {
    }
}

void KSFPreview::play() {
    player_->play();
}

void KSFPreview::stop() {
    player_->stop();
}

float KSFPreview::volume() const {
    return player_->volume();
}

void KSFPreview::setVolume(float volume) {
    player_->setVolume(volume <= 0 ? 0.0F : std::min(volume, 1.0F));
}

} // namespace tessaro
