/*
 * Checks how browser rows become the lines of a library pane, and how planned addresses are
 * gathered from a project, a placement report, an export plan and a merge preview. The functions
 * under test get everything as arguments: rows plus a context that holds the filters, the mode and
 * pointers to plans. That is why the tests build rows in memory, change one field of the context
 * and call again. The small helpers supply rows that differ only where a test wants them to.
 */
#include "Tessaro/Library/LibraryPaneLines.h"
#include "Tests/App/AppTestSupport.h"

#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

// Two sources told apart by id: the first acts as the base of the project, the second as some
// other file. Tests only read them, so sharing them is harmless.
const UUID kPaneBase = UUID::random();
const UUID kPaneOther = UUID::random();

PCGObjectAddress paneProgram(std::int64_t bank, std::int64_t index) {
    return {PCGObjectKind::program, bank, index};
}

// Unless a test changes a field afterwards, a row reads "HD-1 · 2 Slots · Live.PCG" in its detail.
// The physical address is the place a row already has in the target and is absent by default.
SoundBrowserRow paneRow(const PCGObjectAddress& address, std::string name,
                        std::optional<UUID> source = kPaneOther,
                        std::optional<PCGObjectAddress> physical = std::nullopt) {
    SoundBrowserRow made;
    made.entry = {address, std::move(name), PCGProgramEngine::hd1};
    made.sourceID = source;
    made.url = SharedPath("/sets/Live.PCG");
    made.usageCount = 2;
    made.physicalAddress = physical;
    return made;
}

// Keeps the order of the lines, so comparing the result checks the sorting as well as the filter.
std::vector<QString> paneNames(const std::vector<LibraryPaneLine>& lines) {
    std::vector<QString> shown;
    for (const LibraryPaneLine& line : lines) {
        shown.push_back(line.name);
    }
    return shown;
}

TEST(LibraryPaneLines, SearchBankAndKindChooseTheRowsInStoredOrder) {
    const std::vector<SoundBrowserRow> rows = {
        paneRow(paneProgram(17, 5), "Grand Piano"), paneRow(paneProgram(17, 6), ""),
        paneRow(paneProgram(18, 0), "Strings"), paneRow({PCGObjectKind::combi, 7, 0}, "Piano Combi")};
    // Bank -1 means all banks. Search ignores case and looks at the address text and at the
    // placeholder for empty names, not just at stored names. Both filters must match: "u-b" fits
    // only the row in bank 18, so together with bank 17 nothing is left. "Piano Combi" never
    // appears here because the context shows programs until its kind is changed.
    const struct {
        const char* search;
        std::int64_t bank;
        std::vector<QString> expected;
    } cases[] = {
        {"", -1, {"Grand Piano", "Ohne Namen", "Strings"}},
        {"u-a 005", -1, {"Grand Piano"}},
        {"PIANO", -1, {"Grand Piano"}},
        {"ohne namen", -1, {"Ohne Namen"}},
        {"", 18, {"Strings"}},
        {"", 3, {}},
        {"u-b", 17, {}},
    };
    for (const auto& filter : cases) {
        LibraryPaneContext context;
        context.search = QString::fromUtf8(filter.search);
        context.bank = filter.bank;
        EXPECT_EQ(paneNames(libraryPaneLines(rows, context)), filter.expected)
            << filter.search << " " << filter.bank;
    }
    LibraryPaneContext context;
    // The three program rows lie in banks 17, 17 and 18, so a bank is listed once, and the combi's
    // bank 7 is left out.
    EXPECT_EQ(libraryPaneBanks(rows, context), (std::vector<std::int64_t>{17, 18}));
    context.kind = PCGObjectKind::combi;
    EXPECT_EQ(paneNames(libraryPaneLines(rows, context)), std::vector<QString>{"Piano Combi"});
}

