#include "Tessaro/Library/LibrarySetlistDialogState.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/ProjectFixture.h"

#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace Fixture = tessaro::test::ProjectFixture;

const UUID kSource = UUID::random();

SoundBrowserRow soundRow(PCGObjectKind kind, std::int64_t bank, std::int64_t index, std::string name,
                         std::optional<PCGObjectAddress> physical = std::nullopt) {
    SoundBrowserRow row;
    row.entry.address = {kind, bank, index};
    row.entry.name = std::move(name);
    row.physicalAddress = physical;
    row.sourceID = kSource;
    row.url = SharedPath("/Quellen/Live.PCG");
    return row;
}

// A slot of set list "Live" at `position` whose record says it plays `type` (0 combi, 1 program, 2 song).
DraftSlot typedSlot(const KronosProject& project, const std::string& name, int position, int type) {
    DraftSlot slot = Fixture::sourceSlot(project.sources[0].id, name, 0, position);
    slot.targetPosition = position;
    slot.rawSlot[24] = static_cast<std::uint8_t>((slot.rawSlot[24] & ~0x03) | type);
    return slot;
}

// A project "Live", "Zwei" whose "Live" holds a song at 37, a combi at 38 and a program at 39, rows of a
// source (programs in banks 20, 10 and 0, one unnamed, a combi) and of the target library.
class LibrarySetlistDialogStateTest : public ::testing::Test {
protected:
    LibrarySetlistDialogStateTest() {
        project = Fixture::withSetlists({"Live", "Zwei"});
        project.draftSetlists[0].slots = {typedSlot(project, "Lied", 37, 2), typedSlot(project, "Flächen", 38, 0),
                                          typedSlot(project, "Piano", 39, 1)};
        sourceRows = {soundRow(PCGObjectKind::program, 20, 5, "Grand Piano"),
                      soundRow(PCGObjectKind::program, 10, 3, "Strings"),
                      soundRow(PCGObjectKind::program, 0, 9, ""),
                      soundRow(PCGObjectKind::combi, 7, 127, "Big Split")};
        targetRows = {soundRow(PCGObjectKind::combi, 7, 4, "Pad Stack", PCGObjectAddress{PCGObjectKind::combi, 8, 0})};
    }

    LibrarySetlistRequest request(std::optional<SoundBrowserRow> sound, int position) const {
        return {UUID::random(), project, std::move(sound), project.draftSetlists[0].id, position};
    }

    LibrarySetlistDialogState state(const LibrarySetlistRequest& made) const {
        return {made, project, sourceRows, targetRows};
    }

    static QStringList names(const std::vector<SoundBrowserRow>& rows) {
        QStringList names;
        for (const SoundBrowserRow& row : rows) {
            names << QString::fromStdString(row.name());
        }
        return names;
    }

    KronosProject project;
    std::vector<SoundBrowserRow> sourceRows;
    std::vector<SoundBrowserRow> targetRows;
};

TEST_F(LibrarySetlistDialogStateTest, OpenedFromATileStartsWithoutASoundOnTheTilesPage) {
    LibrarySetlistDialogState dialog = state(request(std::nullopt, 37));
    EXPECT_EQ(dialog.kind(), LibrarySetlistDialogState::kPrograms);
    EXPECT_EQ(dialog.bank(), LibrarySetlistDialogState::kAllBanks);
    EXPECT_FALSE(dialog.soundID());
    EXPECT_EQ(dialog.position(), 37);
    EXPECT_EQ(dialog.page(), 2);
    // The target library lists something, so the dialog starts there; without it, on the source.
    EXPECT_TRUE(dialog.targetSounds());
    const LibrarySetlistDialogState bare{request(std::nullopt, 37), project, sourceRows, {}};
    EXPECT_FALSE(bare.targetSounds());

    // The cells of page 2: the song reads as a song (not as a program), the combi as a combi.
    const std::vector<LibrarySetlistCell> cells = dialog.cells();
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells[0].position, 32);
    EXPECT_TRUE(cells[0].empty);
    EXPECT_EQ(cells[5].name, QStringLiteral("Lied"));
    EXPECT_EQ(cells[5].kind, QStringLiteral("SONG"));
    EXPECT_TRUE(cells[5].selected);
    EXPECT_EQ(cells[6].kind, QStringLiteral("COMBI"));
    EXPECT_EQ(cells[7].kind, QStringLiteral("PROG"));
    EXPECT_TRUE(dialog.occupied());

    dialog.setPosition(40);
    EXPECT_FALSE(dialog.occupied());
    // Another page moves the position to its first slot; the page it stands on keeps it.
    dialog.setPage(5);
    EXPECT_EQ(dialog.position(), 80);
    dialog.setPosition(85);
    dialog.setPage(5);
    EXPECT_EQ(dialog.position(), 85);

    const std::vector<std::pair<UUID, QString>> entries = dialog.setlistEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].second, QStringLiteral("001 · Zwei"));
}

