/*
 * Builds a new PCG file in memory from a base and program records of other files, and checks it on
 * both sides of the disk. The inner write() settles the destination, place() proves the inputs and
 * patches a copy of the base, and writeVerified receives those bytes with two callbacks that
 * recheck the written file and then the inputs. The steps share one PCGMultiSourceReads keyed by
 * source id, so identities are settled before place() looks anything up in it. A failed check
 * throws, and the copies are located and compared before the first record is patched.
 */
#include "Transfer/PCGMultiSourceProgramWriter.h"

#include "PCG/PCGBankLookup.h"
#include "Project/SourceFingerprint.h"
#include "Support/Bytes.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Transfer/PCGRecordWriteList.h"

#include <set>
#include <utility>

namespace tessaro {

namespace {

std::string programCopySentence(PCGMultiSourceProgramError::Case errorCase) {
    using Case = PCGMultiSourceProgramError::Case;
    switch (errorCase) {
    case Case::emptyCopies:
        return "Es wurde nichts zum Kopieren angegeben.";
    case Case::invalidAddress:
        return "Eine Program-Adresse liegt außerhalb der User-Banks.";
    case Case::duplicateTarget:
        return "Derselbe Zielplatz ist mehrfach vorgesehen.";
    case Case::conflictingSourceIdentity:
        return "Eine Quelle ist mit zwei verschiedenen Dateiständen angegeben.";
    case Case::incompatibleBank:
        return "Quell- und Zielbank verwenden verschiedene Klangerzeuger (HD-1 und EXi).";
    case Case::invalidSnapshot:
        return "Ein Quell-Datensatz stimmt nicht mehr mit der Datei überein. Bitte neu planen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::destinationInsideSourceFolder:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    // Reached only by a value outside the enumerators, since each of them returns above. Without a
    // default label a compiler can point out a case that was added to the enum but has no sentence
    // here.
    return genericErrorDescription("PCGMultiSourceProgramError", static_cast<int>(errorCase));
}

} // namespace

PCGMultiSourceProgramError::PCGMultiSourceProgramError(Case errorCase)
    : Error(programCopySentence(errorCase)), case_(errorCase) {}

const PCGMultiSourceReads::Source* PCGMultiSourceReads::find(const UUID& id) const {
    const auto found = sources_.find(id);
    return found == sources_.end() ? nullptr : &found->second;
}

// For a known id `url` is not looked at, so the caller must already have made sure that one id
// stands for one file.
const PCGMultiSourceReads::Source& PCGMultiSourceReads::read(const UUID& id,
                                                             const std::filesystem::path& url) {
    if (const Source* known = find(id)) {
        return *known;
    }
    PCGFile file = PCGChunkReader::read(url);
    std::vector<PCGSlotSummary> slots =
        namingFile(url, [&] { return PCGSetListReader::read(file.root, file.data); });
    throwIfCancelled();
    // Stored last: a reading error or a cancel before this point leaves no entry, and a later call
    // reads the file anew. The slots are read from `file` before it is moved from here.
    return sources_.emplace(id, Source{std::move(file), std::move(slots)}).first->second;
}

namespace PCGMultiSourceProgramWriter {

namespace {

constexpr std::uint32_t kProgramRecordBytes = 4960;
constexpr std::int64_t kFirstUserBank = 17;
constexpr std::int64_t kLastUserBank = 30;

bool isProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program;
}

// Both ways of touching a source, being one or lying in its folder, end in the same error; only an
// occupied destination has its own.
void checkDestination(const std::filesystem::path& baseURL,
                      const std::vector<PCGMultiSourceProgramCopy>& copies,
                      const std::filesystem::path& destinationURL) {
    const auto problem = destinationProblem(filesOf(baseURL, copies), destinationURL);
    if (!problem) {
        return;
    }
    if (*problem == PCGSlotRewrite::DestinationProblem::exists) {
        throw PCGMultiSourceProgramError::destinationExists();
    }
    throw PCGMultiSourceProgramError::destinationInsideSourceFolder();
}

// Has to be settled here, because note() compares each target with the base as read and so would
// not notice that another copy fills the same place.
void checkTargets(const std::vector<PCGMultiSourceProgramCopy>& copies) {
    std::set<PCGObjectAddress> targets;
    for (const PCGMultiSourceProgramCopy& copy : copies) {
        if (!targets.insert(copy.targetAddress).second) {
            throw PCGMultiSourceProgramError::duplicateTarget();
        }
    }
}

// One source id names one file: the base's id included. One file may be known under several ids.
void checkIdentities(const SourceVersion& base, const std::filesystem::path& baseURL,
                     const std::vector<PCGMultiSourceProgramCopy>& copies) {
    // Seeded with the base, so a copy that carries the base's id must also name the base's file.
    std::map<UUID, std::filesystem::path> files{{base.id, Paths::resolved(baseURL)}};
    for (const PCGMultiSourceProgramCopy& copy : copies) {
        // A new id gets an empty path, filled in just below; a known id keeps its first path,
        // which later copies are compared with.
        const auto [known, added] = files.try_emplace(copy.source.id);
        if (added) {
            known->second = Paths::resolved(copy.sourceURL);
        } else if (known->second != Paths::resolved(copy.sourceURL)) {
            throw PCGMultiSourceProgramError::conflictingSourceIdentity();
        }
    }
}

void checkAddresses(const PCGMultiSourceProgramCopy& copy) {
    const PCGObjectAddress& source = copy.sourceAddress;
    const PCGObjectAddress& target = copy.targetAddress;
    // The target's bank needs no range test, as it must equal the source's: 17 to 18 fails on the
    // difference, 16 to 16 on the range. The index is left to locate().
    if (!isProgram(source) || !isProgram(target) || source.bankID != target.bankID ||
        source.bankID < kFirstUserBank || source.bankID > kLastUserBank || !target.isSupportedTarget()) {
        throw PCGMultiSourceProgramError::invalidAddress();
    }
}

// A whole standard program bank, HD-1 or EXi alike; the index is checked here too.
PCGRecordLocation locate(const PCGObjectAddress& address, const PCGFile& file) {
    if (!isProgram(address)) {
        throw PCGMultiSourceProgramError::invalidAddress();
    }
    const auto location =
        PCGBankLookup::locateInWholeBank(address, file.data, file.root, kProgramRecordBytes);
    if (!location) {
        throw PCGMultiSourceProgramError::invalidAddress();
    }
    return *location;
}

// Changes no bytes, only queues the record. `to` is found in the base's tree, and its offset holds
// for the output too because that starts as a byte copy of the base.
void note(const PCGMultiSourceProgramCopy& copy, const PCGFile& source, const PCGFile& base,
          PCGRecordWriteList& writes) {
    const PCGRecordLocation from = locate(copy.sourceAddress, source);
    const PCGRecordLocation to = locate(copy.targetAddress, base);
    if (from.bank->tag != to.bank->tag) {
        throw PCGMultiSourceProgramError::incompatibleBank();
    }
    if (!PCGSlotRewrite::holds(source.data, {from.offset, from.bytes}, copy.expectedSource) ||
        !PCGSlotRewrite::holds(base.data, {to.offset, to.bytes}, copy.expectedTarget)) {
        throw PCGMultiSourceProgramError::invalidSnapshot();
    }
    // The expected bytes were just found equal to the source record, so queuing them queues the
    // file's content.
    writes.add(to, copy.expectedSource);
}

} // namespace

std::vector<std::filesystem::path> filesOf(const std::filesystem::path& baseURL,
                                           const std::vector<PCGMultiSourceProgramCopy>& copies) {
    std::vector<std::filesystem::path> files{baseURL};
    // Compares paths as spelled; the vector beside it keeps the first-seen order that a set would
    // lose.
    std::set<std::filesystem::path> named{baseURL};
    for (const PCGMultiSourceProgramCopy& copy : copies) {
        if (named.insert(copy.sourceURL).second) {
            files.push_back(copy.sourceURL);
        }
    }
    return files;
}

std::optional<PCGSlotRewrite::DestinationProblem>
destinationProblem(const std::vector<std::filesystem::path>& files,
                   const std::filesystem::path& destinationURL) {
    std::optional<PCGSlotRewrite::DestinationProblem> found;
    for (const std::filesystem::path& file : files) {
        const auto problem = PCGSlotRewrite::destinationProblem(file, destinationURL);
        // An occupied destination is held back until all files are asked. If the base reports
        // exists and a later source insideSourceFolder, the latter is returned.
        if (problem && *problem != PCGSlotRewrite::DestinationProblem::exists) {
            return problem;
        }
        found = found ? found : problem;
    }
    return found;
}

void proveUnchanged(const SourceVersion& base, const std::filesystem::path& baseURL,
                    const std::vector<PCGMultiSourceProgramCopy>& copies) {
    // The fingerprint is part of the key, so a copy that has a known id but another fingerprint is
    // still verified. The path is not part of it.
    std::set<std::pair<UUID, std::string>> proved;
    const auto prove = [&](const SourceVersion& version, const std::filesystem::path& url) {
        if (proved.emplace(version.id, version.metadataFingerprint).second) {
            SourceFingerprint::verify(version, url);
        }
    };
    prove(base, baseURL);
    for (const PCGMultiSourceProgramCopy& copy : copies) {
        prove(copy.source, copy.sourceURL);
    }
}

void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL,
           const std::vector<PCGMultiSourceProgramCopy>& copies) {
    // Must outlive the inner write, whose PlacedPrograms refers to the base file stored in here.
    PCGMultiSourceReads reads;
    write(base, baseURL, destinationURL, copies, reads);
}

PlacedPrograms place(const SourceVersion& base, const std::filesystem::path& baseURL,
                     const std::vector<PCGMultiSourceProgramCopy>& copies, PCGMultiSourceReads& reads) {
    checkTargets(copies);
    checkIdentities(base, baseURL, copies);
    // Comes after checkIdentities, since a version already proved is skipped even if its copy
    // names another path.
    proveUnchanged(base, baseURL, copies);
    throwIfCancelled();

    // Stays valid while the loop adds sources, because std::map does not move its elements on
    // insertion.
    const PCGFile& baseFile = reads.read(base.id, baseURL).file;
    // Every copy is checked against the files as read; nothing is written before all passed.
    PCGRecordWriteList writes;
    for (const PCGMultiSourceProgramCopy& copy : copies) {
        // Precedes the read, so a bad address is reported before any reading error of that copy's
        // source.
        checkAddresses(copy);
        const PCGFile& source = reads.read(copy.source.id, copy.sourceURL).file;
        note(copy, source, baseFile, writes);
        throwIfCancelled();
    }

    // A copy of a whole bank in large pages, as the base was read: in small ones, faulting them in costs
    // more than the copy.
    Bytes output = copiedBytes(baseFile.data);
    // Patches only the copy; the base in `reads` stays as read for later stages. With copies 3 to
    // 4 and 4 to 3 inside one base bank, both records come from the untouched base and end up
    // swapped.
    writes.apply(output);
    throwIfCancelled();
    // The result refers to the base in `reads`, so the caller must keep `reads` alive as long as
    // it uses the result.
    return {std::move(output), baseFile, std::move(writes)};
}

void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL, const std::vector<PCGMultiSourceProgramCopy>& copies,
           PCGMultiSourceReads& reads) {
    // Tested first because place() expects at least one copy.
    if (copies.empty()) {
        throw PCGMultiSourceProgramError::emptyCopies();
    }
    checkDestination(baseURL, copies, destinationURL);
    const PlacedPrograms placed = place(base, baseURL, copies, reads);

    PCGSlotRewrite::writeVerified(
        destinationURL, placed.output,
        [&](const PCGFile& written) {
            PCGSetListReader::validate(written.root, written.data);
            if (!placed.writes.heldBy(written.data)) {
                throw PCGMultiSourceProgramError::invalidOutput();
            }
        },
        [&] {
            // place() proved the files before reading them; a change between that proof and the
            // read shows up only in this second one.
            proveUnchanged(base, baseURL, copies);
            // Asked again because the destination was last looked at before all the reading and
            // writing.
            if (somethingExists(destinationURL)) {
                throw PCGMultiSourceProgramError::destinationExists();
            }
        });
}

} // namespace PCGMultiSourceProgramWriter

} // namespace tessaro
