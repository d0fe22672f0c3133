/*
 * Builds what a library pane displays from browser rows and an export or merge plan. Planned
 * target addresses are gathered first, with stronger sources written over weaker ones. A pane pass
 * then asks for each row of its kind where it sits in the target, and that one answer drives the
 * bank filter, the address search and the address cell. The bank menu uses the same rule, so a
 * bank it offers matches the bank its rows are filtered under. Nothing here is kept between calls.
 */
#include "Tessaro/Controllers/LibraryPaneLines.h"

#include "PCG/PCGBankLabels.h"
#include "Services/AppLocalization.h"

#include <algorithm>
#include <map>

namespace tessaro::app {

namespace {

// The report's placements, else those of the prepared plan, else none.
const std::vector<TargetPlacement>* exportPlacements(const ProjectPlacementReport* report,
                                                     const ProjectExportPlan* plan) {
    // A report wins by being present, even with an empty placement list; the plan is not consulted
    // then.
    if (report) {
        return &report->placements;
    }
    if (plan) {
        return &plan->placement.placements;
    }
    return nullptr;
}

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
        // An empty string means "not fetched yet". The texts live for one call of
        // libraryPaneLines, so a changed interface language takes effect on the next pass.
        if (variant_.isEmpty()) {
            variant_ = QString::fromStdString(AppLocalization::text("Variante · ", AppLocalization::currentLanguage()));
        }
        return variant_;
    }
    const QString& usage(std::int64_t count) {
        // One text is kept per distinct count, with the number filled in before the catalog is
        // asked: a count of 3 looks up " · 3 Slots". The returned reference stays valid while
        // further counts are added, because std::map does not move its elements.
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

private:
    QString variant_;
    std::map<std::int64_t, QString> usage_;
};

bool sameSource(const std::optional<UUID>& rowSource, const std::optional<UUID>& base) {
    // Two absent ids compare equal, so a row without a source matches a project without a base.
    return rowSource == base;
}

} // namespace

std::string libraryObjectKey(const UUID& sourceID, const PCGObjectAddress& address) {
    return sourceID.toString() + "/" + structuredText(address);
}

PlannedAddresses plannedBrowserAddresses(const KronosProject* project, const ProjectPlacementReport* report,
                                         const ProjectExportPlan* plan, const WholeSetMergePreview* merge,
                                         const std::vector<SoundBrowserRow>& targetRows) {
    PlannedAddresses planned;
    if (const std::vector<TargetPlacement>* placements = exportPlacements(report, plan)) {
        planned.reserve(placements->size());
        for (const TargetPlacement& placement : *placements) {
            // emplace keeps the first placement of a sound.
            planned.emplace(libraryObjectKey(placement.sourceVersionID, placement.sourceAddress),
                            placement.targetAddress);
        }
    }
    // The merge preview replaces a placement already planned for the same sound, unlike the loop
    // above, which leaves the earlier one standing.
    if (merge) {
        for (const WholeSetMergePlacement& placement : merge->placements) {
            planned.insert_or_assign(libraryObjectKey(placement.sourceID, placement.source), placement.target);
        }
    }
    // Without a whole-set base the target rows and library entries add nothing, so the plan ends
    // with the export and merge placements.
    if (!project || !project->fullSetBaseSourceID) {
        return planned;
    }
    const UUID& base = *project->fullSetBaseSourceID;
    for (const SoundBrowserRow& row : targetRows) {
        if (row.sourceID != base || row.isEmpty) {
            continue;
        }
        // A base row with a physical address is planned there; otherwise it stays at its catalog
        // address.
        const PCGObjectAddress address = row.physicalAddress.value_or(row.entry.address);
        // The address is filed under the row's id and under the sound's source and catalog
        // address, so a lookup by either name finds it.
        planned.insert_or_assign(row.id(), address);
        planned.insert_or_assign(libraryObjectKey(base, row.entry.address), address);
    }
    // Runs last because a library entry must override what the base rows planned for the same
    // sound.
    for (const LibraryEntry& entry : project->libraryEntries) {
        planned.insert_or_assign(libraryObjectKey(entry.slot.sourceID, entry.identity().address), entry.target);
    }
    return planned;
}

QString libraryAddressText(const PCGObjectAddress& address) {
    // The index is padded to three digits, so index 7 reads "007" after the bank label. The search
    // in libraryPaneLines matches against this text, which means the padding is searchable too.
    return QString::fromStdString(PCGBankLabels::objectBankLabel(address.kind, address.bankID)) +
           QStringLiteral(" %1").arg(address.index, 3, 10, QLatin1Char('0'));
}

