#pragma once

#include "SampleBanks/SourceSampleMemory.h"
#include "Target/TargetSampleMemory.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// The sample-memory figures of the last few PCGs measured, handed out again without measuring while no
// file they depend on has changed. Whether one changed is decided afresh on every lookup from a stamp list:
// path, file identity, size and dates of the PCG, "<stem>.KSC", "<stem>_UserBank.KSC" and every item of the
// bank folder "<stem>" (of the PCG's whole folder for a target baseline and for a whole-set or compact set
// folder); a link inside the folder also stamps its target there. Creation dates come from statx where the
// file system keeps them.
//
// One operation runs at a time, the stamp walks and the measuring included; a caller waits for its turn
// (checking for cancellation every 50 ms), so a figure is never calculated twice at once.
class SampleMemoryInventoryCache {
public:
    // Calculates a figure: the PCG, and the `includeNested` of SourceSampleMemory::calculate.
    using Measure = std::function<SourceSampleMemory(const std::filesystem::path& pcgURL,
                                                     std::optional<bool> includeNested)>;
    // Whether a target base PCG is the base of a new empty set, whose baseline is 0 without measuring. A
    // tessaro::Error it throws counts as a refusal.
    using EmptySetBaseCheck = std::function<bool(const std::filesystem::path& pcgURL)>;

    // An empty cache keeping at most `capacity` figures (at least 1). Without `measure`, figures come from
    // SourceSampleMemory::calculate without a shared-audio search; without `isEmptySetBase`, every base is
    // measured.
    explicit SampleMemoryInventoryCache(std::int64_t capacity, Measure measure = {},
                                        EmptySetBaseCheck isEmptySetBase = {});
    SampleMemoryInventoryCache(const SampleMemoryInventoryCache&) = delete;
    SampleMemoryInventoryCache& operator=(const SampleMemoryInventoryCache&) = delete;

    // The process-wide cache of 3 figures, made on first use. A base that passes the empty-set base check
    // (EmptySetTarget::verifyBase) is not measured; figures find shared audio with
    // SourceSampleMemory::findSharedAudio.
    static SampleMemoryInventoryCache& shared();

    // The figure of a source PCG (SourceSampleMemory::calculate with `includeNested` absent).
    // Throws the errors of stamping (FileError) and of measuring, SamplePackageError::changedFile when a
    // stamped file changes while the figure is calculated, and tessaro::Cancelled; nothing is stored then.
    SourceSampleMemory source(const std::filesystem::path& pcgURL);

    // The sample memory of a target set built on the base PCG `pcgURL`: the base's figure (0 for an empty
    // set's base, else measured with the set folder included) plus `additionalPCMBytes` (saturating), no
    // counts, partial when the base's figure is or `additionsPending`. A base figure and a source figure of
    // one PCG are two entries. Throws as source().
    TargetSampleMemory completeBaseline(const std::filesystem::path& pcgURL, bool additionsPending,
                                        std::int64_t additionalPCMBytes);

    // Forgets every figure; calculationCount() keeps its value.
    void clear();

    // The figures calculated and stored since creation.
    std::int64_t calculationCount() const noexcept { return calculationCount_.load(); }

private:
    struct Key {
        std::string path; // the PCG, links resolved and standardised
        bool baseline = false;

        auto operator<=>(const Key&) const = default;
    };

    struct Timestamp {
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;

        bool operator==(const Timestamp&) const = default;
    };

    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint32_t type = 0; // the file type bits of the mode; 0 for the target of a link

        bool operator==(const FileIdentity&) const = default;
    };

    struct FileStamp {
        std::string path;
        std::optional<FileIdentity> identity; // absent: nothing is there (a dangling link included)
        std::uint64_t size = 0;
        std::optional<Timestamp> modified;
        std::optional<Timestamp> created;

        bool operator==(const FileStamp&) const = default;
    };

    struct Cached {
        std::vector<FileStamp> stamp; // as taken before the figure was calculated
        SourceSampleMemory memory;
    };

    std::unique_lock<std::timed_mutex> turn();
    SourceSampleMemory inventory(const std::filesystem::path& pcgURL, bool baseline);
    SourceSampleMemory calculateFigure(const std::filesystem::path& pcgURL, bool baseline);
    static std::vector<FileStamp> stamp(const std::filesystem::path& pcgURL, bool baseline);
    void use(const Key& key);

    std::timed_mutex lock_;
    std::map<Key, Cached> values_;
    std::vector<Key> recent_; // least recently used first, each key once
    std::int64_t capacity_;
    std::atomic<std::int64_t> calculationCount_{0};
    Measure measure_;
    EmptySetBaseCheck isEmptySetBase_;
};

} // namespace tessaro
