/*
 * Tests the two side-by-side lists for drum kits and wave sequences, from the editing object down
 * to the panes, the conflict sheet and the window page. Most tests share one fixture: they change
 * its plain fields, call show() to hand the editing object a new snapshot, act on it, and call
 * settle() before reading results, because previews and applies finish later through the task
 * runner. Stubbed core functions and hooks record what reached them, so a refused action shows up
 * as an unchanged counter or list. The last tests use real window controllers or a whole window
 * instead.
 */
#include "Document/WholeSetMergeError.h"
#include "Project/ProjectRepository.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Library/ComparisonControls.h"
#include "Tessaro/SecondaryLibrary/SecondaryConflictSheet.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibraryEditing.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibraryPane.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibrarySection.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibraryWorkspace.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/WindowTestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// Banks are zero-based with the preset bank first: the expected labels below read bank 0 as INT, 1
// as U-A, 2 as U-B and 3 as U-C. The index is printed as it stands with three digits, so kit(1, 7)
// reads "U-A 007".
PCGSecondaryAddress kit(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::drumKit, bank, index};
}

PCGSecondaryAddress wave(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::waveSequence, bank, index};
}

// Leaves retained, physicalAddress and isEmpty at their defaults, which is the state of a row from
// an opened source file. Rows standing for slots of the target library get those fields set
// afterwards by the caller.
SecondaryBrowserRow row(const PCGSecondaryAddress& address, std::string name, std::optional<UUID> sourceID,
                        fs::path url) {
    SecondaryBrowserRow made;
    made.entry = {address, std::move(name)};
    made.sourceID = sourceID;
    made.url = SharedPath(std::move(url));
    return made;
}

std::vector<std::string> titles(const std::vector<LibraryRowAction>& actions) {
    std::vector<std::string> texts;
    for (const LibraryRowAction& action : actions) {
        texts.push_back(action.title.toStdString());
    }
    return texts;
}

// Returns a reference into the passed vector, so callers keep the action bar or the menu in a
// local variable for as long as they use the result.
const LibraryRowAction& action(const std::vector<LibraryRowAction>& actions, std::string_view title) {
    const auto found = std::find_if(actions.begin(), actions.end(), [title](const LibraryRowAction& entry) {
        return entry.title.toStdString() == title;
    });
    EXPECT_NE(found, actions.end()) << title;
    return *found;
}

// The lists over rows held in memory, the core replaced by a stub that answers with a prepared preview
// and records the applies, and the window's hooks recorded.
class SecondaryLibraryTest : public ::testing::Test {
protected:
    SecondaryLibraryTest() {
        // The stored fingerprint differs on purpose from the "open-fingerprint" given in inputs().
        // Requests for a source the project knows must carry the stored one, and the drag and
        // clipboard tests could not tell them apart if both were equal.
        project.sources.push_back({sourceID, "stored-fingerprint", "/banks", "/banks/LIVE.PCG"});
        project.sources.push_back({baseID, "base-fingerprint", "/base", "/base/BASE.PCG"});
        // Marks the second source as the base of the full set. The retained target rows below
        // carry the same ID, while the addition carries the ID of the first source.
        project.fullSetBaseSourceID = baseID;
        SecondaryLibraryCore core;
        core.preview = [this](const SecondaryLibraryRequest& request,
                              const std::optional<PCGSecondaryAddress>& target, const KronosProject& seen) {
            // Counted before the error is thrown, so a failed preview counts as well. A count of 0
            // therefore proves that a request was turned away before it reached the core.
            ++previews;
            if (previewError) {
                std::rethrow_exception(previewError);
            }
            // The test prepares what the preview found, such as occupied or proposedFree. Request,
            // target and project are echoed from the call, so assertions on them check what the
            // editing object really passed.
            SecondaryLibraryPreview made = answer;
            made.request = request;
            made.target = target;
            made.expected = seen;
            return made;
        };
        core.apply = [this](const SecondaryLibraryPreview& preview, LibraryConflictChoice choice,
                            const fs::path& url) {
            // Throws before recording, so the applied list holds successful applies only.
            if (applyError) {
                std::rethrow_exception(applyError);
            }
            applied.push_back({preview.request, choice, url});
        };
        core.load = [this](const fs::path&) {
            // Stands for the read-back of the project after an apply. With readError set the apply
            // itself still succeeds, which separates a failed edit from a failed reload.
            if (readError) {
                throw ProjectRepositoryError::changedProject();
            }
            KronosProject committed = project;
            committed.libraryEntries.clear();
            return committed;
        };
        SecondaryLibraryHooks hooks;
        hooks.committed = [this](KronosProject committed, const std::optional<fs::path>& url) {
            commits.push_back({committed.id, url});
        };
        hooks.release = [this](const std::vector<PCGSecondaryAddress>& addresses, bool released) {
            // The flag is true for releasing the slots and false for taking the release back.
            releases.push_back({addresses, released});
        };
        hooks.inspect = [this](const std::vector<PCGSecondaryAddress>& addresses) {
            inspections.push_back(addresses);
        };
        editing = std::make_unique<SecondaryLibraryEditing>(tasks, std::move(core), std::move(hooks));
        sourceRows = {row(kit(0, 4), "Jazz Kit", sourceID, "/banks/LIVE.PCG"),
                      row(kit(1, 2), "Rock Kit", sourceID, "/banks/LIVE.PCG")};
        // The target library: a base kit kept in the preset bank, two in user banks, an empty released slot
        // and an addition not yet placed.
        SecondaryBrowserRow preset = row(kit(0, 0), "Standard", baseID, "/base/BASE.PCG");
        preset.retained = true;
        // The slot a row occupies in the target library is held apart from entry's own address.
        // Here the two agree; the Room Kit below is the row where they differ.
        preset.physicalAddress = kit(0, 0);
        SecondaryBrowserRow user = row(kit(1, 1), "Brush Kit", baseID, "/base/BASE.PCG");
        user.retained = true;
        user.physicalAddress = kit(1, 1);
        // Its own address is U-B 005 but it occupies U-A 002. Any code that mixes up the two
        // addresses shows here, as a wrong label, a wrong bank or a wrong release.
        SecondaryBrowserRow moved = row(kit(2, 5), "Room Kit", baseID, "/base/BASE.PCG");
        moved.retained = true;
        moved.physicalAddress = kit(1, 2);
        SecondaryBrowserRow empty = row(kit(1, 3), "Init Drumkit", baseID, "/base/BASE.PCG");
        empty.retained = true;
        empty.physicalAddress = kit(1, 3);
        // The slot still has a name, "Init Drumkit", so emptiness has to be read from this flag
        // and not from a blank name.
        empty.isEmpty = true;
        // Neither retained nor given a physical address: it is wanted in the target library but
        // has no slot there until a mapping names one.
        SecondaryBrowserRow added = row(kit(0, 4), "Jazz Kit", sourceID, "/banks/LIVE.PCG");
        // Tests address these rows by position: 0 preset, 1 Brush Kit, 2 Room Kit, 3 empty slot, 4
        // addition. A new row belongs at the end, or the indices in the tests have to move with
        // it.
        targetRows = {preset, user, moved, empty, added};
        show();
    }

