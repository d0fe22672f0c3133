/*
 * Keeps refusal texts in one map that is valid for a single project path and file stamp at a time.
 * Both refused and record pass through forgetUnless first, which empties the map when either
 * differs. text skips that step and compares the path alone, so it can still answer after the file
 * has changed.
 */
#include "Tessaro/Controllers/EmptyLibraryRefusals.h"

#include <sys/stat.h>

namespace tessaro::app {

// Device and inode reveal a file that was swapped for another, size and time one rewritten in
// place.
std::optional<EmptyLibraryRefusals::DocumentStamp>
EmptyLibraryRefusals::stamp(const std::filesystem::path& projectURL) {
    struct stat status {};
    if (::stat(projectURL.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return DocumentStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                         static_cast<std::int64_t>(status.st_size),
                         static_cast<std::int64_t>(status.st_mtim.tv_sec),
                         static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

bool EmptyLibraryRefusals::refused(const std::filesystem::path& projectURL,
                                   const std::optional<DocumentStamp>& document, const SourceVersion& donor) {
    forgetUnless(projectURL, document);
    return refusals_.contains(key(donor));
}

void EmptyLibraryRefusals::record(const std::filesystem::path& projectURL,
                                  const std::optional<DocumentStamp>& document, const SourceVersion& donor,
                                  QString text) {
    forgetUnless(projectURL, document);
    // A document that cannot be read gives no stamp to hold the refusal to: the next opening tries again.
    if (document) {
        // A donor refused again keeps only its latest text.
        refusals_.insert_or_assign(key(donor), std::move(text));
    }
}

std::optional<QString> EmptyLibraryRefusals::text(const std::filesystem::path& projectURL,
                                                  const SourceVersion& donor) const {
    if (projectURL_ != projectURL) {
        return std::nullopt;
    }
    const auto found = refusals_.find(key(donor));
    return found == refusals_.end() ? std::nullopt : std::optional<QString>(found->second);
}

EmptyLibraryRefusals::DonorKey EmptyLibraryRefusals::key(const SourceVersion& donor) {
    // Donors without a path share the empty one and differ by fingerprint alone.
    return {donor.pcgLocationHint.value_or(std::string()), donor.metadataFingerprint};
}

void EmptyLibraryRefusals::forgetUnless(const std::filesystem::path& projectURL,
                                        const std::optional<DocumentStamp>& document) {
    // Two missing stamps would compare equal, so the absence of a stamp is tested separately and
    // clears the map as well.
    if (projectURL_ != projectURL || !document || document_ != document) {
        refusals_.clear();
        projectURL_ = projectURL;
        document_ = document;
    }
}

} // namespace tessaro::app
