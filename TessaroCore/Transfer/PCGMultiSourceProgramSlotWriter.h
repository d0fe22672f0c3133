#pragma once

#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Error.h"
#include "Transfer/PCGMultiSourceProgramCopy.h"
#include "Transfer/PCGMultiSourceProgramWriter.h"
#include "Transfer/PCGSlotLink.h"

#include <filesystem>
#include <map>
#include <variant>
#include <vector>

namespace tessaro {

// One base slot to make play a program brought in from a source: the slot that plays the program in its
// source is copied over the base slot, pointed at the program's new place. No equality of its own.
struct PCGMultiSourceProgramSlotCopy {
    PCGMultiSourceProgramCopy program; // the program, its source record and its place in the base
    DraftSlot sourceSlot;              // the slot of the program's source that plays it, as read there
    DraftSlot expectedTarget;          // the base slot to overwrite, as read there
};

// A program slot copy cannot be written. Equal by case; no sentence of its own.
class PCGMultiSourceProgramSlotError : public Error {
public:
    enum class Case { invalidChain, sourceSlotChanged, targetSlotChanged, destinationExists, invalidOutput };

    static PCGMultiSourceProgramSlotError invalidChain() {
        return PCGMultiSourceProgramSlotError(Case::invalidChain);
    }
    static PCGMultiSourceProgramSlotError sourceSlotChanged() {
        return PCGMultiSourceProgramSlotError(Case::sourceSlotChanged);
    }
    static PCGMultiSourceProgramSlotError targetSlotChanged() {
        return PCGMultiSourceProgramSlotError(Case::targetSlotChanged);
    }
    static PCGMultiSourceProgramSlotError destinationExists() {
        return PCGMultiSourceProgramSlotError(Case::destinationExists);
    }
    static PCGMultiSourceProgramSlotError invalidOutput() {
        return PCGMultiSourceProgramSlotError(Case::invalidOutput);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGMultiSourceProgramSlotError& other) const noexcept {
        return case_ == other.case_;
    }

private:
    explicit PCGMultiSourceProgramSlotError(Case errorCase);

    Case case_;
};

// A batch of program slot copies cannot be written. Equal by case; no sentence of its own.
class PCGMultiSourceProgramSlotBatchError : public Error {
public:
    enum class Case {
        emptyCopies,
        invalidChain,
        duplicateTargetSlot,
        conflictingTargetProgram,
        sourceSlotChanged,
        targetSlotChanged,
        destinationExists,
        invalidOutput
    };

    static PCGMultiSourceProgramSlotBatchError emptyCopies() {
        return PCGMultiSourceProgramSlotBatchError(Case::emptyCopies);
    }
    static PCGMultiSourceProgramSlotBatchError invalidChain() {
        return PCGMultiSourceProgramSlotBatchError(Case::invalidChain);
    }
    static PCGMultiSourceProgramSlotBatchError duplicateTargetSlot() {
        return PCGMultiSourceProgramSlotBatchError(Case::duplicateTargetSlot);
    }
    static PCGMultiSourceProgramSlotBatchError conflictingTargetProgram() {
        return PCGMultiSourceProgramSlotBatchError(Case::conflictingTargetProgram);
    }
    static PCGMultiSourceProgramSlotBatchError sourceSlotChanged() {
        return PCGMultiSourceProgramSlotBatchError(Case::sourceSlotChanged);
    }
    static PCGMultiSourceProgramSlotBatchError targetSlotChanged() {
        return PCGMultiSourceProgramSlotBatchError(Case::targetSlotChanged);
    }
    static PCGMultiSourceProgramSlotBatchError destinationExists() {
        return PCGMultiSourceProgramSlotBatchError(Case::destinationExists);
    }
    static PCGMultiSourceProgramSlotBatchError invalidOutput() {
        return PCGMultiSourceProgramSlotBatchError(Case::invalidOutput);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGMultiSourceProgramSlotBatchError& other) const noexcept {
        return case_ == other.case_;
    }

private:
    explicit PCGMultiSourceProgramSlotBatchError(Case errorCase);

    Case case_;
};

// What the writers that put brought-in programs on base slots share: the program slot writers below and the
// multi-source combi writer's direct slots. Stateless; safe from any thread.
namespace PCGMultiSourceProgramSlots {

// The chain of one slot copy into the base `baseID`: the source slot comes from the program's source and
// the target slot from the base, both at places 0–127 with 542-byte records; the source slot plays the
// program's source address as a program (kind bits, bank bits 0–4 of byte 25, byte 26), and the target
// address is a program whose bank ID fits the slot's five bank bits. Which banks the program stage then
// takes is its own rule.
bool chainHolds(const PCGMultiSourceProgramSlotCopy& copy, const UUID& baseID);

// The programs of one write, each target place once, in first-seen order.
class ProgramList {
public:
    ProgramList() = default;
    explicit ProgramList(std::vector<PCGMultiSourceProgramCopy> copies); // targets must be distinct

