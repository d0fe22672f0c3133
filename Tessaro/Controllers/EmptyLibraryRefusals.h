#pragma once

#include "Document/SourceVersion.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tessaro::app {

// The donors from which an empty target library could not be prepared, so that opening such a file again
// neither archives it nor refuses it once more. A refusal holds for the project document as it stood
// when the preparation started (its file's identity, size and time) and for the donor's file as it was
// opened (its path and fingerprint): once the document changes every refusal is forgotten, and a donor
// whose file changed is another donor. Interface thread only.
class EmptyLibraryRefusals {
public:
    // The identity of the document at `projectURL` as it stands now; none when it cannot be read.
    struct DocumentStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;

        bool operator==(const DocumentStamp&) const = default;
    };
    static std::optional<DocumentStamp> stamp(const std::filesystem::path& projectURL);

    // Whether `donor` was refused for the document at `projectURL` as it stands in `document`. A document
    // other than the one the refusals were made for forgets them all.
    bool refused(const std::filesystem::path& projectURL, const std::optional<DocumentStamp>& document,
                 const SourceVersion& donor);
    // Remembers the refusal of `donor` for the document `document`, with the German text the library shows.
    void record(const std::filesystem::path& projectURL, const std::optional<DocumentStamp>& document,
                const SourceVersion& donor, QString text);
    // The text of the last refusal of `donor` for the project at `projectURL`, without looking at the
    // document again; none when there is none.
    std::optional<QString> text(const std::filesystem::path& projectURL, const SourceVersion& donor) const;

private:
    using DonorKey = std::pair<std::string, std::string>; // the PCG's path and the fingerprint
    static DonorKey key(const SourceVersion& donor);
    void forgetUnless(const std::filesystem::path& projectURL, const std::optional<DocumentStamp>& document);

    std::optional<std::filesystem::path> projectURL_;
    std::optional<DocumentStamp> document_;
    std::map<DonorKey, QString> refusals_;
};

} // namespace tessaro::app
