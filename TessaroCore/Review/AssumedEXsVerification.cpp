/*
 * Reads back the sound-check report of a written folder and tests the assumed-bank records against
 * it, then against one another, and hands on their bank ids. Each step throws at its first broken
 * rule, so a caller gets the complete set or none.
 */
#include "Review/AssumedEXsVerification.h"

#include "Review/ExportReviewReport.h"
#include "Samples/CompactExportError.h"

#include <algorithm>
#include <map>

namespace tessaro::AssumedEXsVerification {

namespace {

bool assumesEXs(const ExportReviewReport& report) {
    return report.assumeEXsAvailable == true && report.easyActions &&
           std::ranges::any_of(*report.easyActions, [](const EasyExportAction& action) {
               return action.kind == EasyExportAction::Kind::assumeEXs;
           });
}

} // namespace

std::set<std::string> verifiedIDs(const std::vector<AssumedEXsBank>& records,
                                  const std::filesystem::path& root, const std::set<std::string>& excluding) {
    if (records.empty()) {
        return {};
    }
    if (!assumesEXs(ExportReviewReport::read(root))) {
        throw CompactExportError::invalidOutput();
    }
    std::set<std::string> keys;
    for (const AssumedEXsBank& record : records) {
        if (!keys.insert(record.sourceID.toString() + "/" + record.bankUUID).second) {
            throw CompactExportError::invalidOutput();
        }
    }
    for (const AssumedEXsBank& record : records) {
        record.validate();
    }
    std::map<std::string, std::int64_t> libraries;
    for (const AssumedEXsBank& record : records) {
        // The first record of a bank fixes its library number, since emplace leaves an existing
        // entry alone. Bank A with 12 and again with 12 from another source gives one id; A with
        // 12 and then 13 throws.
        const auto [known, added] = libraries.emplace(record.bankUUID, record.libraryNumber);
        if (!added && known->second != record.libraryNumber) {
            throw CompactExportError::invalidOutput();
        }
    }
    std::set<std::string> banks;
    for (const auto& [bank, library] : libraries) {
        if (excluding.contains(bank)) {
            throw CompactExportError::invalidOutput();
        }
        banks.insert(bank);
    }
    return banks;
}

} // namespace tessaro::AssumedEXsVerification
