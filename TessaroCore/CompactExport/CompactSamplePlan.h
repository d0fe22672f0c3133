#pragma once

#include "CompactExport/CompactSetManifest.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Samples/PCGSampleRequirement.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One source bank of a compact set and the new user bank made from it.
struct CompactBankPlan {
    SamplePackageBank original; // the source bank as given
    CompactBankMapping mapping;
    // Target path ("Samples/<stem>/<name>") → the source file copied there; one entry per file mapping.
    std::map<std::string, std::filesystem::path> sources;

    bool operator==(const CompactBankPlan&) const = default;
};

// Which local samples a compact set carries: for every user sample bank that a needed sample lives in,
// the files it needs, their new numbers and the new bank's UUID and folder stem. A pure plan: it reads the
// source files' headers and contents and writes nothing. Any thread.
struct CompactSamplePlan {
    std::vector<CompactBankPlan> banks; // one per bank with a need, ascending source bank UUID

    // The plan for `banks` (any order) and `needs`; only needs into user banks take part, ROM, sampling-RAM
    // and EXs needs are left to the instrument. Multisamples and stereo partners are numbered from 0 per
    // bank (pairs first, left before right, then the rest ascending), samples per distinct content
    // (drum files first), so KSFs that differ only in their number share one number. A sample only drums
    // use is carried as a generated "D%07d.KSF" and not under its own name. The new bank UUID is the
    // version-4 form of a SHA-256 over the seed "kronos-compact-v1", the bank and what it carries, so the
    // same inputs always give the same plan.
    //
    // Throws, each failure ending the whole plan: CompactExportError unresolved ("Nicht jede benötigte
    // User-Bank ist verfügbar", "Multisample <n> fehlt", "Drumsample <n> fehlt oder ist mehrdeutig", the
    // stereo-pair texts, "Zyklischer gemeinsamer Audioverweis"), changedSource (a file whose content no
    // longer has its recorded digest, or that is missing), invalidOutput (two files for one target path, a
    // generated name that a carried file bears, a sample file whose chunks are malformed);
    // SamplePackageError invalidPath (a file outside its bank folder), incompleteBank (two KMPs of one
    // number, a zone without a sample name, a needed sample that is no KSF of the bank) and
    // ambiguousSharedAudio; the errors of the KMP and KSF readers and of file hashing; tessaro::Cancelled.
    static CompactSamplePlan prepare(std::span<const SamplePackageBank> banks,
                                     std::span<const PCGSampleRequirement> needs);

    // The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
    static std::string hash(ByteView bytes);

    // The SHA-256 of the KMP or KSF at `file` with the 4-byte payload of its one chunk tagged `tag`
    // ("MNO1" for a KMP, "SNO1" for a KSF) hashed as zeros, so that a renumbered copy hashes like its
    // source. Inside a FileHashScope a file whose operation stamp stays the same is read once per tag, and
    // not at all after rememberNormalizedHash(). CompactExportError invalidOutput for a malformed chunk
    // sequence (a short header, a chunk past the end) and for the tagged chunk missing, repeated or not 4
    // bytes long; FileError for a file that cannot be read; tessaro::Cancelled.
    static std::string normalizedHash(const std::filesystem::path& file, std::string_view tag);

    // Remembers `digest` in the running operation's FileHashScope as normalizedHash(file, tag) of the file
    // as it is now (its operation stamp): for a copy its writer proved equal to a source of that digest in
    // every byte but the number. Nothing is remembered without a scope or a stamp.
    static void rememberNormalizedHash(const std::filesystem::path& file, std::string_view tag,
                                       std::string digest);

    bool operator==(const CompactSamplePlan&) const = default;
};

} // namespace tessaro
