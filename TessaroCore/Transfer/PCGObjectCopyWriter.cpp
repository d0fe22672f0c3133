/*
 * Checks a list of record copies against one PCG file as read, gathers the resulting records in a
 * PCGRecordWriteList, and stores them in the file's bytes in memory before a verified write.
 * write() drives this: path and target checks need no file content and run first, then note()
 * locates and compares both places of an operation and lets remap() edit a combi's timbres.
 * Records come from the operations' expected bytes and are stored only after the last check, so no
 * operation sees another's result.
 */
#include "Transfer/PCGObjectCopyWriter.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Cancellation.h"
#include "Transfer/PCGRecordWriteList.h"

#include <set>
#include <utility>

namespace tessaro {

namespace {

std::string objectCopySentence(PCGObjectCopyError::Case errorCase) {
    using Case = PCGObjectCopyError::Case;
    switch (errorCase) {
    case Case::emptyOperations:
        return "Es wurde nichts zum Kopieren angegeben.";
    case Case::crossBankOrKind:
        return "Ein Datensatz kann nur innerhalb seiner Bank und Art kopiert werden.";
    case Case::duplicateTarget:
        return "Derselbe Zielplatz ist mehrfach vorgesehen.";
    case Case::invalidSnapshot:
        return "Ein Quell-Datensatz stimmt nicht mehr mit der Datei überein. Bitte neu planen.";
    case Case::invalidCombiRemap:
        return "Eine Timbre-Zuordnung der Combi ist ungültig.";
    case Case::missingProgramCopy:
        return "Ein Timbre verweist auf ein Program, dessen Kopie fehlt.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::destinationInsideSourceFolder:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    // The switch has no default label, so a compiler can warn when a new case lacks a sentence;
    // this line serves values outside the enumerators.
    return genericErrorDescription("PCGObjectCopyError", static_cast<int>(errorCase));
}

} // namespace

PCGObjectCopyError::PCGObjectCopyError(Case errorCase)
    : Error(objectCopySentence(errorCase)), case_(errorCase) {}

namespace PCGObjectCopyWriter {

namespace {

// The (source, target) pairs of the program operations: the copies a remap may point a timbre along.
using ProgramCopies = std::set<std::pair<PCGObjectAddress, PCGObjectAddress>>;

bool isProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program;
}

void checkPaths(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL) {
    const auto problem = PCGSlotRewrite::destinationProblem(sourceURL, destinationURL);
    if (!problem) {
        return;
    }
    if (*problem == PCGSlotRewrite::DestinationProblem::exists) {
        throw PCGObjectCopyError::destinationExists();
    }
    // Any problem other than exists ends here, so a new DestinationProblem value would also be
    // reported as lying inside a source folder.
    throw PCGObjectCopyError::destinationInsideSourceFolder();
}

void checkTargets(const std::vector<PCGObjectCopyOperation>& operations) {
    std::set<PCGObjectAddress> targets;
    for (const PCGObjectCopyOperation& operation : operations) {
        // Two different records for one place could not both survive: the later would overwrite
        // the earlier, and the read-back comparison would then fail for the earlier one.
        if (!targets.insert(operation.target).second) {
            throw PCGObjectCopyError::duplicateTarget();
        }
    }
}

// A combi's records must be whole combi records; a program bank's record size is whatever it declares, and
// the expected bytes must match it.
PCGRecordLocation locate(const PCGObjectAddress& address, const PCGFile& source) {
    const std::optional<std::uint32_t> recordBytes =
        isProgram(address) ? std::nullopt : std::optional(PCGCombiReader::kRecordBytes);
    const auto location = PCGBankLookup::locateInWholeBank(address, source.data, source.root, recordBytes);
    if (!location) {
        throw PCGObjectCopyError::invalidSnapshot();
    }
    return *location;
}

void remap(Bytes& record, const PCGObjectCopyOperation& operation, const ProgramCopies& programCopies) {
    // note() calls this only with a non-empty remap list, so a program operation that gets here
    // carries remaps that have no meaning for it.
    if (isProgram(operation.source)) {
        throw PCGObjectCopyError::invalidCombiRemap();
    }
    // Repeated timbres are looked for over the whole list first, so they are reported as
    // invalidCombiRemap even when an earlier entry also lacks its program copy.
    std::set<int> timbres;
    for (const PCGCombiProgramRemap& remap : operation.combiProgramRemaps) {
        if (!timbres.insert(remap.timbre).second) {
            throw PCGObjectCopyError::invalidCombiRemap();
        }
    }
    for (const PCGCombiProgramRemap& remap : operation.combiProgramRemaps) {
        // Range, kind and address support are tested before the lookup below, so a malformed remap
        // is reported as invalidCombiRemap and not as missingProgramCopy.
        if (remap.timbre < 0 || remap.timbre >= static_cast<int>(PCGCombiReader::kTimbres) ||
            !isProgram(remap.sourceProgram) || !remap.sourceProgram.isSupportedSource() ||
            !isProgram(remap.targetProgram) || !remap.targetProgram.isSupportedTarget()) {
            throw PCGObjectCopyError::invalidCombiRemap();
        }
        // The exact pair must be present: if program 3 of a bank is copied only to 10, a remap
        // from 3 to 11 is refused although 3 is being copied.
        if (!programCopies.contains({remap.sourceProgram, remap.targetProgram})) {
            throw PCGObjectCopyError::missingProgramCopy();
        }
        // Also refuses a record that is not a whole combi record.
        if (!remap.applyTo(record)) {
            throw PCGObjectCopyError::invalidCombiRemap();
        }
    }
}

// Turns one operation into one entry of writes. The entry is added last, so an operation that
// throws leaves nothing of itself in the list.
void note(const PCGObjectCopyOperation& operation, const PCGFile& source, const ProgramCopies& programCopies,
          PCGRecordWriteList& writes) {
    if (operation.source.kind != operation.target.kind ||
        operation.source.bankID != operation.target.bankID) {
        throw PCGObjectCopyError::crossBankOrKind();
    }
    const PCGRecordLocation from = locate(operation.source, source);
    const PCGRecordLocation to =
        locate({operation.source.kind, operation.source.bankID, operation.target.index}, source);
    // Equal bank IDs alone are not enough: both places must also have been located in the same
    // bank chunk of the file.
    if (from.bank->offset != to.bank->offset) {
        throw PCGObjectCopyError::invalidSnapshot();
    }
    const auto matches = [&](const PCGRecordLocation& location, const Bytes& expected) {
        return PCGSlotRewrite::holds(source.data, {location.offset, location.bytes}, expected);
    };
    if (!matches(from, operation.expectedSource) || !matches(to, operation.expectedTarget)) {
        throw PCGObjectCopyError::invalidSnapshot();
    }
    // These bytes have just been shown to equal the file's source record. Working on a copy keeps
    // both the operation and source.data unchanged while remap() edits the timbres.
    Bytes record = operation.expectedSource;
    if (!operation.combiProgramRemaps.empty()) {
        remap(record, operation, programCopies);
    }
    writes.add(to, std::move(record));
}

} // namespace

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGObjectCopyOperation>& operations) {
    if (operations.empty()) {
        throw PCGObjectCopyError::emptyOperations();
    }
    checkPaths(sourceURL, destinationURL);
    checkTargets(operations);
    throwIfCancelled();

    PCGFile source = PCGSlotRewrite::readValidated(sourceURL);
    // Built before any operation is looked at, so that a combi may rely on a program copied later.
    ProgramCopies programCopies;
    for (const PCGObjectCopyOperation& operation : operations) {
        // A pair whose kinds or banks differ can enter this set, but note() throws on its
        // operation before anything is written.
        if (isProgram(operation.source)) {
            programCopies.emplace(operation.source, operation.target);
        }
    }
    // Every operation is checked against the source as read; nothing is written before all passed.
    PCGRecordWriteList writes;
    for (const PCGObjectCopyOperation& operation : operations) {
        note(operation, source, programCopies, writes);
    }
    throwIfCancelled();

    Bytes copy = std::move(source.data); // the source buffer is not used again; its tree still locates
    // This must run while source is alive, because the bank pointers kept in writes lead into
    // source.root.
    writes.apply(copy);
    throwIfCancelled();

    PCGSlotRewrite::writeVerified(
        destinationURL, copy,
        [&](const PCGFile& written) {
            PCGSetListReader::validate(written.root, written.data);
            // The offsets noted for the source also fit the written file, because each record was
            // replaced by one of the same length and nothing moved.
            if (!writes.heldBy(written.data)) {
                throw PCGObjectCopyError::invalidOutput();
            }
        },
        [&] {
            // The destination was free when checkPaths() ran but may have appeared while the copy
            // was built, so it is looked at again.
            if (PCGSlotRewrite::somethingExists(destinationURL)) {
                throw PCGObjectCopyError::destinationExists();
            }
        });
}

} // namespace PCGObjectCopyWriter

} // namespace tessaro
