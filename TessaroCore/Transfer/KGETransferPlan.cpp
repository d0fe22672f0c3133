/*
 * Plans which user GEs from the project's sources can go into the KGE file an export carries, and
 * writes the accepted ones into an in-memory copy of a base file. `prepare` picks the base,
 * gathers the referenced records from the KGE beside each source's PCG, and then settles conflicts
 * by number in two passes. The first pass lets records equal to the base claim their numbers; the
 * second accepts, overwrites or refuses. Every referenced user GE ends in one requirement, so an
 * unreadable KGE shows up there and does not stop the planning.
 */
#include "Transfer/KGETransferPlan.h"

#include "Document/DraftDependencyError.h"
#include "Samples/KGEBankReader.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// User GE numbers: 2048 + 128 × bank + place, banks 0–11.
constexpr std::int64_t kFirstUserGE = 2048;
// This is the last place of bank 11: 2048 + 128 × 11 + 127 = 3583.
constexpr std::int64_t kLastUserGE = 3583;
constexpr std::int64_t kRecordsPerGEBank = 128;
constexpr std::size_t kBankHeadersBytes = 52; // bank chunk header and bank header before the records

constexpr std::string_view kMissingDetail = "User-GE fehlt in einer gültigen KGE-Quelldatei";
constexpr std::string_view kAcceptedDetail =
    "User-GE-Name und vollständiger Rohdatensatz bleiben am ursprünglichen GE-Platz erhalten";
constexpr std::string_view kNotReleasedDetail =
    "User-GE benötigt seinen ausdrücklich freigegebenen ursprünglichen Zielplatz";
constexpr std::string_view kClaimedDetail = "Mehrere Quellen benötigen unterschiedliche GEs am selben Platz; "
                                            "sichere GE-Umnummerierung ist noch nicht belegt";

// Offsets are left out on purpose: the same GE can lie at different positions in two files, and
// the record's own equality would then call it different.
bool sameGE(const KGETransferPlan::Record& left, const KGETransferPlan::Record& right) {
    return left.name == right.name && left.data == right.data;
}

// Cancellation is rethrown ahead of the general handler, so that a cancel ends the planning and
// does not read as a missing KGE.
std::optional<KGETransferPlan::Split> splitOrNothing(const fs::path& file) {
    try {
        return KGETransferPlan::records(file);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt; // a missing or invalid KGE shows in the requirements, not as a failure
    }
}

fs::path kgeBeside(const fs::path& pcg) {
    fs::path kge = pcg;
    kge.replace_extension("KGE");
    return kge;
}

ExportRequirement requirement(const UUID& source, std::int64_t number, bool verified,
                              std::string_view detail) {
    return ExportRequirement{fmt::format("{}/karma/GE{}", source.toString(), number),
                             source,
                             ExportRequirementFamily::karma,
                             fmt::format("GE/{}", number),
                             verified,
                             std::string(detail)};
}

// The pointer leads into the split's map and holds only as long as that split lives.
const KGETransferPlan::Record* recordAt(const KGETransferPlan::Split& split, std::int64_t number) {
    const auto found = split.records.find(number);
    return found == split.records.end() ? nullptr : &found->second;
}

// The record is held by value because the split it comes from is gone once its source has been
// handled.
struct Pending {
    UUID source;
    std::int64_t number = 0;
    KGETransferPlan::Record record;
};

// The referenced user GE numbers of a source, ascending.
std::vector<std::int64_t> userGEs(const std::map<UUID, std::set<std::int64_t>>& references,
                                  const UUID& source) {
    const auto found = references.find(source);
    if (found == references.end()) {
        return {};
    }
    // With 5, 2047, 2048 and 2100 referenced, the result is 2048 and 2100. Numbers above the user
    // range are not cut off here; they find no record later and are reported as missing.
    return {found->second.lower_bound(kFirstUserGE), found->second.end()};
}

std::optional<KGETransferPlan::Split> chooseBase(const KronosProject& project, const fs::path& targetURL,
                                                 const std::map<UUID, std::set<std::int64_t>>& references) {
    if (std::optional<KGETransferPlan::Split> target = splitOrNothing(kgeBeside(targetURL))) {
        return target;
    }
    // A target that is not empty gets no substitute base, so a source's KGE cannot stand in for
    // the target's own.
    if (!project.emptyTarget) {
        return std::nullopt;
    }
    for (const SourceVersion& source : project.sources) {
        if (userGEs(references, source.id).empty() || !source.pcgLocationHint) {
            continue;
        }
        if (std::optional<KGETransferPlan::Split> split =
                splitOrNothing(kgeBeside(*source.pcgLocationHint))) {
            return split;
        }
    }
    return std::nullopt;
}

} // namespace

void to_json(nlohmann::json& json, const KGERecordCopy& copy) {
    json = nlohmann::json::object();
    json["sourceID"] = copy.sourceID;
    json["number"] = copy.number;
}

void from_json(const nlohmann::json& json, KGERecordCopy& copy) {
    copy.sourceID = JSONCoding::requiredValue<UUID>(json, "sourceID");
    copy.number = JSONCoding::requiredInteger(json, "number");
}