TEST(LibraryPaneLines, TargetCellsFollowTheModeAndWhatIsKnownOfTheTarget) {
    // One row for each state of a target: already placed, only planned, and neither.
    std::vector<SoundBrowserRow> rows = {paneRow(paneProgram(0, 1), "Placed", kPaneOther, paneProgram(17, 3)),
                                         paneRow(paneProgram(0, 2), "Planned"),
                                         paneRow(paneProgram(0, 3), "Open")};
    rows[1].isVariant = true;
    PlannedAddresses planned;
    planned.planObject(kPaneOther, rows[1].entry.address,
                       paneProgram(18, 9)); // the row's id is its object key
    LibraryPaneContext context;
    context.target = true;
    // The context holds just a pointer, so the planned addresses must outlive the calls that use
    // it.
    context.planned = &planned;

    std::vector<LibraryPaneLine> lines = libraryPaneLines(rows, context);
    // Stops here on a wrong count, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    // The physical address, bank 17 index 3, gives the target text, while the catalog text still
    // comes from the row's own address, bank 0 index 1.
    EXPECT_EQ(lines[0].targetAddress, QStringLiteral("U-A 003"));
    EXPECT_EQ(lines[0].targetTone, LibraryTargetTone::primary);
    EXPECT_EQ(lines[0].catalogAddress, QStringLiteral("I-A 001"));
    EXPECT_EQ(lines[0].detail, QStringLiteral("HD-1 · 2 Slots · Live.PCG"));
    EXPECT_EQ(lines[1].targetAddress, QStringLiteral("U-B 009"));
    EXPECT_EQ(lines[1].detail, QStringLiteral("Variante · HD-1 · 2 Slots · Live.PCG"));
    EXPECT_EQ(lines[2].targetAddress, QStringLiteral("Noch nicht zugeordnet"));
    EXPECT_EQ(lines[2].targetTone, LibraryTargetTone::warning);

    context.bank = 18; // the planned bank files the row, the catalog bank the one without a target
    EXPECT_EQ(paneNames(libraryPaneLines(rows, context)), std::vector<QString>{"Planned"});
    // All three rows are catalogued in bank 0, yet only "Open" is listed: the other two are filed
    // under their target banks 17 and 18.
    context.bank = 0;
    EXPECT_EQ(paneNames(libraryPaneLines(rows, context)), std::vector<QString>{"Open"});

    // The bank filter has to go first; with bank 0 there would be a single line and index 2 would
    // be out of range.
    context.bank = -1;
    context.allocationBusy = true;
    EXPECT_EQ(libraryPaneLines(rows, context)[2].targetAddress, QStringLiteral("Wird geplant …"));

    // Outside project mode even the placed and the planned row show a dash, and the file name
    // disappears from the detail. The target flag is still set, so the mode takes precedence.
    context.comparisonMode = 1;
    lines = libraryPaneLines(rows, context);
    for (const LibraryPaneLine& line : lines) {
        EXPECT_EQ(line.targetAddress, QStringLiteral("—"));
        EXPECT_EQ(line.targetTone, LibraryTargetTone::secondary);
        EXPECT_FALSE(line.detail.endsWith(QStringLiteral("Live.PCG")));
    }
}