    // Builds a snapshot of the fixture's fields. The project is copied into a shared constant
    // object, so later changes to the fields stay unseen by the editing object until show() is
    // called again.
    SecondaryLibraryInputs inputs() const {
        SecondaryLibraryInputs made;
        made.kind = kind;
        made.project = std::make_shared<const KronosProject>(project);
        made.projectURL = projectURL;
        made.sourceURL = fs::path("/banks/LIVE.PCG");
        made.sourceID = sourceID;
        made.sourceFingerprint = "open-fingerprint";
        made.targetURL = targetURL;
        made.projectMode = projectMode;
        made.sourceRows = sourceRows;
        made.targetRows = targetRows;
        made.mappings = mappings;
        return made;
    }
    void show() { editing->setInputs(inputs()); }

    // Finds a row by the slot it is filed under, not by its own address: kit(1, 2) on the target
    // side yields the Room Kit, whose own address is kit(2, 5). The search runs over the current
    // row vectors, so ask for an ID before erasing its row.
    std::string id(LibrarySide side, const PCGSecondaryAddress& address) const {
        for (const SecondaryBrowserRow& candidate : side == LibrarySide::source ? sourceRows : targetRows) {
            if (SecondaryLibraryEditing::targetAddress(candidate) == address) {
                return candidate.id();
            }
        }
        ADD_FAILURE() << "no row at " << address.bank << "/" << address.index;
        return {};
    }
    const SecondaryBrowserRow& shown(LibrarySide side, std::size_t line) const {
        return *editing->model(side).lines().at(line).row;
    }
    // Joins name and address label with a space, so one comparison covers order, name and slot, as
    // in "Room Kit U-A 002".
    std::vector<QString> shownNames(LibrarySide side) const {
        std::vector<QString> names;
        for (const SecondaryPaneLine& line : editing->model(side).lines()) {
            names.push_back(line.name + QStringLiteral(" ") + line.targetLabel);
        }
        return names;
    }
    void settle() {
        // Waits for both conditions, as an unoccupied copy goes on from its preview to the apply
        // without a further call. Checks that nothing happened also need this wait, or they would
        // pass merely because the work had not run yet.
        ASSERT_TRUE(test::waitFor([this] { return !editing->busy() && !tasks.loading(); }));
    }

    struct Applied {
        SecondaryLibraryRequest request;
        LibraryConflictChoice choice;
        fs::path url;
    };

    TaskRunner tasks{QString()};
    UUID sourceID = UUID::random();
    UUID baseID = UUID::random();
    KronosProject project;
    // Serves as an identity only. The load stub ignores the path it is given, so no such file has
    // to exist.
    fs::path projectURL = "/projects/work/project.json";
    std::optional<fs::path> targetURL;
    PCGSecondaryKind kind = PCGSecondaryKind::drumKit;
    bool projectMode = true;
    std::vector<SecondaryBrowserRow> sourceRows;
    std::vector<SecondaryBrowserRow> targetRows;
    std::vector<PCGSecondaryCopy> mappings;
    // Template for the next preview. Tests fill it before they start a request, since the stub
    // copies it when it runs.
    SecondaryLibraryPreview answer;
    std::exception_ptr previewError;
    std::exception_ptr applyError;
    bool readError = false;
    int previews = 0;
    std::vector<Applied> applied;
    std::vector<std::pair<UUID, std::optional<fs::path>>> commits;
    std::vector<std::pair<std::vector<PCGSecondaryAddress>, bool>> releases;
    std::vector<std::vector<PCGSecondaryAddress>> inspections;
    // Declared last and so destroyed first, while the task runner it was handed and the fields its
    // callbacks write to still exist.
    std::unique_ptr<SecondaryLibraryEditing> editing;
};