KGETransferPlan::Split KGETransferPlan::records(const fs::path& file) {
    Split split{KGEBankReader::readFile(file), {}};
    namingFile(file, [&] {
        // The views point into `split.bytes`, which must stay unchanged while this map is in use.
        std::map<std::int64_t, std::pair<ByteView, std::int64_t>> names; // number → name record and offset
        for (const KGEBankLocation& bank : KGEBankReader::layout(split.bytes)) {
            const bool isName = bank.family == "GENM";
            if (!isName && bank.family != "GEDT") {
                continue; // template banks carry no user GE
            }
            // The numbering below assumes 128 places a bank; any other count would shift records
            // onto wrong numbers.
            if (bank.recordCount != kRecordsPerGEBank) {
                throw KGEReadError::unsupportedLayout();
            }
            const auto size = static_cast<std::size_t>(bank.recordBytes);
            for (std::int64_t place = 0; place < kRecordsPerGEBank; ++place) {
                // Place 2 of bank 1 is GE 2048 + 128 + 2 = 2178. With data records of 2,512 bytes,
                // it starts 52 + 2 × 2512 = 5076 bytes after the bank's offset.
                const std::int64_t number = kFirstUserGE + kRecordsPerGEBank * bank.bankID + place;
                const std::size_t offset =
                    bank.offset + kBankHeadersBytes + static_cast<std::size_t>(place) * size;
                const ByteView bytes = slice(split.bytes, offset, size);
                if (isName) {
                    names.insert_or_assign(number, std::pair(bytes, static_cast<std::int64_t>(offset)));
                    continue;
                }
                const auto name = names.find(number);
                // Name banks must come before their data banks in the layout, since a data record
                // without a known name is refused.
                if (name == names.end()) {
                    throw KGEReadError::unsupportedLayout();
                }
                // Name and data are copied out, so the records keep their content when `prepare`
                // later overwrites the file's bytes.
                split.records.insert_or_assign(
                    number, Record{Bytes(name->second.first.begin(), name->second.first.end()),
                                   Bytes(bytes.begin(), bytes.end()), name->second.second,
                                   static_cast<std::int64_t>(offset)});
            }
        }
    });
    return split;
}

KGETransferPlan KGETransferPlan::prepare(const KronosProject& project, const fs::path& targetURL,
                                         const std::map<UUID, std::set<std::int64_t>>& references,
                                         const std::set<std::int64_t>& available) {
    if (std::ranges::any_of(
            available, [](std::int64_t number) { return number < kFirstUserGE || number > kLastUserGE; })) {
        throw SampleReadError::invalidReference();
    }
    std::optional<Split> base = chooseBase(project, targetURL, references);

    KGETransferPlan plan;
    std::vector<Pending> pending;
    for (const SourceVersion& source : project.sources) {
        throwIfCancelled();
        const std::vector<std::int64_t> numbers = userGEs(references, source.id);
        if (numbers.empty()) {
            continue;
        }
        if (!source.pcgLocationHint) {
            throw DraftDependencyError::missingPCGPath();
        }
        // An unreadable KGE leaves this empty, and each number the source references is then
        // reported as missing.
        const std::optional<Split> split = splitOrNothing(kgeBeside(*source.pcgLocationHint));
        for (const std::int64_t number : numbers) {
            const Record* held = split ? recordAt(*split, number) : nullptr;
            if (held) {
                pending.push_back({source.id, number, *held});
            } else {
                plan.requirements.push_back(requirement(source.id, number, false, kMissingDetail));
            }
        }
    }

    const auto baseRecord = [&](std::int64_t number) { return base ? recordAt(*base, number) : nullptr; };
    // A GE the base already holds claims its number first, whichever source comes first.
    std::map<std::int64_t, Record> claims;
    // Suppose one source brings a different GE 2100 and a later one brings the base's own. Without
    // this pass the first could claim 2100 and overwrite the record the later one needs; with it,
    // the first is refused.
    for (const Pending& item : pending) {
        const Record* held = baseRecord(item.number);
        if (held && sameGE(*held, item.record)) {
            claims.emplace(item.number, item.record);
        }
    }
    for (const Pending& item : pending) {
        const Record* held = baseRecord(item.number);
        const auto claim = claims.find(item.number);
        // Sources with the same name and data share a claim, so only differing content is a
        // conflict.
        const bool agrees = claim == claims.end() || sameGE(claim->second, item.record);
        if (!agrees) {
            plan.requirements.push_back(requirement(item.source, item.number, false, kClaimedDetail));
            continue;
        }
        const bool identical = held && sameGE(*held, item.record);
        // With no base record at the number there are no offsets to write to, so a release alone
        // is not enough. A record identical to the base needs no release, since nothing is
        // overwritten. A refused item leaves no claim behind.
        if (!held || (!identical && !available.contains(item.number))) {
            plan.requirements.push_back(requirement(item.source, item.number, false, kNotReleasedDetail));
            continue;
        }
        claims.emplace(item.number, item.record);
        // `held` still shows the base's original content after a write. When two sources bring the
        // same new GE, the second would look different again; this check spares it a second write
        // and a second copy entry, but it still gets its accepted requirement.
        const bool copied = std::ranges::any_of(
            plan.copies, [&](const KGERecordCopy& copy) { return copy.number == item.number; });
        if (!identical && !copied) {
            // Both records are replaced in place at the base's offsets, so the rest of the file
            // keeps its layout.
            std::ranges::copy(item.record.name,
                              base->bytes.begin() + static_cast<std::ptrdiff_t>(held->nameOffset));
            std::ranges::copy(item.record.data,
                              base->bytes.begin() + static_cast<std::ptrdiff_t>(held->dataOffset));
            plan.copies.push_back({item.source, item.number});
        }
        plan.requirements.push_back(requirement(item.source, item.number, true, kAcceptedDetail));
    }

    // An existing target carries its KGE on even when nothing was copied. An empty target gets one
    // only if at least one referenced GE was found in a source. The bytes are moved out last,
    // after all writes.
    if (base && (!project.emptyTarget || !pending.empty())) {
        plan.bytes = std::move(base->bytes);
    }
    return plan;
}

} // namespace tessaro