TEST_F(LibrarySetlistDialogStateTest, LabelsRowsByTheInstrumentsBanks) {
    const LibrarySetlistDialogState programs = state(request(std::nullopt, 0));
    LibrarySetlistDialogState combis = state(request(std::nullopt, 0));
    combis.setKind(LibrarySetlistDialogState::kCombis);
    const struct {
        const LibrarySetlistDialogState& dialog;
        SoundBrowserRow row;
        QString label;
    } cases[] = {
        {programs, soundRow(PCGObjectKind::program, 20, 5, "a"), QStringLiteral("U-D 005")},
        {programs, soundRow(PCGObjectKind::program, 30, 0, "a"), QStringLiteral("U-GG 000")},
        {programs, soundRow(PCGObjectKind::program, 10, 12, "a"), QStringLiteral("Bank 10 012")},
        {programs, soundRow(PCGObjectKind::program, 5, 1, "a"), QStringLiteral("I-F 001")},
        {combis, soundRow(PCGObjectKind::combi, 7, 127, "a"), QStringLiteral("U-A 127")},
        {combis, soundRow(PCGObjectKind::combi, 6, 2, "a"), QStringLiteral("I-G 002")},
        // A row placed in the target set shows where it sits there.
        {combis, soundRow(PCGObjectKind::combi, 7, 4, "a", PCGObjectAddress{PCGObjectKind::combi, 8, 9}),
         QStringLiteral("U-B 009")},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.dialog.addressLabel(entry.row), entry.label);
    }
    EXPECT_EQ(programs.bankName(-1), QStringLiteral("Bank -1"));
}

TEST_F(LibrarySetlistDialogStateTest, OpenedWithASoundShowsItOnItsSideWithItsKindAndBank) {
    // A sound of the source missing from the listed rows is still offered there, sorted into place.
    const SoundBrowserRow organ = soundRow(PCGObjectKind::program, 17, 2, "Organ");
    LibrarySetlistDialogState dialog = state(request(organ, 4));
    EXPECT_FALSE(dialog.targetSounds());
    EXPECT_EQ(dialog.kind(), LibrarySetlistDialogState::kPrograms);
    EXPECT_EQ(dialog.bank(), 17);
    ASSERT_TRUE(dialog.sound());
    EXPECT_EQ(dialog.sound()->name(), "Organ");
    dialog.setBank(LibrarySetlistDialogState::kAllBanks);
    EXPECT_EQ(names(dialog.rows()), (QStringList{"Ohne Namen", "Strings", "Organ", "Grand Piano"}));
    EXPECT_EQ(dialog.banks(), (std::vector<std::int64_t>{0, 10, 17, 20}));

    // Switching sides forgets the sound and the bank, keeps the search; the other side lacks the sound.
    dialog.setSearch(QStringLiteral("a"));
    dialog.setBank(17);
    dialog.setTargetSounds(true);
    EXPECT_FALSE(dialog.soundID());
    EXPECT_EQ(dialog.bank(), LibrarySetlistDialogState::kAllBanks);
    EXPECT_EQ(dialog.search(), QStringLiteral("a"));
    EXPECT_TRUE(dialog.rows().empty()); // the target library holds combis only
    dialog.setKind(LibrarySetlistDialogState::kCombis);
    EXPECT_EQ(names(dialog.rows()), QStringList{"Pad Stack"});

    // A target-library sound opens on the target side, as a combi in its target bank.
    const LibrarySetlistDialogState target = state(request(targetRows[0], 0));
    EXPECT_TRUE(target.targetSounds());
    EXPECT_EQ(target.kind(), LibrarySetlistDialogState::kCombis);
    EXPECT_EQ(target.bank(), 8);
    EXPECT_TRUE(target.sound());
}