// MARK: Panes

TEST_F(SecondaryLibraryTest, BankChoicesStayWhileASearchHidesABankAndSearchesFindLabelsAndUnnamedRows) {
    kind = PCGSecondaryKind::waveSequence;
    sourceRows.clear();
    // Twelve rows in bank 3 with the last one unnamed, then two in bank 0 with one unnamed: 14
    // wave sequences in all. The drum kit in bank 5 must appear neither in the list nor among the
    // bank choices.
    for (std::int64_t index = 0; index < 12; ++index) {
        sourceRows.push_back(row(wave(3, index), index == 11 ? "" : "Pad " + std::to_string(index), sourceID,
                                 "/banks/LIVE.PCG"));
    }
    sourceRows.push_back(row(wave(0, 7), "", sourceID, "/banks/LIVE.PCG"));
    sourceRows.push_back(row(wave(0, 8), "Bells", sourceID, "/banks/LIVE.PCG"));
    sourceRows.push_back(row(kit(5, 0), "Not a wave sequence", sourceID, "/banks/LIVE.PCG"));
    show();
    struct Case {
        const char* search;
        std::int64_t bank;
        std::size_t shown;
    };
    // A bank of -1 means all banks. "u-c 00" matches the labels U-C 000 to U-C 009 but not 010 and
    // 011, hence 10. "ohne" finds the two rows without a name, and "live.pcg" matches the file
    // name of every row, which bank 0 then cuts down to 2.
    for (const Case& item : {Case{"", -1, 14}, Case{"u-c 00", -1, 10}, Case{"ohne", -1, 2},
                             Case{"bells", -1, 1}, Case{"live.pcg", 0, 2}, Case{"", 3, 12}}) {
        editing->setSearch(LibrarySide::source, QString::fromUtf8(item.search));
        editing->setBank(LibrarySide::source, item.bank);
        EXPECT_EQ(editing->model(LibrarySide::source).lines().size(), item.shown)
            << item.search << " " << item.bank;
        // The picker offers INT and U-C whatever hides them.
        EXPECT_EQ(editing->bankChoices(LibrarySide::source), (std::vector<std::int64_t>{0, 3}))
            << item.search;
    }
    editing->setSearch(LibrarySide::source, QStringLiteral("bells"));
    editing->setBank(LibrarySide::source, -1);
    // The text is blank as long as a row is left to show; it appears only once the filters hide
    // everything.
    EXPECT_EQ(editing->emptyText(LibrarySide::source), QString());
    editing->setSearch(LibrarySide::source, QStringLiteral("nothing like it"));
    EXPECT_EQ(editing->emptyText(LibrarySide::source), QStringLiteral("Keine passenden Einträge."));
}

TEST_F(SecondaryLibraryTest, TargetRowsAreFiledByTheirSlotAndAnAdditionReadsBeimExportUntilItIsPlanned) {
    // The moved base kit sits in U-A though its own address is U-B.
    editing->setBank(LibrarySide::target, 1);
    EXPECT_EQ(shownNames(LibrarySide::target),
              (std::vector<QString>{QStringLiteral("Brush Kit U-A 001"), QStringLiteral("Room Kit U-A 002"),
                                    QStringLiteral("Init Drumkit U-A 003")}));
    editing->setBank(LibrarySide::target, -1);
    EXPECT_EQ(shownNames(LibrarySide::target).back(), QStringLiteral("Jazz Kit Beim Export"));
    // Both mappings start from kit(0, 4), so only the source ID tells them apart. A lookup that
    // took the first match by address alone would read U-A 009 instead of U-A 007.
    mappings.push_back({UUID::random(), kit(0, 4), kit(1, 9)}); // another source's copy
    mappings.push_back({sourceID, kit(0, 4), kit(1, 7)});
    show();
    EXPECT_EQ(shownNames(LibrarySide::target).back(), QStringLiteral("Jazz Kit U-A 007"));
    // In PCG mode every row is filed under its own address.
    projectMode = false;
    // With project mode off, the physical addresses no longer count: the Room Kit moves from U-A
    // 002 back to its own U-B 005.
    targetURL = "/banks/OTHER.PCG";
    show();
    editing->setBank(LibrarySide::target, 2);
    EXPECT_EQ(shownNames(LibrarySide::target), (std::vector<QString>{QStringLiteral("Room Kit U-B 005")}));
}

