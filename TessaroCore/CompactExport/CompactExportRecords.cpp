/*
 * Keeps an export record out of sight until the set it describes has been delivered. A pending
 * record is written into a temporary folder, and place() renames it from there into the record
 * folder. Scopes form a chain through `outer_`, along which handOn() passes ownership outwards
 * until the outermost scope places the records.
 */
#include "CompactExport/CompactExportRecords.h"

#include "Support/Files.h"
#include "Support/Folders.h"

#include <system_error>
#include <utility>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

constexpr TemporaryFolder::Pattern kPendingRecord{".", ".record.tmp"};

const TaskLocal<CompactRecordScope>& innermostRecordScope() {
    static const TaskLocal<CompactRecordScope> local;
    return local;
}

// Called while `pending_` is initialised, because the record folder must exist before a temporary
// folder can be made in it.
const fs::path& existingFolder(const fs::path& folder) {
    createFolders(folder);
    return folder;
}

} // namespace

PendingCompactRecord::PendingCompactRecord(const fs::path& recordFolder, const std::string& exportID,
                                           ByteView bytes)
    : recordFolder_(recordFolder), name_(exportID + ".json"),
      pending_(existingFolder(recordFolder), kPendingRecord) {
    writeNewFile(pending_.path() / name_, bytes);
}

void PendingCompactRecord::place() {
    renameWithoutReplacing(pending_.path() / name_, recordFolder_ / name_);
    synchronizeFolder(recordFolder_);
}

std::size_t PendingCompactRecord::removeAbandoned(const fs::path& recordFolder) noexcept {
    return TemporaryFolder::removeAbandoned(recordFolder, kPendingRecord);
}

CompactRecordScope::CompactRecordScope()
    : outer_(innermostRecordScope().current()), binding_(innermostRecordScope(), this) {}

CompactRecordScope::~CompactRecordScope() = default;

CompactRecordScope* CompactRecordScope::current() noexcept {
    return innermostRecordScope().current();
}

void CompactRecordScope::hold(std::unique_ptr<PendingCompactRecord> record) {
    records_.push_back(std::move(record));
}

void CompactRecordScope::place() {
    while (!records_.empty()) {
        records_.front()->place();
        // Erased only after place() returned, so a throw keeps this record and its successors.
        records_.erase(records_.begin());
    }
}

void CompactRecordScope::handOn() {
    if (outer_ == nullptr) {
        place();
        return;
    }
    for (std::unique_ptr<PendingCompactRecord>& record : records_) {
        outer_->hold(std::move(record));
    }
    records_.clear();
}

} // namespace tessaro