TEST_F(LibrarySetlistDialogStateTest, SearchAndBankFilterHideTheChosenSoundUntilCleared) {
    LibrarySetlistDialogState dialog = state(request(std::nullopt, 0));
    dialog.setTargetSounds(false);
    const struct {
        QString search;
        QStringList found;
    } searches[] = {
        {QStringLiteral("PIANO"), {"Grand Piano"}},
        {QStringLiteral("u-d 00"), {"Grand Piano"}},
        {QStringLiteral("ohne"), {"Ohne Namen"}},
        {QStringLiteral(" strings"), {}}, // used as typed, untrimmed
        {QString(), {"Ohne Namen", "Strings", "Grand Piano"}},
    };
    for (const auto& entry : searches) {
        dialog.setSearch(entry.search);
        EXPECT_EQ(names(dialog.rows()), entry.found) << entry.search.toStdString();
    }

    dialog.setSoundID(sourceRows[1].id());
    ASSERT_TRUE(dialog.sound());
    dialog.setSearch(QStringLiteral("Piano"));
    EXPECT_FALSE(dialog.sound());
    dialog.setSearch(QString());
    dialog.setBank(20);
    EXPECT_FALSE(dialog.sound());
    dialog.setBank(LibrarySetlistDialogState::kAllBanks);
    EXPECT_TRUE(dialog.sound());
}

TEST_F(LibrarySetlistDialogStateTest, ADropTakesOnlyAListedRowOfThisRequest) {
    LibrarySetlistDialogState dialog = state(request(std::nullopt, 0));
    dialog.setTargetSounds(false);
    const SoundBrowserRow& strings = sourceRows[1];
    const QString value = dialog.dragValue(strings);
    EXPECT_EQ(value, QStringLiteral("setlist-dialog/%1/%2")
                         .arg(QString::fromStdString(dialog.request().id.toString()),
                              QString::fromStdString(strings.id())));
    EXPECT_EQ(value.section('/', 1, 1), value.section('/', 1, 1).toUpper());

    const LibrarySetlistDialogState earlier = state(request(std::nullopt, 0));
    const struct {
        QStringList texts;
        bool busy;
    } refused[] = {
        {{earlier.dragValue(strings)}, false}, // a value of an earlier request
        {{value, value}, false},
        {{value}, true},
        {{QStringLiteral("kronos-sources:0")}, false},
    };
    for (const auto& entry : refused) {
        EXPECT_FALSE(dialog.drop(entry.texts, 38, entry.busy)) << entry.texts.join('|').toStdString();
    }
    EXPECT_EQ(dialog.position(), 0);

    const std::optional<SoundBrowserRow> dropped = dialog.drop({value}, 38, false);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->id(), strings.id());
    EXPECT_EQ(dialog.position(), 38);
    EXPECT_EQ(dialog.soundID(), strings.id());

    // A set list that is gone shows free cells, warns of nothing and takes no drop.
    dialog.setListID(UUID::random());
    EXPECT_FALSE(dialog.occupied());
    const std::vector<LibrarySetlistCell> cells = dialog.cells();
    EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](const LibrarySetlistCell& cell) { return cell.empty; }));
    EXPECT_FALSE(dialog.drop({value}, 40, false));
}

} // namespace
} // namespace tessaro::app