TEST_F(SecondaryLibraryTest, ReleasedRetainedSlotsShowTheBadgeAndReleasingPassesTheirAddresses) {
    project.exportSettings.emplace();
    project.exportSettings->secondaryAddresses = {kit(1, 1)};
    show();
    EXPECT_TRUE(editing->model(LibrarySide::target).lines().at(1).free);
    EXPECT_FALSE(editing->model(LibrarySide::target).lines().at(2).free);
    editing->setSelection(LibrarySide::target,
                          {id(LibrarySide::target, kit(1, 1)), id(LibrarySide::target, kit(1, 2))});
    const LibraryActionBar bar = editing->footer(LibrarySide::target);
    action(bar.releases, "Auswahl freigeben").trigger();
    action(bar.releases, "Verwendungen").trigger();
    ASSERT_EQ(releases.size(), 1U);
    // The Room Kit is passed as kit(1, 2), the slot it occupies. Passing its own address kit(2, 5)
    // would release a different slot.
    EXPECT_EQ(releases[0].first, (std::vector<PCGSecondaryAddress>{kit(1, 1), kit(1, 2)}));
    EXPECT_TRUE(releases[0].second);
    EXPECT_EQ(inspections, (std::vector<std::vector<PCGSecondaryAddress>>{{kit(1, 1), kit(1, 2)}}));
    const std::vector<LibraryRowAction> menu =
        editing->rowMenu(LibrarySide::target, editing->selection(LibrarySide::target));
    action(menu, "Freigabe zurücknehmen").trigger();
    EXPECT_FALSE(releases.back().second);
}

TEST_F(SecondaryLibraryTest, ButtonsFollowTheSelectionAndPCGModeOffersOnlyCopying) {
    editing->setSelection(LibrarySide::target,
                          {id(LibrarySide::target, kit(0, 0)), id(LibrarySide::target, kit(1, 1)),
                           id(LibrarySide::target, kit(1, 2))});
    LibraryActionBar bar = editing->footer(LibrarySide::target);
    EXPECT_EQ(bar.selected, QStringLiteral("3 ausgewählt"));
    // Editing works on a single row, so three selected rows disable all of these buttons.
    for (const LibraryRowAction& edit : bar.edits) {
        EXPECT_FALSE(edit.enabled) << edit.title.toStdString();
    }
    // A mixed selection keeps the releases enabled although it includes the preset kit; they go
    // off only when nothing in the selection can be released, as in the next step.
    for (const LibraryRowAction& release : bar.releases) {
        EXPECT_TRUE(release.enabled) << release.title.toStdString();
    }
    // The preset bank is never released.
    editing->setSelection(LibrarySide::target, {id(LibrarySide::target, kit(0, 0))});
    bar = editing->footer(LibrarySide::target);
    EXPECT_TRUE(action(bar.edits, "Kopieren").enabled);
    for (const LibraryRowAction& release : bar.releases) {
        EXPECT_FALSE(release.enabled) << release.title.toStdString();
    }
    EXPECT_EQ(titles(editing->rowMenu(LibrarySide::target, editing->selection(LibrarySide::target))),
              (std::vector<std::string>{"Kopieren", "Ausschneiden", "Einfügen", "Ressource löschen …"}));
    // An empty slot offers only its releases.
    EXPECT_EQ(
        titles(editing->rowMenu(LibrarySide::target, {id(LibrarySide::target, kit(1, 3))})),
        (std::vector<std::string>{"Verwendungen anzeigen", "Auswahl freigeben", "Freigabe zurücknehmen"}));

    projectMode = false;
    targetURL = "/banks/OTHER.PCG";
    show();
    // Changing the mode empties the selection, so it has to be set again before the footer and the
    // keys can be checked.
    EXPECT_TRUE(editing->selection(LibrarySide::target).empty());
    editing->setSelection(LibrarySide::target, {id(LibrarySide::target, kit(1, 1))});
    bar = editing->footer(LibrarySide::target);
    EXPECT_TRUE(bar.edits.empty());
    EXPECT_TRUE(bar.releases.empty());
    EXPECT_EQ(titles(editing->rowMenu(LibrarySide::target, editing->selection(LibrarySide::target))),
              (std::vector<std::string>{"Kopieren"}));
    // Cutting is a move and has no effect in this mode; the clipboard stays empty until the plain
    // copy that follows.
    editing->key(QStringLiteral("x"));
    EXPECT_FALSE(editing->clipboard());
    editing->key(QStringLiteral("c"));
    ASSERT_TRUE(editing->clipboard());
    // A row of a compared file has no slot in the project's target library to copy from.
    EXPECT_FALSE(editing->clipboard()->physicalSource);
    // The clipboard is filled and a target row is selected, so the paste has all it would need in
    // project mode. Neither the drop nor the paste may reach the core here.
    editing->accept(editing->drag(sourceRows[0], false), targetRows[1]);
    editing->key(QStringLiteral("v"));
    settle();
    EXPECT_EQ(previews, 0);
}

TEST_F(SecondaryLibraryTest, SwitchingTheKindKeepsSearchesAndFiltersAndEmptiesBothSelections) {
    editing->setSearch(LibrarySide::source, QStringLiteral("kit"));
    editing->setBank(LibrarySide::target, 1);
    editing->setSelection(LibrarySide::source, {sourceRows[0].id()});
    editing->setSelection(LibrarySide::target, {id(LibrarySide::target, kit(1, 1))});
    kind = PCGSecondaryKind::waveSequence;
    show();
    EXPECT_EQ(editing->search(LibrarySide::source), QStringLiteral("kit"));
    EXPECT_EQ(editing->bank(LibrarySide::target), 1);
    EXPECT_TRUE(editing->selection(LibrarySide::source).empty());
    EXPECT_TRUE(editing->selection(LibrarySide::target).empty());
    // The scope names the kind and the bank filter, so it differs from the one the drum kit list
    // had.
    EXPECT_EQ(editing->scrollScope(LibrarySide::target), QStringLiteral("secondary/true/waveSequence/1/"));
    // A listing read again keeps the selected rows that remain.
    kind = PCGSecondaryKind::drumKit;
    show();
    editing->setSelection(LibrarySide::target,
                          {id(LibrarySide::target, kit(1, 1)), id(LibrarySide::target, kit(1, 2))});
    // Removes the Room Kit, one of the two selected rows. Its ID must leave the selection too,
    // while the Brush Kit stays selected.
    targetRows.erase(targetRows.begin() + 2);
    show();
    EXPECT_EQ(editing->selection(LibrarySide::target),
              (std::set<std::string>{id(LibrarySide::target, kit(1, 1))}));
}

