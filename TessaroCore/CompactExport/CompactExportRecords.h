#pragma once

#include "Support/AtomicFile.h"
#include "Support/Bytes.h"
#include "Support/TaskLocal.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaro {

// The record a compact export keeps of each set it delivered: "CompactExports/<exportID>.json" beside the
// project document, the bytes of the set's "CompactMappings.json". A record stands only for a set that
// arrived where the user wanted it, so it is written pending first: inside a locked hidden folder
// "CompactExports/.<UUID>.record.tmp" (a TemporaryFolder), and moved to its name once what it describes
// has been delivered. A writer that is killed leaves only the hidden folder, which the next compact export
// or the start of the application clears (removeAbandoned).
class PendingCompactRecord {
public:
    // Writes `bytes` as "<exportID>.json" into a new pending folder in `recordFolder` (created with its
    // parents when missing). FileError.
    PendingCompactRecord(const std::filesystem::path& recordFolder, const std::string& exportID,
                         ByteView bytes);
    PendingCompactRecord(const PendingCompactRecord&) = delete;
    PendingCompactRecord& operator=(const PendingCompactRecord&) = delete;

    // Moves the record to its name in the record folder; afterwards nothing removes it. FileError (EEXIST
    // when a record of that name exists).
    void place();

    // Removes the pending folders in `recordFolder` that no live writer holds; returns how many.
    static std::size_t removeAbandoned(const std::filesystem::path& recordFolder) noexcept;

private:
    std::filesystem::path recordFolder_;
    std::string name_;
    TemporaryFolder pending_; // removed with whatever it still holds when the record was not placed
};

// While bound, the compact records that the running operation writes wait in the scope instead of being
// placed by their writer: an operation that delivers a compact set further (the instrument delivery) or
// turns it into another set (the sampling-mode export) places them once its own result has arrived, or
// never. Records still waiting when the scope ends are removed. Scopes nest; the innermost one holds.
class CompactRecordScope {
public:
    CompactRecordScope();
    ~CompactRecordScope();
    CompactRecordScope(const CompactRecordScope&) = delete;
    CompactRecordScope& operator=(const CompactRecordScope&) = delete;

    // The innermost bound scope, null when none.
    static CompactRecordScope* current() noexcept;

    // Takes `record` to place or drop with the scope.
    void hold(std::unique_ptr<PendingCompactRecord> record);
    // Places every record held, in the order they came. FileError; the records not yet placed stay held.
    void place();
    // The set the held records describe has arrived where the operation wanted it: the scope that
    // encloses this one (bound before it) takes them to place or drop with its own result, or, without
    // one, they are placed now. FileError as place().
    void handOn();

private:
    CompactRecordScope* outer_; // the scope bound when this one was, null when none
    std::vector<std::unique_ptr<PendingCompactRecord>> records_;
    TaskLocal<CompactRecordScope>::Binding binding_;
};

} // namespace tessaro
