/*
 * Rewrites the sample references in a PCG so that they point into the one consolidated bank of a
 * plan. transform() drives the work: references() lists what the file holds, routeOf() picks the
 * route of each reference, and plannedNumbers() proves that a file stands behind its number.
 * Checksums, validation and the invariant comparison follow the last patch, so bytes come back
 * only after every check has passed. The memo functions share one key and the current
 * FileHashScope; transform() neither asks nor fills that memo, which is left to its callers.
 */
#include "CompactExport/SingleBankPCG.h"

#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSecondaryCatalogReader.h"
#include "PCG/PCGSetListReader.h"
#include "Samples/CompactExportError.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Cancellation.h"
#include "Transfer/PCGSamplingRAMRelocator.h"

#include <fmt/format.h>
#include <set>
#include <tuple>

namespace tessaro::SingleBankPCG {

namespace {

using BankKind = SampleBankIdentity::Domain::Kind;

// A bank, an original number and whether the file is a sample: what a reference needs the plan to hold.
using PlannedNumber = std::tuple<std::string, std::int64_t, bool>;

// The kind belongs to the entry because multisamples and samples are numbered apart: multisample 5
// and sample 5 of one bank are two entries.
std::set<PlannedNumber> plannedNumbers(const SingleBankSamplePlan& plan) {
    std::set<PlannedNumber> numbers;
    for (const SingleBankFile& file : plan.files) {
        // The new path is tested, not the source path: the plan writes its extension in capitals,
        // while a source file may be named ".ksf".
        numbers.emplace(file.bankUUID, file.originalNumber, file.path.ends_with(".KSF"));
    }
    return numbers;
}

// The route of a reference, or null for one that stays where it is.
const SingleBankRoute* routeOf(const CompactPCGReference& reference, const SingleBankSamplePlan& plan) {
    // A RAM reference names no particular bank, so it can only be matched by position. The plan
    // sorts the baseline script's bank to the front; if another script leads, no bank can be
    // chosen.
    if (reference.bank.domain().kind == BankKind::samplingRAM) {
        if (plan.routes.empty() || plan.routes.front().ksc != plan.baselineKSC) {
            throw CompactExportError::unresolved(
                "Ein RAM-Verweis kann keiner ursprünglichen Sampling-Bank eindeutig zugeordnet werden.");
        }
        return &plan.routes.front();
    }
    for (const SingleBankRoute& route : plan.routes) {
        if (route.bankUUID == reference.bank.canonicalHex()) {
            return &route;
        }
    }
    return nullptr;
}

// The memo key of a PCG's digest and of everything of a plan that transform() reads.
std::string rewriteKey(std::string_view dataSHA256, const SingleBankSamplePlan& plan) {
    // A plan field that transform() newly reads must join this key, or a result made under a
    // different plan would be found. Routes keep their order, since the first one serves RAM
    // references; the numbers come sorted from a set, so the order of the files does not matter.
    std::string key = fmt::format("{}\n{}\n{}\n", dataSHA256, plan.baselineKSC, plan.uuid);
    for (const SingleBankRoute& route : plan.routes) {
        key += fmt::format("{}\t{}\t{}\t{}\n", route.bankUUID, route.ksc, route.multisampleOffset,
                           route.sampleOffset);
    }
    for (const PlannedNumber& number : plannedNumbers(plan)) {
        key += fmt::format("{}\t{}\t{}\n", std::get<0>(number), std::get<1>(number), std::get<2>(number));
    }
    return key;
}

} // namespace

void rememberRewrite(std::string_view dataSHA256, const SingleBankSamplePlan& plan,
                     RememberedRewrite rewrite) {
    if (FileHashEvidence* evidence = FileHashScope::current()) {
        evidence->remember(rewriteKey(dataSHA256, plan), std::move(rewrite));
    }
}

std::optional<RememberedRewrite> rememberedRewrite(std::string_view dataSHA256,
                                                   const SingleBankSamplePlan& plan) {
    const FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return std::nullopt;
    }
    return evidence->remembered<RememberedRewrite>(rewriteKey(dataSHA256, plan));
}

std::vector<CompactPCGReference> references(ByteView data) {
    const PCGChunk root = PCGChunkReader::read(data);
    std::vector<PCGObjectAddress> programs;
    for (const PCGCatalogEntry& entry : PCGCatalogReader::entries(root, data)) {
        if (entry.address.kind == PCGObjectKind::program) {
            programs.push_back(entry.address);
        }
    }
    std::vector<PCGSecondaryAddress> secondaries;
    for (const PCGSecondaryCatalogEntry& entry : PCGSecondaryCatalogReader::entries(root, data)) {
        secondaries.push_back(entry.address);
    }
    // The wave sequences and drum kits no program plays still move with their bank, but an empty place
    // among them must not block the set.
    return CompactPCGReferences::collect(data, programs, {}, secondaries);
}

CompactPCGReferences::Rewrite transform(ByteView data, const SingleBankSamplePlan& plan) {
    const SampleBankIdentity target(plan.uuid);
    const std::vector<CompactPCGReference> found = references(data);
    const std::set<PlannedNumber> planned = plannedNumbers(plan);
    // Positions found in `data` stay valid in this copy because fields are overwritten in place
    // and nothing shifts.
    CompactPCGReferences::Rewrite result{copiedBytes(data), {}};
    for (const CompactPCGReference& reference : found) {
        throwIfCancelled();
        const SingleBankRoute* route = routeOf(reference, plan);
        if (route == nullptr) {
            continue;
        }
        // With a sampleOffset of 120, drum sample 7 becomes 127; a multisample reference takes the
        // other offset.
        const std::int64_t offset = reference.drum ? route->sampleOffset : route->multisampleOffset;
        // Looked up by the number before the shift, and under the route's bank id, as a RAM
        // reference has none of the plan's.
        if (!planned.contains({route->bankUUID, reference.number, reference.drum})) {
            throw CompactExportError::unresolved(fmt::format(
                "Die lokale Sample-Zuordnung fehlt: {}, Nummer {}.", reference.owner, reference.number));
        }
        if (reference.bank.domain().kind == BankKind::samplingRAM) {
            if (offset != 0) {
                throw SampleReadError::invalidReference();
            }
            continue;
        }
        const SampleBankIdentity written =
            PCGSamplingRAMRelocator::replaceAny(result.data, reference.bankBit, reference.bank, target);
        CompactPCGReferences::set(result.data, reference.numberBit, reference.width,
                                  offset + reference.number);
        result.patches.push_back({reference.owner, reference.bankBit, reference.numberBit, reference.width,
                                  reference.bank.rawHex(), reference.number, written.rawHex(),
                                  offset + reference.number, reference.drum});
    }
    CompactPCGReferences::renewChecksums(result.data);
    PCGSetListReader::validate(PCGChunkReader::read(result.data), result.data);
    // Each changed field needs its patch in the list, since a change outside the patches and
    // checksums is refused here.
    if (!CompactPCGReferences::sameInvariant(data, result.data, result.patches)) {
        throw CompactExportError::invalidOutput();
    }
    return result;
}

} // namespace tessaro::SingleBankPCG