// MARK: Requests

TEST_F(SecondaryLibraryTest, DragTextsCarryTheRowsRequestAndForeignTextsAreIgnored) {
    const QString text = editing->drag(sourceRows[0], false);
    ASSERT_TRUE(text.startsWith(QStringLiteral("KRONOS-SECONDARY-1:{")));
    // The prefix "KRONOS-SECONDARY-1:" is 19 characters long, so mid(19) leaves the bare JSON
    // object.
    const nlohmann::json payload = nlohmann::json::parse(text.mid(19).toStdString());
    EXPECT_EQ(payload.at("mode"), "copy");
    // A row of a source file occupies no slot in the target library, so the field is left out
    // altogether. The moved kit below does carry it, with bank 1 from its slot and not bank 2 from
    // its own address.
    EXPECT_FALSE(payload.contains("physicalSource"));
    EXPECT_EQ(payload.at("sourceFingerprint"), "stored-fingerprint");
    const nlohmann::json move =
        nlohmann::json::parse(editing->drag(targetRows[2], true).mid(19).toStdString());
    EXPECT_EQ(move.at("mode"), "move");
    EXPECT_EQ(move.at("physicalSource").at("bank"), 1);
    EXPECT_TRUE(editing->drag(targetRows[3], true).isEmpty()); // an empty slot

    nlohmann::json withoutMode = payload;
    withoutMode.erase("mode");
    // Three near misses: the prefix in lower case, a payload lacking its mode, and the prefix of
    // another kind of drag. Each is dropped silently, with no preview and no error, unlike a
    // well-formed request that names an unknown file.
    for (const QString& foreign :
         {QStringLiteral("kronos-secondary-1:") + text.mid(19),
          QStringLiteral("KRONOS-SECONDARY-1:") + QString::fromStdString(withoutMode.dump()),
          QStringLiteral("KRONOS-LIBRARY-1:") + text.mid(19)}) {
        editing->accept(foreign, targetRows[1]);
    }
    settle();
    EXPECT_EQ(previews, 0);
    EXPECT_FALSE(editing->error());
}

TEST_F(SecondaryLibraryTest, ADroppedTextNamingAFileOutsideTheProjectIsRefusedBeforeAnythingIsRead) {
    SecondaryLibraryRequest request = *editing->request(sourceRows[0], false, LibraryEditMode::copy);
    // Without a source ID the request is tied to its file by the path alone, and that path belongs
    // to neither source of the project. The text is otherwise valid, so the refusal comes with an
    // error instead of silence.
    request.sourceID.reset();
    request.sourcePath = "/etc/somewhere/ELSE.PCG";
    editing->accept(QString::fromStdString(request.dragText()), targetRows[1]);
    settle();
    EXPECT_EQ(previews, 0);
    ASSERT_TRUE(editing->error());
    EXPECT_FALSE(editing->preview());
}

TEST_F(SecondaryLibraryTest, CopyCutAndPasteNeedOneRowAndPasteUsesTheFirstSelectedTargetRow) {
    editing->setSelection(LibrarySide::source, {sourceRows[0].id(), sourceRows[1].id()});
    editing->copy(false);
    // Two selected rows give no clear source, so nothing is copied.
    EXPECT_FALSE(editing->clipboard());
    editing->setSelection(LibrarySide::source, {sourceRows[1].id()});
    editing->copy(false);
    ASSERT_TRUE(editing->clipboard());
    EXPECT_EQ(editing->clipboard()->address, kit(1, 2));
    EXPECT_EQ(editing->clipboard()->sourceFingerprint, "stored-fingerprint");
    // A cut in the source list moves nothing and leaves the clipboard.
    editing->copy(true);
    EXPECT_EQ(editing->clipboard()->mode, LibraryEditMode::copy);
    editing->setSelection(LibrarySide::target,
                          {id(LibrarySide::target, kit(1, 3)), id(LibrarySide::target, kit(1, 2))});
    // An unoccupied slot needs no decision: the paste runs its preview and then applies at once
    // with the overwrite choice, all within one settle().
    answer.occupied = false;
    editing->paste();
    settle();
    ASSERT_EQ(applied.size(), 1U);
    EXPECT_EQ(applied[0].choice, LibraryConflictChoice::overwrite);
    ASSERT_EQ(commits.size(), 1U);
    EXPECT_EQ(commits[0].second, projectURL);
    // Pasted onto the first selected row in list order, at once and without a sheet; the copy stays.
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(editing->preview());
    EXPECT_TRUE(editing->clipboard());
}

