/*
 * Drives the Samples section of a real workspace window and reads back what its buttons, labels
 * and trees show. Tests that need the page call showSamples() first, and those that need a bank
 * then call openSource(), which writes its files to a temporary folder. Loading and preparing
 * finish later than the call that starts them, so the tests wait on a state before they compare
 * texts. Side and pane `false` are the source, `true` the target. The last test needs no window
 * and works on the player alone.
 */
#include "Tessaro/Library/ComparisonControls.h"
#include "Tessaro/Samples/MediaAudioFilePlayer.h"
#include "Tessaro/Samples/SampleBankPane.h"
#include "Tessaro/Samples/SampleWorkspace.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTreeView>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// The window on its "Samples" section; the source, when opened, is "Live.PCG" beside a bank of
// multisamples 12 "Pad-L" and 13 "Pad-R" of two zones each.
class SampleViewsTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    tessaro::test::TemporaryDirectory sources;
    AppSettings settings;
    WorkspaceExitRegistry exits;
    // Members are built in the order written and destroyed in reverse. The window is made from the
    // settings, the exits and the data folder, so it has to stand below them; it is then gone
    // before they are.
    WorkspaceWindow window{{"Tessaro"}, settings, exits, data.path()};
    // Bound to a part of `window`, so it must stay declared after it.
    SampleWorkspace& page = window.sampleWorkspace();

    void showSamples() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The section is selected only once a project is there and no load is running, so the
        // tests start from a settled page.
        ASSERT_TRUE(
            test::waitFor([this] { return window.project().project() && !window.tasks().loading(); }));
        window.navigation().selectSection(WorkspaceSection::samples);
        ASSERT_TRUE(page.isVisible());
    }

    // Needs showSamples() to have run. The bank goes to disk before the PCG is opened, so that it
    // is already beside the file when the source is read.
    void openSource() {
        tessaro::test::SourceBankFixture bank;
        bank.multisample(12, "Pad-L", {"A-L.KSF", "B-L.KSF"})
            .multisample(13, "Pad-R", {"A-R.KSF", "B-R.KSF"});
        bank.writeBank(sources.path());
        window.source().open(tessaro::test::PCGFixture::minimal().write(sources.path(), "Live.PCG"),
                             std::nullopt);
        // A loading flag that is off does not tell whether anything was read, so the wait also
        // asks for at least one bank.
        ASSERT_TRUE(test::waitFor([this] {
            return !window.tasks().loading() && !window.samples().side(false).loading &&
                   !window.samples().side(false).banks.empty();
        }));
    }

    // Looks the row up afresh on each call, so it can still be used after a refresh has refilled
    // the model. Row 0 is multisample 12, row 1 is 13. A bank must be listed, or item(0) is null.
    QStandardItem* multisampleRow(int row) const { return page.pane(false).model().item(0)->child(row); }
};

