/*
 * Turns sound browser rows into the finished text lines of a library pane and works out which
 * target address each sound is planned for. plannedBrowserAddresses() collects export placements,
 * merge placements and the project's own entries in a PlannedAddresses table, and in project mode
 * the pane functions look rows up in such a table. Rows are filtered by kind, bank and search
 * before most of their texts are made, and a PaneTexts object caches translations and bank labels
 * for the length of one call. The lines point back into the caller's rows, so those rows must
 * outlive the lines and must not move.
 */
#include "Tessaro/Library/LibraryPaneLines.h"

#include "PCG/PCGBankLabels.h"
#include "Services/AppLocalization.h"
#include "Tessaro/Common/SlotLabels.h"

#include <QStringBuilder>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace tessaro::app {

namespace {

// The report's placements, else those of the prepared plan, else none.
const std::vector<TargetPlacement>* exportPlacements(const ProjectPlacementReport* report,
                                                     const ProjectExportPlan* plan) {
    // A report wins even when its list of placements is empty; the plan is consulted only when
    // there is no report at all. The result points into the caller's object and lives no longer
    // than that.
    if (report) {
        return &report->placements;
    }
    if (plan) {
        return &plan->placement.placements;
    }
    return nullptr;
}

// An entry without an engine counts as a Combi, so the missing value is a case of its own and not
// an error.
QString engineTag(const PCGCatalogEntry& entry) {
    if (!entry.engine) {
        return QStringLiteral("Combi");
    }
    return *entry.engine == PCGProgramEngine::hd1 ? QStringLiteral("HD-1") : QStringLiteral("EXi");
}

// The translated texts of one pass, so that a list of thousands of rows asks the catalog once per text.
class PaneTexts {
public:
    const QString& variant() {
        // An empty string stands for "not asked yet", so the translation is looked up on the first
        // variant row and reused afterwards.
        if (variant_.isEmpty()) {
            variant_ = QString::fromStdString(
                AppLocalization::text("Variante · ", AppLocalization::currentLanguage()));
        }
        return variant_;
    }
    const QString& usage(std::int64_t count) {
        // The whole phrase is cached per count, since the number is put in before the translation
        // is asked for. References into a std::map stay valid when more entries are added, so the
        // returned text can be held while other texts are made.
        auto found = usage_.find(count);
        if (found == usage_.end()) {
            found = usage_
                        .emplace(count, QString::fromStdString(AppLocalization::text(
                                            QStringLiteral(" · %1 Slots").arg(count).toStdString(),
                                            AppLocalization::currentLanguage())))
                        .first;
        }
        return found->second;
    }

    // The instrument's name of an address: bank label, a blank and the index in at least three digits
    // ("U-A 005"), each bank's label made once.
    QString address(const PCGObjectAddress& address) {
        // The key leaves out the index, so all addresses of one bank share a single label and only
        // the number is written anew for each.
        auto found = labels_.find({address.kind, address.bankID});
        if (found == labels_.end()) {
            found = labels_
                        .emplace(std::pair(address.kind, address.bankID),
                                 QString::fromStdString(
                                     PCGBankLabels::objectBankLabel(address.kind, address.bankID)))
                        .first;
        }
        // Padded without a "%1" pattern: a keystroke names two addresses of every row that passes, and
        // parsing the pattern each time cost a seventh of the keystroke.
        return found->second % QLatin1Char(' ') % paddedNumber(address.index, 3);
    }

    // The detail of a row: "Variante · " for a variant, the engine, its usage and, where a file is given,
    // that file's name. Rows alike share one text, so that a bank of thousands of sounds keeps a handful of
    // detail texts, not one of its own per row.
    const QString& detail(const SoundBrowserRow& row, const std::optional<std::string>& file) {
        // -1 marks a missing engine, so that Combis get a key of their own beside the engine
        // values.
        const int engine = row.entry.engine ? static_cast<int>(*row.entry.engine) : -1;
        DetailKey key{row.isVariant, engine, row.usageCount, file};
        auto found = details_.find(key);
        if (found == details_.end()) {
            // An untranslated example: a variant with the engine hd1, a usage count of 3 and the
            // file "Live.PCG" gives "Variante · HD-1 · 3 Slots · Live.PCG". The usage text brings
            // its own leading separator, which is why none is added between it and the engine.
            QString text = row.isVariant ? variant() : QString();
            text += engineTag(row.entry) + usage(row.usageCount);
            if (file) {
                text += QStringLiteral(" · ") + QString::fromStdString(*file);
            }
            found = details_.emplace(std::move(key), std::move(text)).first;
        }
        return found->second;
    }

private:
    using DetailKey = std::tuple<bool, int, std::int64_t, std::optional<std::string>>;