// MARK: Preview and apply

TEST_F(SecondaryLibraryTest, DeletesAlwaysAskAndMovesClearTheClipboardOnceApplied) {
    editing->setSelection(LibrarySide::source, {sourceRows[0].id()});
    // Fills the clipboard with a copy that has nothing to do with the later move, so the final
    // check shows that an applied move empties it whatever it held.
    editing->copy(false);
    editing->setSelection(LibrarySide::target, {id(LibrarySide::target, kit(1, 1))});
    // Two rows are handed over but only the Brush Kit is selected, and it becomes the target of
    // the preview. Nothing is applied before a choice is made, even for a delete.
    editing->deleteSelection({&targetRows[0], &targetRows[1]});
    settle();
    ASSERT_TRUE(editing->preview());
    EXPECT_EQ(editing->preview()->request.mode, LibraryEditMode::remove);
    EXPECT_EQ(editing->preview()->target, kit(1, 1));
    EXPECT_TRUE(applied.empty());
    editing->cancelPreview();
    EXPECT_FALSE(editing->preview());

    // A move dragged onto an occupied slot waits for the choice; applied, it empties the clipboard.
    answer.occupied = true;
    editing->accept(editing->drag(targetRows[2], true), targetRows[1]);
    settle();
    ASSERT_TRUE(editing->preview());
    const SecondaryLibraryPreview waiting = *editing->preview();
    editing->apply(waiting, LibraryConflictChoice::clearReferences);
    settle();
    ASSERT_EQ(applied.size(), 1U);
    EXPECT_EQ(applied[0].choice, LibraryConflictChoice::clearReferences);
    EXPECT_EQ(applied[0].request.mode, LibraryEditMode::move);
    EXPECT_FALSE(editing->preview());
    EXPECT_FALSE(editing->clipboard());
}

TEST_F(SecondaryLibraryTest, FailuresStayWithTheirErrorAndAReadBackFailureCountsAsSaved) {
    // A failed preview opens nothing and leaves its reason for the line under the panes.
    previewError = std::make_exception_ptr(WholeSetMergeError::stalePlan());
    editing->beginDelete(targetRows[1]);
    settle();
    EXPECT_FALSE(editing->preview());
    EXPECT_EQ(editing->error(), QString::fromStdString(WholeSetMergeError::stalePlan().description()));

    previewError = nullptr;
    // Starting a new request clears the error of the last one right away, which is why the error
    // is checked before settle().
    editing->beginDelete(targetRows[1]);
    // A second request during a running preview is ignored.
    editing->beginDelete(targetRows[2]);
    EXPECT_FALSE(editing->error());
    settle();
    // The failed preview and the repeated one make 2; the request made while a preview was running
    // never reached the core.
    EXPECT_EQ(previews, 2);
    ASSERT_TRUE(editing->preview());
    applyError = std::make_exception_ptr(WholeSetMergeError::blocked("Diese Ressource wird noch verwendet."));
    editing->apply(*editing->preview(), LibraryConflictChoice::overwrite);
    settle();
    // A failed apply keeps the preview, so the same edit can be tried again from the open sheet,
    // as happens below.
    EXPECT_TRUE(editing->preview());
    EXPECT_TRUE(editing->error());
    EXPECT_TRUE(commits.empty());

    applyError = nullptr;
    // Now the apply succeeds and only loading the result throws. The sheet closes without an
    // error, since a retry would repeat an edit already made, and no commit is reported because
    // there is no project to hand over. Only the status text tells of it.
    readError = true;
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    editing->apply(*editing->preview(), LibraryConflictChoice::overwrite);
    settle();
    EXPECT_FALSE(editing->preview());
    EXPECT_FALSE(editing->error());
    EXPECT_TRUE(commits.empty());
    EXPECT_TRUE(tasks.status().contains(QStringLiteral("Aktueller Projektstand nicht geladen: ")));
}

TEST_F(SecondaryLibraryTest, APreviewForAProjectNoLongerShownIsDropped) {
    answer.occupied = true;
    editing->beginDelete(targetRows[1]);
    // The project changes while the preview is still running. Its result belongs to the earlier
    // project ID and is dropped without an error.
    project.id = UUID::random();
    show();
    settle();
    EXPECT_FALSE(editing->preview());
    EXPECT_FALSE(editing->error());
}

TEST(SecondaryLibrarySection, TakesACommittedProjectOnlyForTheFileAndProjectItStartedFrom) {
    test::WindowControllers window;
    ASSERT_TRUE(window.loadProject());
    const KronosProject shown = *window.project.project();
    const fs::path url = *window.project.projectURL();
    // Loading may already have left undo steps, so the test compares against this count and not
    // against a fixed number.
    const std::size_t steps = window.project.undoProjects().size();
    KronosProject committed = shown;
    committed.draftSetlists.front().name = "Nach dem Kopieren";
    KronosProject another = committed;
    // Differs from the committed project in its ID alone, so its refusal can only come from the ID
    // check. The next two calls vary only the URL, once to another file and once to none.
    another.id = UUID::random();
    SecondaryLibrarySection::takeCommitted(window.project, another, url);
    SecondaryLibrarySection::takeCommitted(window.project, committed, url.parent_path() / "other.json");
    SecondaryLibrarySection::takeCommitted(window.project, committed, std::nullopt);
    EXPECT_EQ(*window.project.project(), shown);
    SecondaryLibrarySection::takeCommitted(window.project, committed, url);
    EXPECT_EQ(*window.project.project(), committed);
    // Taking over the result adds exactly one undo step, so the edit can be undone as a whole.
    EXPECT_EQ(window.project.undoProjects().size(), steps + 1);
}