// A bank of thousands of sounds keeps a handful of detail texts: rows alike share one, and a row of another
// file, usage or engine reads its own.
TEST(LibraryPaneLines, RowsAlikeShareOneDetailText) {
    std::vector<SoundBrowserRow> rows;
    for (std::int64_t index = 0; index < 4; ++index) {
        rows.push_back(paneRow(paneProgram(0, index), "Sound"));
    }
    // Rows 0 and 1 stay alike; rows 2, 3 and 4 each differ in exactly one part of the detail:
    // file, usage count or engine.
    rows[2].url = SharedPath("/sets/Other.PCG");
    rows[3].usageCount = 5;
    rows.push_back(paneRow(paneProgram(0, 4), "Sound"));
    rows[4].entry.engine = PCGProgramEngine::exi;
    LibraryPaneContext context;
    context.target = true;

    const std::vector<LibraryPaneLine> lines = libraryPaneLines(rows, context);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].detail, QStringLiteral("HD-1 · 2 Slots · Live.PCG"));
    // Equal text would not prove sharing, so the buffers are compared. constData() does not detach
    // a QString, which keeps the check from making a copy of its own.
    EXPECT_EQ(lines[1].detail.constData(), lines[0].detail.constData());
    EXPECT_EQ(lines[2].detail, QStringLiteral("HD-1 · 2 Slots · Other.PCG"));
    EXPECT_EQ(lines[3].detail, QStringLiteral("HD-1 · 5 Slots · Live.PCG"));
    EXPECT_EQ(lines[4].detail, QStringLiteral("EXi · 2 Slots · Live.PCG"));

    context.comparisonMode = 1; // no file outside project mode, even where the file differs
    const std::vector<LibraryPaneLine> plain = libraryPaneLines(rows, context);
    EXPECT_EQ(plain[2].detail, QStringLiteral("HD-1 · 2 Slots"));
    // Without the file name rows 0 and 2 have the same detail, so they now share one text as well.
    EXPECT_EQ(plain[2].detail.constData(), plain[0].detail.constData());
}

// The instrument's place names: the bank label, a blank and the index in at least three digits.
TEST(LibraryPaneLines, AddressesReadAsTheInstrumentNamesItsPlaces) {
    // The index is padded, never cut: 1000 keeps four digits, and the sign of -3 takes one of the
    // three places, giving "-03". Labels depend on the kind, as combi bank 13 is "U-G" while
    // programs reach "U-A" at bank 17. A bank without a label, such as 99, is written out as a
    // number.
    const struct {
        PCGObjectAddress address;
        const char* text;
    } cases[] = {
        {paneProgram(0, 0), "I-A 000"},
        {paneProgram(17, 5), "U-A 005"},
        {paneProgram(30, 42), "U-GG 042"},
        {paneProgram(18, 127), "U-B 127"},
        {paneProgram(17, 1000), "U-A 1000"},
        {paneProgram(17, -3), "U-A -03"},
        {{PCGObjectKind::combi, 13, 9}, "U-G 009"},
        {paneProgram(99, 7), "Bank 99 007"},
    };
    for (const auto& each : cases) {
        LibraryPaneContext context;
        // The kind must follow the address, or the combi case would be filtered out and yield no
        // line.
        context.kind = each.address.kind;
        const std::vector<LibraryPaneLine> lines =
            libraryPaneLines({paneRow(each.address, "Sound")}, context);
        ASSERT_EQ(lines.size(), 1u) << each.text;
        EXPECT_EQ(lines[0].catalogAddress, QString::fromUtf8(each.text));
    }
}

TEST(LibraryPaneLines, TheFreeBadgeMarksReleasedPlacesOfTheBase) {
    // The first and last rows share the address 17/0 but not the source. Only the base's own row
    // may be marked free, so an address match alone is not enough; the middle row is in the base
    // but was not released.
    const std::vector<SoundBrowserRow> rows = {
        paneRow(paneProgram(17, 0), "Init Program", kPaneBase, paneProgram(17, 0)),
        paneRow(paneProgram(17, 1), "Kept", kPaneBase, paneProgram(17, 1)),
        paneRow(paneProgram(17, 0), "Other", kPaneOther)};
    LibraryPaneContext context;
    context.target = true;
    context.projectOpen = true;
    context.baseSourceID = kPaneBase;
    context.released = {paneProgram(17, 0)};
    const std::vector<LibraryPaneLine> lines = libraryPaneLines(rows, context);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].free);
    EXPECT_FALSE(lines[1].free);
    EXPECT_FALSE(lines[2].free);
    // The same released row loses its badge once the pane no longer shows the target.
    context.target = false;
    EXPECT_FALSE(libraryPaneLines(rows, context)[0].free);
}