    QString variant_;
    std::map<std::int64_t, QString> usage_;
    std::map<DetailKey, QString> details_;
    std::map<std::pair<PCGObjectKind, std::int64_t>, QString> labels_;
};

// Whether any address text can contain `search`: each of its characters, case-folded, must occur in a bank
// label ("I-A" … "I-G", "U-A" … "U-GG", "Bank <n>"), a digit, the blank or the hyphen. Most searches for a
// name fail this, and then no address text needs to be written.
bool searchMayMatchAddress(const QString& search) {
    // This is only a quick rejection: "Piano" fails at the "p", while "Bad" passes although it
    // occurs in no label, and the real comparison then decides. A new kind of bank label with
    // other letters needs them added here in lower case, or searches for it would find nothing by
    // address.
    static const QString kAddressCharacters = QStringLiteral("0123456789 -abcdefgiknu");
    return std::all_of(search.begin(), search.end(),
                       [](QChar character) { return kAddressCharacters.contains(character.toCaseFolded()); });
}

// Two missing IDs compare equal, so a row without a source matches a context without a base.
bool sameSource(const std::optional<UUID>& rowSource, const std::optional<UUID>& base) {
    return rowSource == base;
}

} // namespace

// Builds the key of a plan together with its hash. The hash starts from the physical address if
// there is one, else from the catalog address, and then mixes in the source ID or, failing that,
// the file path. The path is held as a view of the caller's text, so a key that is to be stored
// needs its own copy of it, which plan() makes.
PlannedAddresses::Key::Key(std::optional<PCGObjectAddress> physicalAddress, std::optional<UUID> sourceID,
                           std::string_view file, PCGObjectAddress catalogAddress)
    : physical(physicalAddress), source(sourceID), path(file), address(catalogAddress) {
    hash = std::hash<PCGObjectAddress>{}(physical.value_or(address));
    if (physical) {
        hash ^= 0x51ED27u;
    } else if (source) {
        hash ^= std::hash<UUID>{}(*source) + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    } else {
        hash ^= std::hash<std::string_view>{}(path) + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    }
}

// Picks the strongest identity a row has. A physical address stands alone, with source and catalog
// address left blank; otherwise the source ID and catalog address count, and the file path
// replaces the source only when that is missing. Storing and looking up both go through here, so
// that the same row gives the same key.
PlannedAddresses::Key PlannedAddresses::rowKey(const SoundBrowserRow& row) {
    if (row.physicalAddress) {
        return {row.physicalAddress, std::nullopt, {}, {}};
    }
    return {std::nullopt, row.sourceID,
            row.sourceID ? std::string_view() : std::string_view(row.url.path().native()), row.entry.address};
}

// Makes room for `count` plans without a later rebuild of the index. The capacity is a power of
// two, which the masking in find() relies on, and at least twice the count: 100 plans need 200
// slots and get 256. An index that is already large enough stays as it is.
void PlannedAddresses::reserve(std::size_t count) {
    plans_.reserve(count);
    std::size_t capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    if (capacity > index_.size()) {
        rebuildIndex(capacity);
    }
}

// Fills a fresh index from plans_, which keeps its order. A slot holds the entry's position plus
// one, because 0 means free. The keys in plans_ differ from one another, so a collision only moves
// on to the next free slot and no keys are compared.
void PlannedAddresses::rebuildIndex(std::size_t capacity) {
    index_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t entry = 0; entry < plans_.size(); ++entry) {
        std::size_t slot = plans_[entry].first.hash & mask;
        while (index_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        index_[slot] = static_cast<std::uint32_t>(entry + 1);
    }
}

// Walks from the key's home slot to the first match or free slot, wrapping round at the end. On a
// miss `slot` is left at the free slot where the key belongs, which plan() uses to insert; with an
// empty index it is not touched. The loop ends because plan() and reserve() keep at least half the
// slots free.
std::optional<std::size_t> PlannedAddresses::find(const Key& key, std::size_t& slot) const {
    if (index_.empty()) {
        return std::nullopt;
    }
    const std::size_t mask = index_.size() - 1;
    for (slot = key.hash & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t entry = index_[slot] - 1u;
        if (plans_[entry].first == key) {
            return entry;
        }
    }
    return std::nullopt;
}