// MARK: Views

TEST_F(SecondaryLibraryTest, TheConflictSheetOffersTheChoicesTheEditAllows) {
    struct Case {
        const char* name;
        LibraryEditMode mode;
        bool used;
        std::optional<PCGSecondaryAddress> proposedFree;
        std::vector<QString> choices;
    };
    // The deletes offer a single choice, and a proposed free slot is not offered even when there
    // is one. A copy offers the free slot only if one was proposed, kit(1, 3) reading U-A 003, and
    // offers to deactivate uses only if there are any.
    const std::vector<Case> cases = {
        {"delete of an unused kit",
         LibraryEditMode::remove,
         false,
         kit(1, 3),
         {QStringLiteral("Löschen und freigeben")}},
        {"delete of a used kit",
         LibraryEditMode::remove,
         true,
         std::nullopt,
         {QStringLiteral("Verwendungen deaktivieren und löschen")}},
        {"copy onto an occupied slot",
         LibraryEditMode::copy,
         false,
         kit(1, 3),
         {QStringLiteral("Überschreiben · Verwendungen behalten"),
          QStringLiteral("Stattdessen freien Platz U-A 003 verwenden")}},
        {"copy onto a used slot without a free one",
         LibraryEditMode::copy,
         true,
         std::nullopt,
         {QStringLiteral("Überschreiben · Verwendungen behalten"),
          QStringLiteral("Verwendungen deaktivieren und überschreiben")}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Starts each case from a blank answer; otherwise a reference added for one case would
        // still be there in the next.
        answer = {};
        answer.occupied = true;
        answer.sourceName = "Brush Kit";
        answer.proposedFree = item.proposedFree;
        if (item.used) {
            answer.references.push_back(
                {UUID::random(), {}, "Grand Piano", "Program U-A 005 · OSC 1 · Zone 2", {}});
        }
        SecondaryLibraryRequest request = *editing->request(targetRows[1], true, item.mode);
        editing->begin(request, kit(1, 1));
        settle();
        // The sheet is built from the waiting preview, so the preview must have arrived before
        // fill() is called.
        ASSERT_TRUE(editing->preview());
        QDialog dialog;
        SecondaryConflictSheet* sheet = SecondaryConflictSheet::fill(dialog, *editing);
        ASSERT_NE(sheet, nullptr);
        std::vector<QString> choices;
        for (const QPushButton* button : sheet->choiceButtons()) {
            choices.push_back(button->text());
        }
        EXPECT_EQ(choices, item.choices);
        if (item.mode == LibraryEditMode::remove && !item.used) {
            EXPECT_EQ(sheet->titleLabel().text(), QStringLiteral("Ressource löschen und Platz freigeben"));
            EXPECT_EQ(
                sheet->usesText().text(),
                QStringLiteral("0 Verwendungen gefunden. Bei Drumkits werden alle OSC-Zonen der verwendenden "
                               "HD-1-Programs deaktiviert; das Program kann dadurch stumm werden."));
        }
        EXPECT_GE(dialog.minimumWidth(), 580);
        EXPECT_GE(dialog.minimumHeight(), 400);
        editing->cancelPreview();
    }
}

TEST_F(SecondaryLibraryTest, AFailedApplyKeepsTheSheetOpenWithItsErrorAndTheSheetWaitsWhileBusy) {
    answer.occupied = true;
    editing->beginDelete(targetRows[1]);
    settle();
    QDialog dialog;
    SecondaryConflictSheet* sheet = SecondaryConflictSheet::fill(dialog, *editing);
    ASSERT_NE(sheet, nullptr);
    applyError = std::make_exception_ptr(WholeSetMergeError::stalePlan());
    sheet->choiceButtons().front()->click();
    // Checked before settle(), while the apply is still running: neither a second choice nor a
    // cancel may come in between. The buttons are enabled again once it has failed.
    EXPECT_FALSE(sheet->cancelButton().isEnabled());
    EXPECT_FALSE(sheet->choiceButtons().front()->isEnabled());
    settle();
    EXPECT_TRUE(editing->preview());
    // The dialog is never shown, so isVisible() would be false for each of its widgets. isHidden()
    // tells whether the label itself was hidden.
    EXPECT_FALSE(sheet->errorLabel().isHidden());
    EXPECT_EQ(sheet->errorLabel().text(),
              QString::fromStdString(WholeSetMergeError::stalePlan().description()));
    EXPECT_EQ(sheet->errorLabel().palette().color(QPalette::WindowText), StudioTheme::warning());
    EXPECT_TRUE(sheet->choiceButtons().front()->isEnabled());
}

TEST_F(SecondaryLibraryTest, PanesShowTheirTitlesCountsAndButtons) {
    test::ManualRefreshClock clock;
    SecondaryLibraryPane source(*editing, LibrarySide::source, clock);
    SecondaryLibraryPane target(*editing, LibrarySide::target, clock);
    EXPECT_EQ(source.title().text(), QStringLiteral("Quelle"));
    EXPECT_EQ(source.subtitle().text(), QStringLiteral("LIVE.PCG"));
    EXPECT_EQ(target.title().text(), QStringLiteral("Ziel · Mein Projekt"));
    EXPECT_EQ(target.subtitle().text(),
              QStringLiteral("Vollständiger Zielbestand und benötigte Ergänzungen"));
    EXPECT_EQ(target.countLine().text(), QStringLiteral("5 Einträge"));
    EXPECT_EQ(target.selectedLine().text(), QStringLiteral("0 ausgewählt"));
    EXPECT_EQ(target.table().model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("Zieladresse"));
    EXPECT_EQ(target.footerButtons().size(), 6U);
    EXPECT_EQ(source.bankMenu().count(), 3); // "Alle Banken", INT, U-A
    // Row 1 of the table is the Brush Kit. Selecting it in the view must reach the shared editing
    // object, which in turn updates the count below the list.
    target.table().selectRow(1);
    EXPECT_EQ(editing->selection(LibrarySide::target),
              (std::set<std::string>{id(LibrarySide::target, kit(1, 1))}));
    EXPECT_TRUE(editing->focusTarget());
    EXPECT_EQ(target.selectedLine().text(), QStringLiteral("1 ausgewählt"));
    // The row menu of an empty slot offers its releases only.
    std::unique_ptr<QMenu> menu(target.buildMenu({id(LibrarySide::target, kit(1, 3))}, nullptr));
    QStringList entries;
    for (const QAction* entry : menu->actions()) {
        entries << entry->text();
    }
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Verwendungen anzeigen"), QStringLiteral("Auswahl freigeben"),
                           QStringLiteral("Freigabe zurücknehmen")}));

    // No target file is set, so the subtitle asks for one. The pane follows the new inputs by
    // itself; the test does not rebuild it.
    projectMode = false;
    show();
    EXPECT_EQ(target.title().text(), QStringLiteral("Ziel · PCG-Bestand"));
    EXPECT_EQ(target.subtitle().text(), QStringLiteral("Ziel-PCG wählen"));
    EXPECT_TRUE(target.footerButtons().empty());
    targetRows.clear();
    show();
    // With no rows at all the text differs from the one for a search without matches, "Keine
    // passenden Einträge."
    EXPECT_EQ(target.emptyLine().text(), QStringLiteral("Keine Einträge vorhanden."));
}

