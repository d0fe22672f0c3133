/*
 * Compares, hashes and orders the texts of a dependency report by their canonical composition
 * while leaving the stored texts as they were found. The builder appends findings, links and
 * blockers as they are raised and keeps two sets beside the report, one of finding ids and one of
 * links, to answer lookups and drop repeated links. finish() then uses the builder up and reduces
 * and sorts the blockers. Equality and the hash specialisations go through the same canonical
 * form, so that equal keys hash alike.
 */
#include "Dependencies/SlotDependencyReport.h"

#include "Support/Text.h"

#include <algorithm>
#include <utility>

namespace tessaro {

namespace {

// The form texts are compared in; bytes that are no UTF-8 compare as they are.
std::string canonical(std::string_view text) {
    std::optional<std::string> composed = canonicallyComposed(text);
    return composed ? std::move(*composed) : std::string(text);
}

// Depends on the order of its arguments: combined(1, 2) is 1000003 ^ 2 = 1000001, combined(2, 1)
// is 2000006 ^ 1 = 2000007. Overflow wraps, the type being unsigned.
std::size_t combined(std::size_t seed, std::size_t value) {
    return seed * 1'000'003 ^ value;
}

} // namespace

std::string DependencyFinding::id() const {
    // The U+0000 keeps the border between the two texts, so "ab" with "c" and "a" with "bc" get
    // different ids.
    return canonical(kind + '\0' + address);
}

bool DependencyNodeKey::operator==(const DependencyNodeKey& other) const {
    return sourceVersionID == other.sourceVersionID && canonical(kind) == canonical(other.kind) &&
           canonical(address) == canonical(other.address);
}

bool DependencyLink::operator==(const DependencyLink& other) const {
    return owner == other.owner && required == other.required &&
           canonical(relation) == canonical(other.relation);
}

SlotDependencyReportBuilder::SlotDependencyReportBuilder(std::string slotName) {
    report_.slotName = std::move(slotName);
}

void SlotDependencyReportBuilder::addFinding(std::string kind, std::string address, std::string detail) {
    DependencyFinding finding{std::move(kind), std::move(address), std::move(detail)};
    // Taken before the move below, which may leave the finding's texts empty. A repeated finding
    // is still appended; the set only answers hasFinding().
    findingIDs_.insert(finding.id());
    report_.findings.push_back(std::move(finding));
}

bool SlotDependencyReportBuilder::hasFinding(std::string_view kind, std::string_view address) const {
    // The detail can stay empty because id() does not read it.
    return findingIDs_.contains(
        DependencyFinding{std::string(kind), std::string(address), std::string()}.id());
}

void SlotDependencyReportBuilder::addLink(DependencyLink link) {
    // The set takes a copy, so the link itself can still be moved into the report.
    if (links_.insert(link).second) {
        report_.links.push_back(std::move(link));
    }
}

void SlotDependencyReportBuilder::addBlocker(std::string blocker) {
    report_.blockers.push_back(std::move(blocker));
}

SlotDependencyReport SlotDependencyReportBuilder::finish() && {
    std::vector<std::pair<std::string, std::string>> keyed; // canonical form, text as raised
    keyed.reserve(report_.blockers.size());
    for (std::string& blocker : report_.blockers) {
        // std::move is only a cast here; the text is moved when the pair is built, after
        // canonical() has read it.
        keyed.emplace_back(canonical(blocker), std::move(blocker));
    }
    // Stable, so that of canonically equal texts the first one raised is kept.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    // Works on neighbours only and so needs the sort above.
    keyed.erase(std::unique(keyed.begin(), keyed.end(),
                            [](const auto& left, const auto& right) { return left.first == right.first; }),
                keyed.end());
    report_.blockers.clear();
    for (auto& [key, blocker] : keyed) {
        report_.blockers.push_back(std::move(blocker));
    }
    // A member is not moved implicitly on return; without std::move the whole report would be
    // copied.
    return std::move(report_);
}

} // namespace tessaro

std::size_t
std::hash<tessaro::DependencyNodeKey>::operator()(const tessaro::DependencyNodeKey& key) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = std::hash<tessaro::UUID>()(key.sourceVersionID);
    seed = tessaro::combined(seed, text(tessaro::canonical(key.kind)));
    return tessaro::combined(seed, text(tessaro::canonical(key.address)));
}

std::size_t
std::hash<tessaro::DependencyLink>::operator()(const tessaro::DependencyLink& link) const noexcept {
    const std::hash<tessaro::DependencyNodeKey> node;
    std::size_t seed = tessaro::combined(node(link.owner), node(link.required));
    return tessaro::combined(seed, std::hash<std::string>()(tessaro::canonical(link.relation)));
}
