#include "Services/FileHashEvidence.h"

#include "Services/VolumeTrust.h"
#include "Support/Files.h"

#include <atomic>
#include <cerrno>
#include <fmt/format.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace tessaro {

namespace {

TaskLocal<FileHashEvidence>& boundEvidence() {
    static TaskLocal<FileHashEvidence> local;
    return local;
}

std::atomic<FileHashScope::VolumeTrust>& volumeTrustReplacement() {
    static std::atomic<FileHashScope::VolumeTrust> replacement{nullptr};
    return replacement;
}

bool volumeIsTrusted(std::int64_t fileSystemType) {
    const FileHashScope::VolumeTrust replacement = volumeTrustReplacement().load();
    return replacement != nullptr ? replacement(fileSystemType)
                                  : FileHashScope::isTrustedVolume(fileSystemType);
}

// A file someone may write can be rewritten by another program at any moment. The memo vouches only for
// files that must be made writable again first, a change their status-change time records.
bool mayBeTrusted(const struct stat& status) {
    constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
    return S_ISREG(status.st_mode) && (status.st_mode & kAnyWriteBit) == 0;
}

enum class WriteBits { refused, allowed };

bool isStamped(const struct stat& status, WriteBits writeBits) {
    return S_ISREG(status.st_mode) && (writeBits == WriteBits::allowed || mayBeTrusted(status));
}

std::string stampText(const struct stat& status) {
    // The device number is written whole: Linux packs major and minor numbers into 64 bits.
    return fmt::format("{}:{}:{}:{}:{}:{}:{}", static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino), static_cast<std::int64_t>(status.st_size),
                       static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                       static_cast<std::int64_t>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec);
}

// The file-system type of the volume a file lies on, as statfs tells it.
struct VolumeType {
    std::int64_t value = 0;
};

// The type of the volume with device number `device`, asked of the system by `ask` (which fills a statfs
// record and returns false when it cannot). Inside one operation a device keeps its file system, so the
// operation's evidence answers it after the first time: a long operation stamps the same few files tens
// of thousands of times, and each look at the volume costs as much as the look at the file. The type is
// remembered, not the verdict, so the trust rule applies afresh each time.
template <typename Ask>
std::optional<std::int64_t> volumeType(dev_t device, Ask&& ask) {
    FileHashEvidence* evidence = FileHashScope::current();
    const std::string key = evidence != nullptr ? std::to_string(static_cast<std::uint64_t>(device)) : "";
    if (evidence != nullptr) {
        if (const std::optional<VolumeType> known = evidence->remembered<VolumeType>(key)) {
            return known->value;
        }
    }
    struct statfs volume {};
    if (!ask(volume)) {
        return std::nullopt;
    }
    const auto type = static_cast<std::int64_t>(volume.f_type);
    if (evidence != nullptr) {
        evidence->remember(key, VolumeType{type});
    }
    return type;
}

std::optional<std::string> stampOf(int descriptor, const std::filesystem::path& path, WriteBits writeBits) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    if (!isStamped(status, writeBits)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> type = volumeType(status.st_dev, [&](struct statfs& volume) {
        if (::fstatfs(descriptor, &volume) != 0) {
            throw FileError(FileOperation::reading, path, errno);
        }
        return true;
    });
    if (!type || !volumeIsTrusted(*type)) {
        return std::nullopt;
    }
    return stampText(status);
}

} // namespace

FileHashScope::FileHashScope() {
    if (current() != nullptr) {
        return;
    }
    owned_ = std::make_unique<FileHashEvidence>();
    binding_.emplace(boundEvidence(), owned_.get());
}

FileHashEvidence* FileHashScope::current() noexcept {
    return boundEvidence().current();
}

std::optional<std::string> FileHashScope::identity(int descriptor, const std::filesystem::path& path) {
    return stampOf(descriptor, path, WriteBits::refused);
}

std::optional<std::string> FileHashScope::operationStamp(int descriptor, const std::filesystem::path& path) {
    return stampOf(descriptor, path, WriteBits::allowed);
}

std::optional<std::string> FileHashScope::operationStampAt(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return operationStampAt(path, status);
}

std::optional<std::string> FileHashScope::operationStampAt(const std::filesystem::path& path,
                                                           const struct ::stat& status) {
    if (!isStamped(status, WriteBits::allowed)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> type = volumeType(
        status.st_dev, [&](struct statfs& volume) { return ::statfs(path.c_str(), &volume) == 0; });
    if (!type || !volumeIsTrusted(*type)) {
        return std::nullopt;
    }
    return stampText(status);
}

bool FileHashScope::isTrustedVolume(std::int64_t fileSystemType) noexcept {
    switch (fileSystemType) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool trustsVolume(std::int64_t fileSystemType) noexcept {
    return volumeIsTrusted(fileSystemType);
}

FileHashScope::VolumeTrust FileHashScope::replaceVolumeTrust(VolumeTrust trust) noexcept {
    return volumeTrustReplacement().exchange(trust);
}

} // namespace tessaro
