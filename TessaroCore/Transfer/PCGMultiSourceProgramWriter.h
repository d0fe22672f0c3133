#pragma once

#include "Document/SourceVersion.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Error.h"
#include "Support/UUID.h"
#include "Transfer/PCGMultiSourceProgramCopy.h"
#include "Transfer/PCGRecordWriteList.h"

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace tessaro {

// A multi-source program copy cannot be written. Equal by case; no sentence of its own.
class PCGMultiSourceProgramError : public Error {
public:
    enum class Case {
        emptyCopies,
        invalidAddress,
        duplicateTarget,
        conflictingSourceIdentity,
        incompatibleBank,
        invalidSnapshot,
        destinationExists,
        destinationInsideSourceFolder,
        invalidOutput
    };

    static PCGMultiSourceProgramError emptyCopies() { return PCGMultiSourceProgramError(Case::emptyCopies); }
    static PCGMultiSourceProgramError invalidAddress() {
        return PCGMultiSourceProgramError(Case::invalidAddress);
    }
    static PCGMultiSourceProgramError duplicateTarget() {
        return PCGMultiSourceProgramError(Case::duplicateTarget);
    }
    static PCGMultiSourceProgramError conflictingSourceIdentity() {
        return PCGMultiSourceProgramError(Case::conflictingSourceIdentity);
    }
    static PCGMultiSourceProgramError incompatibleBank() {
        return PCGMultiSourceProgramError(Case::incompatibleBank);
    }
    static PCGMultiSourceProgramError invalidSnapshot() {
        return PCGMultiSourceProgramError(Case::invalidSnapshot);
    }
    static PCGMultiSourceProgramError destinationExists() {
        return PCGMultiSourceProgramError(Case::destinationExists);
    }
    static PCGMultiSourceProgramError destinationInsideSourceFolder() {
        return PCGMultiSourceProgramError(Case::destinationInsideSourceFolder);
    }
    static PCGMultiSourceProgramError invalidOutput() {
        return PCGMultiSourceProgramError(Case::invalidOutput);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGMultiSourceProgramError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGMultiSourceProgramError(Case errorCase);

    Case case_;
};

// The PCG files one multi-source write reads, each once by source id: read whole, parsed and fully
// validated, with its slot summaries. The stages of one write hand it on, so that a later stage finds
// what an earlier one read. Entries never move while the object lives. Not synchronised: one write, one
// thread.
class PCGMultiSourceReads {
public:
    struct Source {
        PCGFile file;
        std::vector<PCGSlotSummary> slots; // set list s, slot n at s × 128 + n
    };

    // The file read for `id`, or null.
    const Source* find(const UUID& id) const;
    // The file read for `id`; the first time, `url` is read, parsed and validated (FileError, PCGReadError,
    // PCGSetListError pass through). Proving the file unchanged is the caller's.
    const Source& read(const UUID& id, const std::filesystem::path& url);

private:
    std::map<UUID, Source> sources_;
};

// Copies program records from other PCG files (and from the base itself) into a new file that equals a
// base PCG otherwise. Stateless; safe from any thread; blocks on file input and output.
namespace PCGMultiSourceProgramWriter {

// Writes a new file at `destinationURL` that equals the base except that each copy's target record holds
// the copy's expected source record and every program bank that received one has its checksum renewed.
// A copy works only within one user bank (17–30) and one engine: its index may change, its bank never.
// Every copy is checked against the files as read, whatever other copies write: a copy of a base record
// that another copy overwrites writes the record's former bytes. A copy whose source id is the base's reads
// the base. The result is read back through the full validation and compared before it is moved into
// place without replacing anything; no temporary remains on any way out. Sources and base are only read.
// Failures, in this order: emptyCopies; destinationInsideSourceFolder (the destination is the base or a
// source file, links followed, or lies at any depth in the folder that names one) and destinationExists
// before anything is read; duplicateTarget (also for identical copies); conflictingSourceIdentity (one id
// with two files; one file under two ids is fine); FingerprintError sourceChanged (base or source, each
// distinct one proved once); the base's FileError, PCGReadError and PCGSetListError; per copy
// invalidAddress (not two programs of one user bank, a missing or malformed bank), the source's reading
// errors, incompatibleBank (HD-1 against EXi) and invalidSnapshot (expected bytes of another length or
// content); invalidOutput on read-back; sourceChanged again; destinationExists when something appeared at
// the destination meanwhile. Cancelled passes through.
void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL, const std::vector<PCGMultiSourceProgramCopy>& copies);

// The same, leaving every file it read in `reads` (the base under base.id) for the caller's later stages,
// and taking from there what an earlier stage read.
void write(const SourceVersion& base, const std::filesystem::path& baseURL,
           const std::filesystem::path& destinationURL, const std::vector<PCGMultiSourceProgramCopy>& copies,
           PCGMultiSourceReads& reads);

// The programs of a write placed into a copy of the base in memory, before anything is written.
struct PlacedPrograms {
    Bytes output;              // the base's bytes with every copy's record in place, checksums renewed
    const PCGFile& base;       // the base as read (in the reads); its tree places `output` as well
    PCGRecordWriteList writes; // what a file written from `output` must hold
};

// What write() does between its destination checks and writing the file, for a stage that writes the
// programs together with work of its own: `copies` must not be empty. Its failures are write()'s from
// duplicateTarget to invalidSnapshot, in the same order.
PlacedPrograms place(const SourceVersion& base, const std::filesystem::path& baseURL,
                     const std::vector<PCGMultiSourceProgramCopy>& copies, PCGMultiSourceReads& reads);

// The base's file, then each copy's source file, each path once, as named.
std::vector<std::filesystem::path> filesOf(const std::filesystem::path& baseURL,
                                           const std::vector<PCGMultiSourceProgramCopy>& copies);

// The first problem of `destinationURL` as the destination of a copy of `files` (filesOf): isSource or
// insideSourceFolder for any of them, in order; else exists when anything is there. Writers that build
// on this one ask it before anything else. FileError when a path cannot be resolved or inspected.
std::optional<PCGSlotRewrite::DestinationProblem>
destinationProblem(const std::vector<std::filesystem::path>& files,
                   const std::filesystem::path& destinationURL);

// Proves the base and then each copy's source unchanged (SourceFingerprint::verify), each distinct source
// version once: FingerprintError sourceChanged, and the fingerprint's other errors, pass through.
void proveUnchanged(const SourceVersion& base, const std::filesystem::path& baseURL,
                    const std::vector<PCGMultiSourceProgramCopy>& copies);

} // namespace PCGMultiSourceProgramWriter

} // namespace tessaro