TEST_F(SampleViewsTest, WithoutASourceTheToolsAreOffStopIsOnAndThePanesSayWhatIsMissing) {
    showSamples();
    EXPECT_FALSE(page.openFileButton().isEnabled());
    EXPECT_FALSE(page.stereoButton().isEnabled());
    EXPECT_FALSE(page.auditButton().isEnabled());
    EXPECT_TRUE(page.stopButton().isEnabled());
    EXPECT_FALSE(page.startButton().isEnabled());
    EXPECT_EQ(page.previewTitle().text(), QStringLiteral("Sample-Vorschau"));
    EXPECT_EQ(page.previewState().text(), QStringLiteral("Bereit"));
    EXPECT_EQ(page.volumeSlider().value(), 50);
    EXPECT_EQ(page.volumeSlider().width(), SampleWorkspace::kVolumeWidth);
    // isVisibleTo() leaves out whether the page itself is on screen: the line has to be hidden in
    // its own right.
    EXPECT_FALSE(page.reportLine().isVisibleTo(&page));

    const SampleBankPane& source = page.pane(false);
    EXPECT_EQ(source.title().text(), QStringLiteral("Quelle · Samplebank"));
    EXPECT_EQ(source.subtitle().text(), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_EQ(source.searchField().placeholderText(), QStringLiteral("Multisample oder Sample suchen …"));
    ASSERT_TRUE(test::waitFor([&source] { return source.emptyState().isVisible(); }));
    EXPECT_EQ(source.emptyState().text(), QStringLiteral("Keine lokale Samplebank verfügbar"));
    const SampleBankPane& target = page.pane(true);
    EXPECT_EQ(target.title().text(), QStringLiteral("Ziel · Benötigte Samples"));
    EXPECT_EQ(target.subtitle().text(),
              QStringLiteral("Vorschau lokal aufgelöster Samples aus dem Kompaktplan"));

    // Stop answers even when nothing was playing: the state goes from "Bereit" to "Gestoppt".
    page.stopButton().click();
    EXPECT_EQ(page.previewState().text(), QStringLiteral("Gestoppt"));
}

TEST_F(SampleViewsTest, PanesShareTheWidthAndKeepARowOfAtLeast400) {
    // Two panes of 500 leave 64 of the 1064 for the space around them; a width of 50 gives 0 and
    // not a negative number. A row gets 730 of 1000, which is 270 less; the same cut would leave
    // 230 of 500, so the floor of 400 applies.
    EXPECT_EQ(SampleWorkspace::paneWidth(1064), 500);
    EXPECT_EQ(SampleWorkspace::paneWidth(50), 0);
    EXPECT_EQ(SampleWorkspace::paneRowHeight(1000), 730);
    EXPECT_EQ(SampleWorkspace::paneRowHeight(500), 400);
}

// A font taller than the design's makes the panes taller instead of pushing their trees out of them.
TEST_F(SampleViewsTest, EachPaneHoldsItsWholeTreeInALargerFont) {
    // The application's font for this test only.
    struct LargerFont {
        // Initialised before the constructor body runs, so it holds the old font when the larger
        // one is set.
        QFont before = QApplication::font();
        LargerFont() {
            QFont larger = before;
            larger.setPixelSize(22);
            QApplication::setFont(larger);
        }
        // Runs on an early return from a failed ASSERT too, so later tests do not inherit the
        // large font.
        ~LargerFont() { QApplication::setFont(before); }
    } font;
    window.resize(WorkspaceWindow::kMinimumWidth, 700);
    showSamples();
    for (const bool target : {false, true}) {
        const SampleBankPane& pane = page.pane(target);
        const QTreeView& tree = pane.tree();
        // Both bounds are needed: a tree squeezed below its minimum would fit the pane, and one at
        // full height could still run out of it.
        EXPECT_GE(tree.height(), tree.minimumHeight()) << target;
        EXPECT_LE(tree.geometry().bottom(), pane.contentsRect().bottom()) << target;
    }
}

TEST_F(SampleViewsTest, TheSourceTreeListsBanksMultisamplesAndZonesAndFiltersAndKeepsExpansion) {
    showSamples();
    openSource();
    EXPECT_TRUE(page.openFileButton().isEnabled());
    EXPECT_TRUE(page.stereoButton().isEnabled());
    EXPECT_TRUE(page.auditButton().isEnabled());
    SampleBankPane& pane = page.pane(false);
    EXPECT_EQ(pane.subtitle().text(), QStringLiteral("Live.PCG"));
    EXPECT_FALSE(pane.emptyState().isVisible());
    QStandardItemModel& model = pane.model();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.item(0)->text(), QStringLiteral("Live.KSC"));
    EXPECT_EQ(model.item(0, SampleBankPane::detailColumn)->text(),
              QStringLiteral("Bank 5f0c1a2b · 2 Multisamples"));
    ASSERT_EQ(model.item(0)->rowCount(), 2);
    EXPECT_EQ(multisampleRow(0)->text(), QStringLiteral("012 · Pad-L"));
    EXPECT_EQ(model.item(0)->child(0, SampleBankPane::detailColumn)->text(),
              QStringLiteral("2 Sample-Zonen"));
    EXPECT_TRUE(model.item(0)->child(0, SampleBankPane::playColumn)->isEnabled());
    ASSERT_EQ(multisampleRow(0)->rowCount(), 2);
    // Zones are numbered from 1 in the text, though the child index starts at 0.
    EXPECT_TRUE(multisampleRow(0)->child(0)->text().startsWith(QStringLiteral("01  ")));
    EXPECT_TRUE(
        multisampleRow(0)->child(0, SampleBankPane::detailColumn)->text().contains(QStringLiteral(" Hz · ")));

    QTreeView& tree = pane.tree();
    const QModelIndex bank = model.item(0)->index();
    // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal is
    // sent by hand. "13" matches "013 · Pad-R" and hides "012 · Pad-L".
    pane.searchField().setText(QStringLiteral("13"));
    Q_EMIT pane.searchField().textEdited(QStringLiteral("13"));
    EXPECT_TRUE(tree.isRowHidden(0, bank));
    EXPECT_FALSE(tree.isRowHidden(1, bank));
    pane.searchField().clear();
    Q_EMIT pane.searchField().textEdited(QString());
    EXPECT_FALSE(tree.isRowHidden(0, bank));

    // Only the second row is opened: after the refresh it must be open and the first still closed,
    // which rules out a tree that simply expands or collapses everything.
    tree.expand(multisampleRow(1)->index());
    window.samples().refreshSampleBrowser(false);
    ASSERT_TRUE(test::waitFor([this] { return !window.samples().side(false).loading; }));
    ASSERT_EQ(pane.model().rowCount(), 1);
    EXPECT_TRUE(tree.isExpanded(multisampleRow(1)->index()));
    EXPECT_FALSE(tree.isExpanded(multisampleRow(0)->index()));
}