    // Adds `copy` unless its target place is taken: by the same program (sameProgram) nothing changes and
    // true is returned; by another program, false. FileError when a path cannot be resolved.
    bool add(const PCGMultiSourceProgramCopy& copy);

    const std::vector<PCGMultiSourceProgramCopy>& copies() const noexcept { return copies_; }

private:
    std::vector<PCGMultiSourceProgramCopy> copies_;
    std::map<PCGObjectAddress, std::size_t> byTarget_;
};

// Proves and reads, in copy order, every program source not yet among `reads` (the program stage leaves
// its files there): FingerprintError and the reading errors pass through.
void readSources(const std::vector<PCGMultiSourceProgramSlotCopy>& copies, PCGMultiSourceReads& reads);

// Why a slot copy cannot be patched into the file of the placed programs. sourceNotRead: its program's
// source is not among the reads.
enum class Refusal { sourceNotRead, sourceSlotChanged, targetSlotChanged, outsideChunks };

// The patch that writes `copy`'s source slot over its target slot of `intermediate` (whose set-list chunks
// are `chunks`), pointed at the program's new place, with the name mirrored. The source slot is compared
// with the program's source as read into `reads` (readSources first), the target slot with the
// intermediate's. The copy must have passed chainHolds.
std::variant<PCGSlotLink::SlotPatch, Refusal> patch(const PCGMultiSourceProgramSlotCopy& copy,
                                                    const PCGMultiSourceReads& reads,
                                                    const PCGSlotRewrite::SetlistChunks& chunks,
                                                    ByteView intermediate);

} // namespace PCGMultiSourceProgramSlots

// Writes set-list slots of a base PCG that play programs brought in from other PCG files into a new file:
// the programs first, placed into a copy of the base in memory as PCGMultiSourceProgramWriter places them,
// then the slots of that copy, into a temporary that is read back and checked as both would check theirs
// (the program stage's full validation and invalidOutput, then the slots) before it is moved into place
// without replacing anything. Each written slot equals its source slot but for the bank bits 0–4 of byte
// 25 and byte 26, which name the program's new place; its name is mirrored into the name directory, whose
// other bytes stay. No temporary remains on any way out; sources and base are only read. Stateless; safe
// from any thread; blocks on file input and output.
namespace PCGMultiSourceProgramSlotWriter {

// Failures, in this order: the program stage's destinationInsideSourceFolder (the destination is the base
// or the source file, or lies in the folder of one) and destinationExists, before anything is read;
// invalidChain (chainHolds, a program of the base itself, a source address that is no program); the
// program stage's errors from duplicateTarget to invalidSnapshot; FingerprintError and the reading errors
// of the source; sourceSlotChanged; targetSlotChanged; invalidChain when the file lacks exactly one
// set-list bank and name directory or a slot lies outside them; on read-back PCGSetListError, the program
// stage's invalidOutput, then invalidOutput; FingerprintError sourceChanged (base, then source);
// destinationExists when something appeared at the destination meanwhile. Cancelled passes through.
void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL, const PCGMultiSourceProgramCopy& program,
           const DraftSlot& sourceSlot, const DraftSlot& expectedTarget);

} // namespace PCGMultiSourceProgramSlotWriter

namespace PCGMultiSourceProgramSlotBatchWriter {

// Writes all copies into one file. Copies may share a program (sameProgram): it is written once and each
// slot plays it; a program of the base itself is taken from the base. Every slot is compared with, and
// copied from, the files before any slot is written.
// Failures, in this order: emptyCopies; the program stage's destinationInsideSourceFolder and
// destinationExists; duplicateTargetSlot (also for identical copies), before any file is read; per copy
// invalidChain and conflictingTargetProgram (another program for a place already filled); the program
// stage's errors from duplicateTarget to invalidSnapshot; the sources' FingerprintError and reading
// errors; invalidChain without exactly one set-list bank and name directory; per copy sourceSlotChanged,
// targetSlotChanged, invalidChain for a slot outside its chunk; on read-back PCGSetListError, the program
// stage's invalidOutput, then invalidOutput; FingerprintError sourceChanged; destinationExists when something
// appeared at the destination meanwhile. Cancelled passes through.
void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL,
           const std::vector<PCGMultiSourceProgramSlotCopy>& copies);

} // namespace PCGMultiSourceProgramSlotBatchWriter

} // namespace tessaro