void PlannedAddresses::plan(Key key, const PCGObjectAddress& target, bool keepFirst) {
    // Growing comes before find(), since a rebuild would make the slot found there meaningless.
    // With 16 slots the eighth plan still fits (8 * 2 = 16), and the ninth (18) doubles the index
    // to 32.
    if ((plans_.size() + 1) * 2 > index_.size()) {
        rebuildIndex(std::max<std::size_t>(16, index_.size() * 2));
    }
    std::size_t slot = 0;
    if (const std::optional<std::size_t> entry = find(key, slot)) {
        // For a key already planned, `keepFirst` decides: the earlier target stays or the new one
        // replaces it. No second entry is made in either case.
        if (!keepFirst) {
            plans_[*entry].second = target;
        }
        return;
    }
    // The view still points into the row the key was made from, so the text is copied into paths_
    // before the key is stored. Lookups skip this, as their keys live only for the call.
    if (!key.path.empty()) {
        key.path = paths_.emplace_back(key.path);
    }
    plans_.emplace_back(key, target);
    // After the append, the size equals the new entry's position plus one, which is the form the
    // index stores.
    index_[slot] = static_cast<std::uint32_t>(plans_.size());
}

void PlannedAddresses::planObject(const UUID& source, const PCGObjectAddress& address,
                                  const PCGObjectAddress& target, bool keepFirst) {
    plan(Key{std::nullopt, source, {}, address}, target, keepFirst);
}

void PlannedAddresses::planRow(const SoundBrowserRow& row, const PCGObjectAddress& target) {
    plan(rowKey(row), target, false);
}

// Finds plans stored by source and catalog address only. A plan made for a row with a physical
// address is keyed by that address and is reached through row() instead.
std::optional<PCGObjectAddress> PlannedAddresses::object(const UUID& source,
                                                         const PCGObjectAddress& address) const {
    std::size_t slot = 0;
    const std::optional<std::size_t> entry = find(Key{std::nullopt, source, {}, address}, slot);
    return entry ? std::optional(plans_[*entry].second) : std::nullopt;
}

std::optional<PCGObjectAddress> PlannedAddresses::row(const SoundBrowserRow& row) const {
    std::size_t slot = 0;
    const std::optional<std::size_t> entry = find(rowKey(row), slot);
    return entry ? std::optional(plans_[*entry].second) : std::nullopt;
}

PlannedAddresses plannedBrowserAddresses(const KronosProject* project, const ProjectPlacementReport* report,
                                         const ProjectExportPlan* plan, const WholeSetMergePreview* merge,
                                         const std::vector<SoundBrowserRow>& targetRows) {
    PlannedAddresses planned;
    // One source object may be placed several times; passing true keeps the first of its targets.
    if (const std::vector<TargetPlacement>* placements = exportPlacements(report, plan)) {
        planned.reserve(placements->size());
        for (const TargetPlacement& placement : *placements) {
            planned.planObject(placement.sourceVersionID, placement.sourceAddress, placement.targetAddress,
                               true);
        }
    }
    if (merge) {
        for (const WholeSetMergePlacement& placement : merge->placements) {
            planned.planObject(placement.sourceID, placement.source, placement.target);
        }
    }
    // Without a full set as its base the project adds nothing of its own, and the placements and
    // merge results are the whole answer.
    if (!project || !project->fullSetBaseSourceID) {
        return planned;
    }
    const UUID& base = *project->fullSetBaseSourceID;
    for (const SoundBrowserRow& row : targetRows) {
        if (row.sourceID != base || row.isEmpty) {
            continue;
        }
        // A used place of the base set keeps its address: the physical one, or the catalog one
        // where none is known. It is planned twice because a row with a physical address is keyed
        // by that alone, while object() asks by source and catalog address.
        const PCGObjectAddress address = row.physicalAddress.value_or(row.entry.address);
        planned.planRow(row, address);
        planned.planObject(base, row.entry.address, address);
    }
    for (const LibraryEntry& entry : project->libraryEntries) {
        planned.planObject(entry.slot.sourceID, entry.identity().address, entry.target);
    }
    return planned;
}

