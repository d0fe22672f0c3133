#include "Transfer/PCGMultiSourceProgramSlotWriter.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"

#include <set>
#include <utility>

namespace tessaro {

namespace {

std::string programSlotSentence(PCGMultiSourceProgramSlotError::Case errorCase) {
    using Case = PCGMultiSourceProgramSlotError::Case;
    switch (errorCase) {
    case Case::invalidChain:
        return "Quell- und Ziel-Slot der Kopie passen nicht zusammen oder liegen außerhalb der Setlists "
               "der Datei.";
    case Case::sourceSlotChanged:
        return "Der Quell-Slot hat sich seit der Planung geändert. Bitte die Kopie neu planen.";
    case Case::targetSlotChanged:
        return "Der Ziel-Slot hat sich seit der Planung geändert. Bitte die Kopie neu planen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    return genericErrorDescription("PCGMultiSourceProgramSlotError", static_cast<int>(errorCase));
}

} // namespace

PCGMultiSourceProgramSlotError::PCGMultiSourceProgramSlotError(Case errorCase)
    : Error(programSlotSentence(errorCase)), case_(errorCase) {}

namespace {

std::string programSlotBatchSentence(PCGMultiSourceProgramSlotBatchError::Case errorCase) {
    using Case = PCGMultiSourceProgramSlotBatchError::Case;
    switch (errorCase) {
    case Case::emptyCopies:
        return "Es wurde nichts zum Kopieren angegeben.";
    case Case::invalidChain:
        return "Quell- und Ziel-Slot der Kopie passen nicht zusammen oder liegen außerhalb der Setlists "
               "der Datei.";
    case Case::duplicateTargetSlot:
        return "Derselbe Ziel-Slot ist mehrfach vorgesehen.";
    case Case::conflictingTargetProgram:
        return "Zwei Programs sollen an denselben Zielplatz kopiert werden.";
    case Case::sourceSlotChanged:
        return "Der Quell-Slot hat sich seit der Planung geändert. Bitte die Kopie neu planen.";
    case Case::targetSlotChanged:
        return "Der Ziel-Slot hat sich seit der Planung geändert. Bitte die Kopie neu planen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    return genericErrorDescription("PCGMultiSourceProgramSlotBatchError", static_cast<int>(errorCase));
}

} // namespace

PCGMultiSourceProgramSlotBatchError::PCGMultiSourceProgramSlotBatchError(Case errorCase)
    : Error(programSlotBatchSentence(errorCase)), case_(errorCase) {}

namespace PCGMultiSourceProgramSlots {

namespace {

using PCGSetListLayout::kSlotRecordBytes;
using PCGSetListLayout::kSlotsPerSetlist;

std::size_t position(const DraftSlot& slot) {
    return static_cast<std::size_t>(slot.sourceSetlist) * kSlotsPerSetlist +
           static_cast<std::size_t>(slot.sourceSlot);
}

} // namespace

bool chainHolds(const PCGMultiSourceProgramSlotCopy& copy, const UUID& baseID) {
    const PCGMultiSourceProgramCopy& program = copy.program;
    // The slot names a program by its kind bits whatever kind the copy's source address claims; the
    // program stage refuses an address that is no program.
    const PCGObjectAddress played{PCGObjectKind::program, program.sourceAddress.bankID,
                                  program.sourceAddress.index};
    return copy.sourceSlot.sourceID == program.source.id && copy.expectedTarget.sourceID == baseID &&
           program.targetAddress.kind == PCGObjectKind::program &&
           PCGSlotLink::chainHolds(copy.sourceSlot, copy.expectedTarget, played, program.targetAddress);
}

ProgramList::ProgramList(std::vector<PCGMultiSourceProgramCopy> copies) : copies_(std::move(copies)) {
    for (std::size_t index = 0; index < copies_.size(); ++index) {
        byTarget_.emplace(copies_[index].targetAddress, index);
    }
}

bool ProgramList::add(const PCGMultiSourceProgramCopy& copy) {
    const auto [taken, added] = byTarget_.try_emplace(copy.targetAddress, copies_.size());
    if (added) {
        copies_.push_back(copy);
        return true;
    }
    return sameProgram(copies_[taken->second], copy);
}

void readSources(const std::vector<PCGMultiSourceProgramSlotCopy>& copies, PCGMultiSourceReads& reads) {
    for (const PCGMultiSourceProgramSlotCopy& copy : copies) {
        const PCGMultiSourceProgramCopy& program = copy.program;
        if (reads.find(program.source.id) == nullptr) {
            SourceFingerprint::verify(program.source, program.sourceURL);
            reads.read(program.source.id, program.sourceURL);
        }
    }
}

std::variant<PCGSlotLink::SlotPatch, Refusal> patch(const PCGMultiSourceProgramSlotCopy& copy,
                                                    const PCGMultiSourceReads& reads,
                                                    const PCGSlotRewrite::SetlistChunks& chunks,
                                                    ByteView intermediate) {
    const PCGMultiSourceReads::Source* source = reads.find(copy.program.source.id);
    if (source == nullptr) {
        return Refusal::sourceNotRead;
    }
    const PCGSlotSummary& sourceSlot = source->slots.at(position(copy.sourceSlot));
    if (!PCGSlotRewrite::holds(source->file.data, {sourceSlot.offset, kSlotRecordBytes},
                               copy.sourceSlot.rawSlot)) {
        return Refusal::sourceSlotChanged;
    }
    if (!PCGSlotLink::holdsSlot(chunks, intermediate, copy.expectedTarget)) {
        return Refusal::targetSlotChanged;
    }
    auto patch = PCGSlotLink::patch(chunks, intermediate, copy.sourceSlot, copy.expectedTarget,
                                    copy.program.targetAddress, sourceSlot.name.str());
    if (!patch) {
        return Refusal::outsideChunks;
    }
    return std::move(*patch);
}

} // namespace PCGMultiSourceProgramSlots

namespace {

using namespace PCGMultiSourceProgramSlots;

// What can go wrong in both writers once their own checks passed; each names it with its own error.
enum class SlotWriteFailure {
    invalidChain,
    sourceSlotChanged,
    targetSlotChanged,
    destinationExists,
    invalidOutput
};

template <typename WriterError>
WriterError slotWriteFailure(SlotWriteFailure failure) {
    switch (failure) {
    case SlotWriteFailure::invalidChain:
        return WriterError::invalidChain();
    case SlotWriteFailure::sourceSlotChanged:
        return WriterError::sourceSlotChanged();
    case SlotWriteFailure::targetSlotChanged:
        return WriterError::targetSlotChanged();
    case SlotWriteFailure::destinationExists:
        return WriterError::destinationExists();
    case SlotWriteFailure::invalidOutput:
        break;
    }
    return WriterError::invalidOutput();
}

SlotWriteFailure slotWriteFailureOf(Refusal refusal) {
    switch (refusal) {
    case Refusal::sourceSlotChanged:
        return SlotWriteFailure::sourceSlotChanged;
    case Refusal::targetSlotChanged:
        return SlotWriteFailure::targetSlotChanged;
    case Refusal::sourceNotRead:
    case Refusal::outsideChunks:
        break;
    }
    return SlotWriteFailure::invalidChain;
}

// An existing destination is refused before anything is built, as the program stage refuses it; a
// destination beside the base or a source is the program stage's to refuse, with its own error.
template <typename WriterError>
void checkDestination(const std::filesystem::path& baseURL,
                      const std::vector<PCGMultiSourceProgramCopy>& programs,
                      const std::filesystem::path& destinationURL) {
    const auto problem = PCGMultiSourceProgramWriter::destinationProblem(
        PCGMultiSourceProgramWriter::filesOf(baseURL, programs), destinationURL);
    if (!problem) {
        return;
    }
    if (*problem == PCGSlotRewrite::DestinationProblem::exists) {
        throw slotWriteFailure<WriterError>(SlotWriteFailure::destinationExists);
    }
    throw PCGMultiSourceProgramError::destinationInsideSourceFolder();
}

// The part both writers share once the request passed its checks: the programs into a copy of the base
// in memory, then every slot, compared with the files before any is written, then one verified write of
// the result. The programs and the slots are written and read back together: a file of the programs alone
// would be written to the disk, flushed, read back and parsed twice more only to be patched and written
// again.
template <typename WriterError>
void writeSlots(const SourceVersion& base, const std::filesystem::path& baseURL,
                const std::filesystem::path& destinationURL,
                const std::vector<PCGMultiSourceProgramSlotCopy>& copies,
                const std::vector<PCGMultiSourceProgramCopy>& programs) {
    PCGMultiSourceReads reads;
    PCGMultiSourceProgramWriter::PlacedPrograms placed =
        PCGMultiSourceProgramWriter::place(base, baseURL, programs, reads);
    readSources(copies, reads);
    throwIfCancelled();

    // Placing programs changes records inside their banks, never the size or place of a chunk: the base's
    // tree places the copy's chunks as well.
    const auto chunks = PCGSlotRewrite::setlistChunks(placed.base.root);
    if (!chunks) {
        throw slotWriteFailure<WriterError>(SlotWriteFailure::invalidChain);
    }
    std::vector<PCGSlotLink::SlotPatch> patches;
    patches.reserve(copies.size());
    for (const PCGMultiSourceProgramSlotCopy& copy : copies) {
        auto patched = patch(copy, reads, *chunks, placed.output);
        if (const Refusal* refusal = std::get_if<Refusal>(&patched)) {
            throw slotWriteFailure<WriterError>(slotWriteFailureOf(*refusal));
        }
        patches.push_back(std::move(std::get<PCGSlotLink::SlotPatch>(patched)));
    }
    throwIfCancelled();

    PCGSlotLink::applyAll(placed.output, patches, *chunks);
    throwIfCancelled();

    PCGSlotRewrite::writeVerified(
        destinationURL, placed.output,
        [&](const PCGFile& written) {
            // What the programs' own write checks, the full validation and every placed record, then the
            // slots: reading the set lists validates the file, so it is not validated once more before.
            const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(written.root, written.data);
            if (!placed.writes.heldBy(written.data)) {
                throw PCGMultiSourceProgramError::invalidOutput();
            }
            if (!PCGSlotLink::showsAll(slots, patches)) {
                throw slotWriteFailure<WriterError>(SlotWriteFailure::invalidOutput);
            }
        },
        [&] {
            PCGMultiSourceProgramWriter::proveUnchanged(base, baseURL, programs);
            if (somethingExists(destinationURL)) {
                throw slotWriteFailure<WriterError>(SlotWriteFailure::destinationExists);
            }
        });
}

} // namespace

namespace PCGMultiSourceProgramSlotWriter {

void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL, const PCGMultiSourceProgramCopy& program,
           const DraftSlot& sourceSlot, const DraftSlot& expectedTarget) {
    const std::vector<PCGMultiSourceProgramCopy> programs{program};
    checkDestination<PCGMultiSourceProgramSlotError>(baseURL, programs, destinationURL);
    const std::vector<PCGMultiSourceProgramSlotCopy> copies{{program, sourceSlot, expectedTarget}};
    // One slot alone must bring its program from elsewhere; a batch may also take one of the base.
    if (!chainHolds(copies.front(), base.id) || program.source.id == base.id ||
        program.sourceAddress.kind != PCGObjectKind::program) {
        throw PCGMultiSourceProgramSlotError::invalidChain();
    }
    throwIfCancelled();
    writeSlots<PCGMultiSourceProgramSlotError>(base, baseURL, destinationURL, copies, programs);
}

} // namespace PCGMultiSourceProgramSlotWriter

namespace PCGMultiSourceProgramSlotBatchWriter {

void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL,
           const std::vector<PCGMultiSourceProgramSlotCopy>& copies) {
    using Error = PCGMultiSourceProgramSlotBatchError;
    if (copies.empty()) {
        throw Error::emptyCopies();
    }
    std::vector<PCGMultiSourceProgramCopy> named;
    named.reserve(copies.size());
    for (const PCGMultiSourceProgramSlotCopy& copy : copies) {
        named.push_back(copy.program);
    }
    checkDestination<Error>(baseURL, named, destinationURL);
    std::set<std::pair<std::int64_t, std::int64_t>> targets;
    for (const PCGMultiSourceProgramSlotCopy& copy : copies) {
        if (!targets.emplace(copy.expectedTarget.sourceSetlist, copy.expectedTarget.sourceSlot).second) {
            throw Error::duplicateTargetSlot();
        }
    }
    ProgramList programs;
    for (const PCGMultiSourceProgramSlotCopy& copy : copies) {
        if (!chainHolds(copy, base.id)) {
            throw Error::invalidChain();
        }
        if (!programs.add(copy.program)) {
            throw Error::conflictingTargetProgram();
        }
    }
    throwIfCancelled();
    writeSlots<Error>(base, baseURL, destinationURL, copies, programs.copies());
}

} // namespace PCGMultiSourceProgramSlotBatchWriter

} // namespace tessaro