// With rate 0, 8 frames are divided by 1 and give 8.00 s, while the text still says 0 Hz. 24000
// frames at 48000 Hz give 0.50 s. A set smfFilename adds the note on shared audio data.
TEST_F(SampleViewsTest, AZoneDetailGivesRateAndDurationAndARateOfZeroCountsAsOne) {
    SampleBrowserZone zone;
    zone.filename = "A.KSF";
    zone.info = KSFInfo{};
    zone.info->frameCount = 8;
    EXPECT_EQ(sampleZoneDetail(zone), QStringLiteral("A.KSF · 0 Hz · 8.00 s"));
    zone.info->sampleRate = 48000;
    zone.info->frameCount = 24000;
    zone.info->smfFilename = "B.KSF";
    EXPECT_EQ(sampleZoneDetail(zone), QStringLiteral("A.KSF · 48000 Hz · 0.50 s · geteilte Audiodaten"));
}

TEST_F(SampleViewsTest, SwitchingTheComparisonStopsThePreviewAndTheHelpLineFollows) {
    showSamples();
    const QString projectHelp = page.helpLine().text();
    // The preparation fails on purpose: its error text ends up in the state line, the title stays
    // and Start remains off.
    window.samples().prepareSamplePreview(QStringLiteral("Probe"), []() -> std::shared_ptr<KSFPreview> {
        throw AudioPlayerError::unplayableFile();
    });
    ASSERT_TRUE(test::waitFor([this] { return !window.samples().samplePreparing(); }));
    EXPECT_EQ(page.previewTitle().text(), QStringLiteral("Probe"));
    EXPECT_EQ(page.previewState().text(),
              QStringLiteral("Nicht vorhörbar: Die Vorschaudatei kann nicht abgespielt werden."));
    EXPECT_FALSE(page.startButton().isEnabled());
    page.comparison().fileSegment().click();
    EXPECT_EQ(page.previewState().text(), QStringLiteral("Gestoppt"));
    EXPECT_NE(page.helpLine().text(), projectHelp);
    EXPECT_EQ(page.pane(true).title().text(), QStringLiteral("Ziel · Samplebanken"));
    EXPECT_EQ(page.pane(true).subtitle().text(), QStringLiteral("Ziel-PCG wählen"));
}

// As on a build machine: no sound server, no output device. Qt's media backends crash there when they are
// made to play; Start says why nothing can be heard instead, and the program lives on.
TEST_F(SampleViewsTest, StartWithoutAnAudioOutputSaysWhyAndTheProgramLivesOn) {
    // Whatever this machine has, its sound server is out of reach for this process.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tessaro-test-pulse");
    // Skips where an output is already known, since the expected message could not appear there.
    // The variable set above stays in force for the rest of the process.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        GTEST_SKIP() << "an audio output was found before the sound server could be hidden";
    }
    showSamples();
    openSource();
    // A copy of the first zone of "Pad-L", so it does not depend on the list staying as it is.
    const SampleBrowserZone zone = window.samples().side(false).banks.at(0).multisamples.at(0).zones.at(0);
    window.samples().prepareManualSample(*zone.fileURL, sources.path());
    ASSERT_TRUE(test::waitFor([this] { return page.startButton().isEnabled(); }));
    page.startButton().click();
    // Waits for the opening words only, so that a different reason fails below with both texts
    // printed instead of as a timeout.
    ASSERT_TRUE(test::waitFor(
        [this] { return page.previewState().text().startsWith(QStringLiteral("Wiedergabe nicht möglich: ")); }));
    EXPECT_EQ(page.previewState().text(),
              QStringLiteral("Wiedergabe nicht möglich: Kein Audioausgang gefunden. Es läuft kein Soundserver "
                             "(PipeWire oder PulseAudio), oder es ist kein Ausgabegerät angeschlossen."));
    // Leaves time for a late end-of-playback message, which must not replace the reason.
    QTest::qWait(300);
    EXPECT_FALSE(page.previewState().text().contains(QStringLiteral("beendet")));
    // The sentence wraps beside the buttons: nothing is pushed out of a window of 1280 points.
    window.resize(1280, 800);
    QTest::qWait(50);
    // Content no wider than the viewport means nothing has to be scrolled sideways to be reached.
    EXPECT_LE(page.widget()->width(), page.viewport()->width());
    EXPECT_TRUE(page.startButton().isEnabled()) << "the user may try again once a device is there";
}

TEST(MediaAudioFilePlayer, OpensOnlyASixteenBitPCMWave) {
    tessaro::test::TemporaryDirectory folder;
    tessaro::test::SourceBankFixture bank;
    bank.multisample(1, "One", {"A.KSF"});
    const fs::path pcg = bank.write(folder.path());
    const SampleBrowserZone zone = SampleBrowserBank::read(pcg).multisamples.at(0).zones.at(0);
    // The preview writes its WAV and opens the player on it.
    const KSFPreview preview(*zone.fileURL, folder.path(), std::make_unique<MediaAudioFilePlayer>());
    // Building the preview opens the file but does not start it.
    EXPECT_FALSE(preview.player().isPlaying());

    MediaAudioFilePlayer player;
    // An existing file of the wrong format and a missing one both end in AudioPlayerError, so a
    // caller can handle them alike.
    EXPECT_THROW(player.open(*zone.fileURL), AudioPlayerError); // a KSF is no WAV
    EXPECT_THROW(player.open(folder / "missing.wav"), AudioPlayerError);
}

} // namespace
} // namespace tessaro::app