namespace {

// In project mode the row's physical address, else its planned one; none elsewhere or when neither is known.
std::optional<PCGObjectAddress> knownTargetAddress(const SoundBrowserRow& row,
                                                   const LibraryPaneContext& context) {
    if (!context.projectMode()) {
        return std::nullopt;
    }
    if (row.physicalAddress) {
        return row.physicalAddress;
    }
    return context.planned ? context.planned->row(row) : std::nullopt;
}

} // namespace

PCGObjectAddress libraryDisplayAddress(const SoundBrowserRow& row, const LibraryPaneContext& context) {
    return knownTargetAddress(row, context).value_or(row.entry.address);
}

// Builds the lines in the order of `rows`, applying the filters from cheapest to dearest. An
// address text is needed for the search only when the name does not match and the search could
// occur in an address at all.
std::vector<LibraryPaneLine> libraryPaneLines(const std::vector<SoundBrowserRow>& rows,
                                              const LibraryPaneContext& context) {
    std::vector<LibraryPaneLine> lines;
    PaneTexts texts;
    const bool addressSearch = searchMayMatchAddress(context.search);
    for (const SoundBrowserRow& row : rows) {
        if (row.entry.address.kind != context.kind) {
            continue;
        }
        const std::optional<PCGObjectAddress> known = knownTargetAddress(row, context);
        const PCGObjectAddress shown = known.value_or(row.entry.address);
        // -1 lets every bank through. The filter compares the shown address, so in project mode a
        // planned sound appears under its target bank and not under the bank of its file.
        if (context.bank != -1 && shown.bankID != context.bank) {
            continue;
        }
        const std::string_view entryName = row.entry.name;
        // The placeholder is part of the search too, so "ohne" finds unnamed sounds; line.named
        // keeps the difference.
        const QString name =
            !entryName.empty() ? QString::fromUtf8(entryName.data(), static_cast<qsizetype>(entryName.size()))
                               : QStringLiteral("Ohne Namen");
        if (!context.search.isEmpty() && !name.contains(context.search, Qt::CaseInsensitive) &&
            (!addressSearch || !texts.address(shown).contains(context.search, Qt::CaseInsensitive))) {
            continue;
        }
        LibraryPaneLine line;
        line.row = &row;
        line.name = name;
        line.named = !entryName.empty();
        line.free = context.target && context.projectOpen && sameSource(row.sourceID, context.baseSourceID) &&
                    context.released.contains(row.physicalAddress.value_or(row.entry.address));
        // A new set's own places come from no file of the user's: "Empty.PCG" would only puzzle.
        const bool showsFile =
            context.projectMode() && !(context.newSetBase && sameSource(row.sourceID, context.baseSourceID));
        line.detail =
            texts.detail(row, showsFile ? std::optional(row.url.path().filename().string()) : std::nullopt);
        line.catalogAddress = texts.address(row.entry.address);
        if (!context.projectMode()) {
            line.targetAddress = QStringLiteral("—");
            line.targetTone = LibraryTargetTone::secondary;
        } else if (known) {
            line.targetAddress = texts.address(*known);
            line.targetTone = LibraryTargetTone::primary;
        } else {
            line.targetAddress = context.allocationBusy ? QStringLiteral("Wird geplant …")
                                                        : QStringLiteral("Noch nicht zugeordnet");
            line.targetTone = LibraryTargetTone::warning;
        }
        lines.push_back(std::move(line));
    }
    // The pane keeps its lines until it shows others: a whole bank's worth of spare room would stay too.
    lines.shrink_to_fit();
    return lines;
}

// Lists the banks in ascending order, each once, going by the same shown address as the bank
// filter of libraryPaneLines(). The chosen bank and the search are ignored, so the choice does not
// shrink as the user filters.
std::vector<std::int64_t> libraryPaneBanks(const std::vector<SoundBrowserRow>& rows,
                                           const LibraryPaneContext& context) {
    std::vector<std::int64_t> banks;
    for (const SoundBrowserRow& row : rows) {
        if (row.entry.address.kind == context.kind) {
            banks.push_back(libraryDisplayAddress(row, context).bankID);
        }
    }
    std::sort(banks.begin(), banks.end());
    banks.erase(std::unique(banks.begin(), banks.end()), banks.end());
    return banks;
}

} // namespace tessaro::app