namespace {

// In project mode the row's physical address, else its planned one; none elsewhere or when neither is known.
std::optional<PCGObjectAddress> knownTargetAddress(const SoundBrowserRow& row, const LibraryPaneContext& context) {
    if (!context.projectMode()) {
        return std::nullopt;
    }
    // The physical address comes before the plan: a row that already has a place in the target is
    // not shown at a planned one.
    if (row.physicalAddress) {
        return row.physicalAddress;
    }
    if (context.planned) {
        if (const auto planned = context.planned->find(row.id()); planned != context.planned->end()) {
            return planned->second;
        }
    }
    return std::nullopt;
}

} // namespace

PCGObjectAddress libraryDisplayAddress(const SoundBrowserRow& row, const LibraryPaneContext& context) {
    return knownTargetAddress(row, context).value_or(row.entry.address);
}

std::vector<LibraryPaneLine> libraryPaneLines(const std::vector<SoundBrowserRow>& rows,
                                              const LibraryPaneContext& context) {
    std::vector<LibraryPaneLine> lines;
    PaneTexts texts;
    for (const SoundBrowserRow& row : rows) {
        if (row.entry.address.kind != context.kind) {
            continue;
        }
        const std::optional<PCGObjectAddress> known = knownTargetAddress(row, context);
        // `known` is kept apart from `shown` because the fallback to the catalog address serves
        // filtering and search only; the target cell must still tell that no target address is
        // known.
        const PCGObjectAddress shown = known.value_or(row.entry.address);
        // Filters by the shown bank, not the catalog bank: in project mode a sound from bank 0
        // planned into bank 3 is listed under bank 3.
        if (context.bank != -1 && shown.bankID != context.bank) {
            continue;
        }
        const bool named = !row.entry.name.empty();
        const QString name = named ? QString::fromStdString(row.entry.name) : QStringLiteral("Ohne Namen");
        if (!context.search.isEmpty() && !name.contains(context.search, Qt::CaseInsensitive) &&
            !libraryAddressText(shown).contains(context.search, Qt::CaseInsensitive)) {
            continue;
        }
        LibraryPaneLine line;
        // Points into the caller's vector, so the lines are valid only while `rows` lives and is
        // not changed.
        line.row = &row;
        line.name = name;
        line.named = named;
        // The badge needs the target pane, an open project, a row of the base source and a
        // released place. It does not depend on the comparison mode.
        line.free = context.target && context.projectOpen && sameSource(row.sourceID, context.baseSourceID) &&
                    context.released.contains(row.physicalAddress.value_or(row.entry.address));
        if (row.isVariant) {
            line.detail = texts.variant();
        }
        // The variant text brings its own trailing separator and the usage text its leading one,
        // so the parts are simply joined. In project mode a variant HD-1 program used three times
        // reads, in German, "Variante · HD-1 · 3 Slots · " followed by its file name.
        line.detail += engineTag(row.entry) + texts.usage(row.usageCount);
        if (context.projectMode()) {
            line.detail += QStringLiteral(" · ") + QString::fromStdString(row.url.filename().string());
        }
        line.catalogAddress = libraryAddressText(row.entry.address);
        if (!context.projectMode()) {
            line.targetAddress = QStringLiteral("—");
            line.targetTone = LibraryTargetTone::secondary;
        } else if (known) {
            line.targetAddress = libraryAddressText(*known);
            line.targetTone = LibraryTargetTone::primary;
        } else {
            line.targetAddress = context.allocationBusy ? QStringLiteral("Wird geplant …")
                                                        : QStringLiteral("Noch nicht zugeordnet");
            line.targetTone = LibraryTargetTone::warning;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::int64_t> libraryPaneBanks(const std::vector<SoundBrowserRow>& rows,
                                           const LibraryPaneContext& context) {
    std::vector<std::int64_t> banks;
    for (const SoundBrowserRow& row : rows) {
        if (row.entry.address.kind == context.kind) {
            // Bank filter and search are ignored on purpose: the menu keeps offering the other
            // banks while one is chosen.
            banks.push_back(libraryDisplayAddress(row, context).bankID);
        }
    }
    // Sorting has to come first, since std::unique drops only neighbouring duplicates: 3, 0, 3
    // becomes 0, 3, 3 and then 0, 3.
    std::sort(banks.begin(), banks.end());
    banks.erase(std::unique(banks.begin(), banks.end()), banks.end());
    return banks;
}

} // namespace tessaro::app