using SecondaryLibraryWindowTest = test::ProjectWindowTest;

TEST_F(SecondaryLibraryWindowTest, BothSectionsShareOnePageThatFollowsTheKindTheModeAndTheHeight) {
    showAndLoad();
    SecondaryLibraryWorkspace& page = window->secondaryWorkspace();
    window->navigation().selectSection(WorkspaceSection::drumkits);
    // The editing object exists only while one of the two sections is selected, so it is fetched
    // after the navigation.
    SecondaryLibraryEditing* editing = window->secondarySection().editing();
    ASSERT_NE(editing, nullptr);
    ASSERT_NE(page.pane(LibrarySide::target), nullptr);
    EXPECT_EQ(page.comparison().title().text(), QStringLiteral("Drumkit-Bibliotheken"));
    // The window's new project builds a new set: nothing of an existing one is kept.
    EXPECT_TRUE(page.explanation().text().startsWith(QStringLiteral("Dein neues Set erhält")));
    editing->setSearch(LibrarySide::source, QStringLiteral("kit"));
    editing->setBank(LibrarySide::target, 2);

    window->navigation().selectSection(WorkspaceSection::waveSequences);
    // The same object serves both sections, which is how the search and the bank filter survive
    // the switch.
    ASSERT_EQ(window->secondarySection().editing(), editing);
    EXPECT_EQ(editing->inputs().kind, PCGSecondaryKind::waveSequence);
    EXPECT_EQ(page.comparison().title().text(), QStringLiteral("WaveSequence-Bibliotheken"));
    EXPECT_EQ(editing->search(LibrarySide::source), QStringLiteral("kit"));
    EXPECT_EQ(editing->bank(LibrarySide::target), 2);
    window->library().setComparisonMode(1);
    EXPECT_FALSE(editing->inputs().projectMode);
    EXPECT_TRUE(page.explanation().text().startsWith(QStringLiteral("Beide PCG-Bestände")));
    EXPECT_EQ(page.pane(LibrarySide::target)->title().text(), QStringLiteral("Ziel · PCG-Bestand"));

    // At 900 the lists leave 170 for the rest of the page. The same 170 taken from 500 would give
    // 330, yet the lists stay at 470, so a low page does not squeeze them further.
    for (const auto& [height, lists] : {std::pair{500, 470}, std::pair{900, 730}}) {
        page.resize(page.width(), height);
        EXPECT_EQ(page.lists().height(), lists) << height;
    }
    // Another section drops the lists with everything they held.
    window->navigation().selectSection(WorkspaceSection::programs);
    // The local pointer from above must not be used past this point, so the section is asked
    // again.
    EXPECT_EQ(window->secondarySection().editing(), nullptr);
    EXPECT_EQ(page.pane(LibrarySide::source), nullptr);
}

} // namespace
} // namespace tessaro::app
