/*
 * Writes the planned sample banks below a root folder: renumbered copies of the source files
 * first, then two scripts for each bank. The files of one bank are copied in parallel, and each
 * copy must agree with the digests of the plan or the export stops with an exception. Scripts are
 * composed only after that, because the display names in them are read from the copies. The return
 * value gathers the user bank lines of the banks under a single header and version line.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Samples/CompactExportError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/KorgSampleNumberWriter.h"
#include "Samples/SampleChunks.h"
#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/ParallelWork.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/SafePath.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <optional>
#include <set>
#include <system_error>

namespace tessaro::CompactInstrumentExporter {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScriptVersion = "#v2";
// Tags of the chunks that hold a file's number: the first for multisample files, the second for
// samples.
constexpr std::string_view kMultisampleTag = "MNO1";
constexpr std::string_view kSampleTag = "SNO1";

// The bank id as the scripts write it: 8-4-4-4-12, letters in the case stored.
std::string groupedBankUUID(const std::string& hex) {
    // Tested first because substr throws its own exception when it starts past the end. The cuts
    // fall after 8, 12, 16 and 20 characters, leaving 12 for the last group.
    if (hex.size() != 32) {
        throw CompactExportError::invalidOutput();
    }
    return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                       hex.substr(16, 4), hex.substr(20));
}

void requireSourceDigest(const fs::path& source, const std::string& digest) {
    if (FileStager::hashFile(source) != digest) {
        throw CompactExportError::changedSource();
    }
}

// The payload of the one chunk tagged `tag`, or absent where the chunks do not show exactly one of 4 bytes.
std::optional<std::array<std::uint8_t, SampleChunks::kNumberBytes>>
numberPayload(const SampleChunks::Stream& stream, std::string_view tag) {
    std::optional<std::array<std::uint8_t, SampleChunks::kNumberBytes>> number;
    std::uint64_t offset = 0;
    // Steps from header to header, each chunk's end being the next one's start. The walk goes on
    // after a match, since a second chunk with the tag makes the result absent.
    while (offset < stream.size()) {
        const SampleChunks::Header header = stream.header(offset);
        if (header.hasTag(tag)) {
            if (number || header.length != SampleChunks::kNumberBytes) {
                return std::nullopt;
            }
            number.emplace();
            stream.read(header.payloadOffset(), *number);
        }
        offset = header.end();
    }
    return number;
}

// Proves the renumbered copy `target` of `source` by comparing it with a second pass over the source: equal
// in every byte but the number payload, which holds `number`, while the source keeps its stamp. The copy's
// normalised digest is then the source's, and its own digest the source's where the number stayed, or the
// one taken of the compared bytes: both are remembered for the copy, so that the set's checksum list and
// its read-back read it no more. False, remembering nothing, where the operation cannot tell (no scope, no
// stamp, the source's digest unknown or changed, a difference); the caller then hashes the copy.
bool proveRenumberedCopy(const fs::path& source, const fs::path& target, std::string_view tag,
                         std::int64_t number, const std::string& invariant) {
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return false;
    }
    try {
        const SampleFile input(source);
        // The stamp stands for the state of the source file. A digest already known for it saves
        // hashing the source again; without one the proof is given up.
        const std::optional<std::string> stamp = FileHashScope::operationStamp(input.descriptor(), source);
        const std::optional<std::string> sourceDigest = stamp ? evidence->hash(*stamp) : std::nullopt;
        // The planned digest is remembered for the copy at the end, so the source itself has to
        // match it first.
        if (!sourceDigest || CompactSamplePlan::normalizedHash(source, tag) != invariant) {
            return false;
        }
        SampleChunks::Stream stream(input);
        const auto replacement = SampleChunks::numberBytes(number);
        // An absent payload compares unequal to the replacement, so in that case the digest is
        // taken from the bytes.
        const bool sameNumber = numberPayload(stream, tag) == replacement;
        FileStager::FileComparison comparison(target);
        const std::optional<std::string> copyStamp = comparison.stamp();
        SHA256 sha;
        // One pass does both jobs: each expected piece is compared with the copy and, if the
        // number changes, hashed. The hash describes the copy only if the comparison succeeds to
        // the end.
        SampleChunks::streamReplacingNumber(stream, tag, replacement, [&](ByteView piece) {
            comparison.compare(piece);
            if (!sameNumber) {
                sha.update(piece);
            }
        });
        // Both stamps are taken again after the pass. A copy or source that changed meanwhile
        // gives false, and nothing is remembered.
        if (!copyStamp || !comparison.matchesToEnd() || comparison.stamp() != copyStamp ||
            FileHashScope::operationStamp(input.descriptor(), source) != stamp) {
            return false;
        }
        // With the number unchanged the copy equals the source byte for byte, so the known digest
        // holds for it as well.
        evidence->insertHash(sameNumber ? *sourceDigest : hexLower(sha.finish()), *copyStamp);
        CompactSamplePlan::rememberNormalizedHash(target, tag, invariant);
        return true;
    } catch (const SampleReadError&) {
        return false;
    } catch (const CompactExportError&) {
        return false;
    } catch (const FileError&) {
        return false;
    }
}

// One file of the plan, copied with its new number and proved against the plan. The source is hashed
// before and after, so that a change made while it is copied cannot pass as the planned content.
void copyPlannedFile(const CompactBankPlan& bank, const CompactFileMapping& file, const fs::path& root) {
    throwIfCancelled();
    // Sources are looked up by the path the file has in the export. A file without a source is
    // reported like one whose content changed.
    const auto source = bank.sources.find(file.path);
    if (source == bank.sources.end()) {
        throw CompactExportError::changedSource();
    }
    requireSourceDigest(source->second, file.sourceSHA256);
    const fs::path target = SafePath::relativeURL(file.path, root);
    // Samples can lie in a subfolder of the bank, so the folder is made for each file. Parallel
    // workers may ask for the same one at the same time.
    createFolders(target.parent_path());
    const bool multisample = file.kind == CompactFileKind::multisample;
    if (multisample) {
        KorgSampleNumberWriter::writeMultisample(source->second, target, file.targetNumber);
    } else {
        KorgSampleNumberWriter::writeSample(source->second, target, file.targetNumber);
    }
    requireSourceDigest(source->second, file.sourceSHA256);
    const std::string_view tag = multisample ? kMultisampleTag : kSampleTag;
    if (proveRenumberedCopy(source->second, target, tag, file.targetNumber, file.invariantSHA256)) {
        return;
    }
    // Reached when the shortcut could not decide: the copy is read in full and its digest,
    // normalised for the number, must equal the planned one.
    if (CompactSamplePlan::normalizedHash(target, tag) != file.invariantSHA256) {
        throw CompactExportError::changedSource();
    }
}

void writeScript(const fs::path& file, const std::vector<std::string>& lines) {
    const Bytes bytes = namingFile(file, [&] { return KSCText::composeScript(lines); });
    writeNewFile(file, bytes);
}

// Lines of the two scripts of a bank. Both lists start with the header and version, and
// writeSampleBanks relies on that when it skips two lines of userBank.
struct BankScripts {
    std::vector<std::string> bank;
    std::vector<std::string> userBank;
};

// The copies must already be below `root`, as they are opened here for their display names. The
// line formats have to agree with what checkBankScript and checkUserBankScript expect.
BankScripts composeBankScripts(const CompactBankMapping& mapping, const fs::path& root) {
    const std::string uuid = groupedBankUUID(mapping.targetBankUUID);
    BankScripts scripts{
        {std::string(SampleBankScriptText::kHeader), std::string(kScriptVersion), "#uuid:" + uuid},
        {std::string(SampleBankScriptText::kHeader), std::string(kScriptVersion)}};
    // Counts distinct targets: originals 5 and 9 both mapped to target 0 add one to the bank line,
    // not two.
    std::set<std::int64_t> drumTargets;
    for (const CompactNumberMapping& drum : mapping.drumSamples) {
        drumTargets.insert(drum.target);
    }
    const std::string bankLine =
        fmt::format("#>uuid:{}.{}.{}.Compact Bank", uuid, mapping.multisamples.size(), drumTargets.size());

    std::vector<const CompactFileMapping*> multisamples;
    for (const CompactFileMapping& file : mapping.files) {
        if (file.kind == CompactFileKind::multisample) {
            multisamples.push_back(&file);
        }
    }
    // Puts the multisample lines in ascending number, the order the read-back builds as well.
    std::stable_sort(multisamples.begin(), multisamples.end(),
                     [](const CompactFileMapping* a, const CompactFileMapping* b) {
                         return a->targetNumber < b->targetNumber;
                     });
    std::vector<std::string> entries;
    for (const CompactFileMapping* file : multisamples) {
        const std::string name(Paths::lastComponent(file->path));
        scripts.bank.push_back(name);
        // Collected apart from the file names, so that the finished bank script lists all names
        // first and then all user entries.
        entries.push_back(std::string(KSCText::kUserEntryPrefix) + name);
        const KMPIndex index = KMPReader::read(SafePath::relativeURL(file->path, root));
        scripts.userBank.push_back(
            fmt::format("#>>uuid:{}.MS{}.1.0.{}", uuid, file->targetNumber, index.displayName));
    }
    const std::string folder = "Samples/" + mapping.stem + "/";
    for (const std::string& entry : mapping.directSamples) {
        scripts.bank.push_back(entry);
        entries.push_back(std::string(KSCText::kUserEntryPrefix) + entry);
        const auto file =
            std::find_if(mapping.files.begin(), mapping.files.end(),
                         [&](const CompactFileMapping& each) { return each.path == folder + entry; });
        // A direct sample that is not among the bank's files has no number to write, so the plan
        // is rejected.
        if (file == mapping.files.end()) {
            throw CompactExportError::invalidOutput();
        }
        const KSFInfo info = KSFReader::read(SafePath::relativeURL(file->path, root));
        scripts.userBank.push_back(
            fmt::format("#>>uuid:{}.DS{}.1.0.{}", uuid, file->targetNumber, info.displayName));
    }
    scripts.bank.insert(scripts.bank.end(), entries.begin(), entries.end());
    // The bank line goes after the sample lines, one of the two layouts checkUserBankScript
    // accepts.
    scripts.userBank.push_back(bankLine);
    return scripts;
}

} // namespace

// Takes the banks one after another; only the copying within a bank is parallel. An exception
// leaves what has been written so far in place, as nothing here removes it.
std::vector<std::string> writeSampleBanks(const CompactSamplePlan& plan, const fs::path& root) {
    std::vector<std::string> collection{std::string(SampleBankScriptText::kHeader),
                                        std::string(kScriptVersion)};
    for (const CompactBankPlan& bank : plan.banks) {
        throwIfCancelled();
        const CompactBankMapping& mapping = bank.mapping;
        createFolders(SafePath::relativeURL("Samples/" + mapping.stem, root));
        // All copies have to be complete before composeBankScripts reads them.
        forEachInParallel(mapping.files.size(),
                          [&](std::size_t index) { copyPlannedFile(bank, mapping.files[index], root); });
        const BankScripts scripts = composeBankScripts(mapping, root);

        std::vector<std::string> multisamplePaths;
        for (const CompactFileMapping& file : mapping.files) {
            if (file.kind == CompactFileKind::multisample) {
                multisamplePaths.push_back(file.path);
            }
        }
        KMPDirectoryLayout::ensure(root, multisamplePaths);

        writeScript(SafePath::relativeURL("Samples/" + mapping.stem + ".KSC", root), scripts.bank);
        writeScript(SafePath::relativeURL("Samples/" + mapping.stem + "_UserBank.KSC", root),
                    scripts.userBank);
        // Leaves out the script's own header and version, since the collection starts with one
        // pair for all banks.
        collection.insert(collection.end(), scripts.userBank.begin() + 2, scripts.userBank.end());
    }
    return collection;
}

} // namespace tessaro::CompactInstrumentExporter