TEST(PlannedBrowserAddresses, LaterSourcesOverrideEarlierOnesAndTheBaseCountsOnlyWhenPresent) {
    // Two placements name the same object 0/1 with different targets. The first one counts, so
    // 17/0 is expected and not 17/1.
    ProjectPlacementReport report;
    report.placements = {{UUID::random(), kPaneOther, paneProgram(0, 1), paneProgram(17, 0)},
                         {UUID::random(), kPaneOther, paneProgram(0, 1), paneProgram(17, 1)},
                         {UUID::random(), kPaneOther, paneProgram(0, 2), paneProgram(17, 2)}};
    WholeSetMergePreview merge;
    // Plans 0/2 again with another target; the merge preview wins over the report, so 18/2
    // replaces 17/2.
    merge.placements = {{kPaneOther, paneProgram(0, 2), paneProgram(18, 2)}};
    KronosProject project;
    project.libraryEntries = {
        LibraryEntry::make(kPaneOther, paneProgram(0, 7), paneProgram(19, 7), "Eintrag")};
    // Three cases of base rows: one that stays at its own address, an empty one that must not be
    // planned, and one with a physical address elsewhere.
    std::vector<SoundBrowserRow> rows = {paneRow(paneProgram(17, 4), "Base", kPaneBase),
                                         paneRow(paneProgram(17, 5), "", kPaneBase),
                                         paneRow(paneProgram(17, 6), "Moved", kPaneBase, paneProgram(20, 6))};
    rows[1].isEmpty = true;

    PlannedAddresses planned = plannedBrowserAddresses(&project, &report, nullptr, &merge, rows);
    EXPECT_EQ(planned.object(kPaneOther, paneProgram(0, 1)), paneProgram(17, 0));
    EXPECT_EQ(planned.object(kPaneOther, paneProgram(0, 2)), paneProgram(18, 2));
    EXPECT_FALSE(planned.object(kPaneOther, paneProgram(0, 7))); // no base: no library entries
    EXPECT_EQ(planned.size(), 2u);

    // Naming the base is what lets its rows and the library entries count. The plans are null in
    // this call, so the result comes from the project and the rows alone.
    project.fullSetBaseSourceID = kPaneBase;
    planned = plannedBrowserAddresses(&project, nullptr, nullptr, nullptr, rows);
    EXPECT_EQ(planned.row(rows[0]), paneProgram(17, 4));
    EXPECT_EQ(planned.object(kPaneBase, paneProgram(17, 4)), paneProgram(17, 4)); // the same key
    // The moved row must give its physical address whether it is looked up as a row or by its
    // source and catalog address.
    EXPECT_EQ(planned.row(rows[2]), paneProgram(20, 6));
    EXPECT_EQ(planned.object(kPaneBase, paneProgram(17, 6)), paneProgram(20, 6));
    EXPECT_FALSE(planned.row(rows[1]));
    EXPECT_EQ(planned.object(kPaneOther, paneProgram(0, 7)), paneProgram(19, 7));
    // Two non-empty base rows and one library entry make four entries, so size() is not a count of
    // sounds.
    EXPECT_EQ(planned.size(), 4u);

    ProjectExportPlan plan;
    plan.placement = report;
    // The placement inside an export plan serves like a report. There is no merge preview this
    // time, so 0/2 is back at 17/2, and without a project the base rows add nothing.
    planned = plannedBrowserAddresses(nullptr, nullptr, &plan, nullptr, rows);
    EXPECT_EQ(planned.object(kPaneOther, paneProgram(0, 1)), paneProgram(17, 0));
    EXPECT_EQ(planned.object(kPaneOther, paneProgram(0, 2)), paneProgram(17, 2));
    EXPECT_EQ(planned.size(), 2u);
    EXPECT_TRUE(plannedBrowserAddresses(nullptr, nullptr, nullptr, nullptr, rows).empty());
}

} // namespace
} // namespace tessaro::app
