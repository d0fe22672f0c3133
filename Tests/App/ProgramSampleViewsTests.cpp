/*
 * Checks the widgets that present samples and their memory: the sheet listing a multisample's
 * zones, the target and source figures, the settings form, and finally all of them in a whole
 * window. The sheet tests hand a finished multisample to ProgramSampleLinks and check that closing
 * the sheet closes it there, and the reverse. The memory views and the form are tied together by
 * one AppSettings object, so a change in the form reaches a header without a call between them.
 * The source figure is measured in the background, and its test holds the measurement at a gate to
 * see the state in between.
 */
#include "SampleBanks/SamplePackageError.h"
#include "Support/Files.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Samples/MultisampleDetailSheet.h"
#include "Tessaro/Samples/SampleMemorySettings.h"
#include "Tessaro/Samples/SourceSampleMemoryView.h"
#include "Tessaro/Samples/TargetSampleMemoryView.h"
#include "Tessaro/Samples/WorkspaceMemoryHeader.h"
#include "Tessaro/Shell/SettingsPage.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/WindowTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <cerrno>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using SampleMemoryFigures::MemoryTone;
using SampleMemoryFigures::TargetFigure;

// 1024 × 1024 bytes, the unit of the figures: 1572864 bytes are 1.5 of these. It has 64 bits
// because 2048 * kMB is 2147483648, one more than a signed 32-bit integer holds.
constexpr std::int64_t kMB = 1048576;

// With info the zone counts as present and also gets a path below /sets/Live. Without info it has
// no path and stands for a lost file, which the sheet lists but does not offer to play.
SampleBrowserZone sheetZone(int id, std::string filename, std::optional<KSFInfo> info,
                            std::optional<std::string> issue = std::nullopt) {
    SampleBrowserZone zone;
    zone.id = id;
    zone.filename = std::move(filename);
    // Order matters here: info is asked before it is moved away below, and the path is built from
    // zone.filename because the parameter has already been moved from.
    if (info) {
        zone.fileURL = fs::path("/sets/Live") / zone.filename;
    }
    zone.info = std::move(info);
    zone.issue = std::move(issue);
    return zone;
}

// The sheet divides frames by rate, so 96000 frames at 48000 Hz read 2.00 s. A name in sharedFrom
// says that the audio lies in another file; the facts then read "geteilte Audiodaten" in place of
// a length.
KSFInfo sheetInfo(std::string displayName, std::uint32_t rate, std::uint32_t frames,
                  std::optional<std::string> sharedFrom = std::nullopt) {
    KSFInfo info;
    info.displayName = std::move(displayName);
    info.sampleRate = rate;
    info.frameCount = frames;
    info.smfFilename = std::move(sharedFrom);
    return info;
}

class MultisampleSheetTest : public ::testing::Test {
protected:
    test::WindowControllers window;
    test::ManualRefreshClock clock;
    SampleController samples{window.tasks, window.source, window.project, clock,
                             [] { return std::make_unique<test::SilentPlayer>(); }};
    // Takes no resolver of its own, since these tests never call resolve() and pass a finished
    // multisample to openMultisample().
    ProgramSampleLinks links{window.tasks, window.details, window.project, window.exportWorkflow, samples};
    // Declared last and so destroyed first: a sheet that is still its child goes with it while
    // links and samples exist.
    QWidget parent;

    // The multisample number is left at its default, which is why the heading is expected to say
    // -1.
    static ResolvedProgramMultisample resolved(std::vector<SampleBrowserZone> zones) {
        ResolvedProgramMultisample multisample;
        multisample.pcgURL = "/sets/Live.PCG";
        multisample.bankUUID = "5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c";
        multisample.multisample.fileURL = "/sets/Live/MS012.KMP";
        multisample.multisample.name = "Concert Grand";
        multisample.multisample.zones = std::move(zones);
        return multisample;
    }
};

TEST_F(MultisampleSheetTest, ShowsEachSampleWithItsFactsAndOffersOnlyThePlayableOnes) {
    const ResolvedProgramMultisample shown = resolved({
        sheetZone(0, "Grand-C2.KSF", sheetInfo("Grand C2", 48000, 96000)),
        sheetZone(1, "Grand-C3.KSF", sheetInfo("Grand C3", 48000, 96000, "Grand-C2.KSF")),
        sheetZone(2, "Odd.KSF", sheetInfo("", 1, 250)),
        sheetZone(3, "Lost.KSF", std::nullopt, "KSF-Datei fehlt"),
    });
    // The links need an open multisample before the sheet is used; otherwise the check after the
    // back button would pass without anything having been closed.
    links.openMultisample(shown);
    // The sheet deletes itself once closed, as the window's does.
    const QPointer<MultisampleDetailSheet> opened = new MultisampleDetailSheet(shown, links, samples, &parent);
    MultisampleDetailSheet& sheet = *opened;
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet.minimumWidth(), 820);
    EXPECT_GE(sheet.minimumHeight(), 560);
    EXPECT_EQ(sheet.nameLabel().text(), QStringLiteral("Concert Grand"));
    // A multisample whose KMP gave no number shows -1.
    EXPECT_EQ(sheet.headingLine().text(), QStringLiteral("Live.PCG › Multisample -1 · 4 Sample-Zonen"));
    EXPECT_EQ(sheet.previewTitle().text(), QStringLiteral("Concert Grand"));

    const std::vector<MultisampleDetailSheet::ZonePanel>& panels = sheet.zonePanels();
    // Has to stop the test on a mismatch, because the loop below uses the panel's index for the
    // four expected rows and would read past them if there were more panels.
    ASSERT_EQ(panels.size(), 4U);
    // Without a facts text the line has to be hidden, not merely empty. For Odd.KSF, 250 frames at
    // rate 1 make 250.00 s.
    const struct {
        QString title;
        std::optional<QString> facts;
        bool playable;
    } expected[] = {
        {QStringLiteral("Grand C2"), QStringLiteral("Grand-C2.KSF · 48000 Hz · 2.00 s"), true},
        {QStringLiteral("Grand C3"), QStringLiteral("Grand-C3.KSF · 48000 Hz · geteilte Audiodaten"), true},
        // A rate below 2 gives the length in frames; an empty display name leaves the file's name.
        {QStringLiteral("Odd.KSF"), QStringLiteral("Odd.KSF · 1 Hz · 250.00 s"), true},
        {QStringLiteral("Lost.KSF"), std::nullopt, false},
    };
    for (std::size_t index = 0; index < panels.size(); ++index) {
        EXPECT_EQ(panels[index].title->text(), expected[index].title) << index;
        EXPECT_EQ(panels[index].facts->isVisibleTo(&sheet), expected[index].facts.has_value()) << index;
        if (expected[index].facts) {
            EXPECT_EQ(panels[index].facts->text(), *expected[index].facts) << index;
        }
        EXPECT_EQ(panels[index].play->isEnabled(), expected[index].playable) << index;
    }
    EXPECT_EQ(panels[3].play->accessibleName(), QStringLiteral("Sample Lost.KSF vorhören"));
    // One playable zone is enough for this button: Lost.KSF cannot be played, yet the other three
    // can.
    EXPECT_TRUE(sheet.playAllButton().isEnabled());
    EXPECT_TRUE(sheet.stopButton().isEnabled());

    // Without a preview the slider changes only the volume the next preview starts with.
    sheet.volumeSlider().setValue(80);
    EXPECT_DOUBLE_EQ(samples.previewVolume(), 0.8);
    EXPECT_FALSE(samples.preview());

    // Going back closes the multisample and stops what plays.
    sheet.show();
    sheet.backButton().click();
    EXPECT_FALSE(links.openedMultisample());
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Gestoppt"));
    // The links are closed within the click, but the sheet is deleted later from the event loop,
    // so that has to be waited for. The reference sheet must not be used from here on.
    EXPECT_TRUE(test::waitFor([&opened] { return opened.isNull(); }));
}

// Closing goes the other way round here: it starts at the links, and the sheet has to follow
// without one of its own buttons being pressed.
TEST_F(MultisampleSheetTest, AMultisampleWithoutPlayableSamplesOffersNoAuditionAndClosesWithTheLinks) {
    const ResolvedProgramMultisample shown = resolved({sheetZone(0, "Lost.KSF", std::nullopt, "KSF-Datei fehlt")});
    links.openMultisample(shown);
    auto* sheet = new MultisampleDetailSheet(shown, links, samples, &parent);
    sheet->show();
    EXPECT_FALSE(sheet->playAllButton().isEnabled());
    // The raw pointer dangles once the sheet has deleted itself. QPointer becomes null at that
    // moment and can still be asked.
    const QPointer<MultisampleDetailSheet> watched(sheet);
    links.closeMultisample();
    EXPECT_TRUE(test::waitFor([&watched] { return watched.isNull(); }));
}

// The memory settings of a fresh installation unless a row says otherwise.
class SampleMemoryViewsTest : public ::testing::Test {
protected:
    // Stands before settings so that it is constructed first and the settings object starts from
    // the cleaned state.
    test::CleanSettings cleanSettings;
    AppSettings settings;
};

// The budget is what the instrument offers less the reserved part, and not below zero. 3 GB
// installed offer 2048 MB and 2 GB offer 1024 MB, so with 300.5 MB reserved of 2048 there remain
// 1747.5 MB, and with 1500 MB reserved of 1024 there remains 0.
TEST_F(SampleMemoryViewsTest, TheTargetFigureComparesTheNeededAudioWithTheBudget) {
    // Without bytes the result stays empty. With no issue and no flag set either, that is the
    // state before a first measurement.
    const auto figure = [](std::optional<std::int64_t> bytes, bool partial = false) {
        TargetFigure shown;
        if (bytes) {
            shown.result = TargetSampleMemory{*bytes, 0, 0, partial};
        }
        return shown;
    };
    TargetFigure empty;
    empty.empty = true;
    // Keeps the older result of 3 MB while the flag is set. The amount gives way to the
    // calculating text, but colour and bar still follow the older figure, hence blue and 30
    // tenths.
    TargetFigure calculating = figure(3 * kMB);
    calculating.calculating = true;
    TargetFigure failed;
    failed.issue = QStringLiteral("Samplebank nicht lesbar.");
    // The budget label drops the fraction that the bar keeps: 1747.5 MB read 1.747 but give a bar
    // maximum of 17475. With no budget the maximum is 10, not 0, because a QProgressBar with a
    // range of 0 to 0 shows a busy indicator.
    const struct {
        const char* name;
        TargetFigure figure;
        std::int64_t installedGB;
        double reservedMB;
        QString amount;
        MemoryTone tone;
        QString budget;
        int barTotal; // tenths of a MB
        int barValue;
        bool partialCaption;
    } cases[] = {
        {"empty set", empty, 3, 0, QStringLiteral("0\u00A0MB"), MemoryTone::blue,
         QStringLiteral("/ 2.048 MB"), 20480, 0, false},
        {"one and a half MB", figure(1572864), 3, 0, QStringLiteral("1,5\u00A0MB"), MemoryTone::blue,
         QStringLiteral("/ 2.048 MB"), 20480, 15, false},
        {"partial", figure(1572864, true), 3, 0, QStringLiteral("Mindestens 1,5\u00A0MB"), MemoryTone::orange,
         QStringLiteral("/ 2.048 MB"), 20480, 15, true},
        {"exactly the budget", figure(2048 * kMB), 3, 0, QStringLiteral("2.048,0\u00A0MB"), MemoryTone::blue,
         QStringLiteral("/ 2.048 MB"), 20480, 20480, false},
        {"one byte over", figure(2048 * kMB + 1), 3, 0, QStringLiteral("2.048,0\u00A0MB"), MemoryTone::red,
         QStringLiteral("/ 2.048 MB"), 20480, 20480, false},
        {"no budget left", figure(1), 2, 1024, QStringLiteral("0,0\u00A0MB"), MemoryTone::red,
         QStringLiteral("/ 0 MB"), 10, 0, false},
        {"more reserved than there is", figure(1), 2, 1500, QStringLiteral("0,0\u00A0MB"), MemoryTone::red,
         QStringLiteral("/ 0 MB"), 10, 0, false},
        {"calculating over an older figure", calculating, 3, 300.5, QStringLiteral("Wird berechnet …"),
         MemoryTone::blue, QStringLiteral("/ 1.747 MB"), 17475, 30, false},
        {"nothing yet", figure(std::nullopt), 3, 0, QStringLiteral("Wird berechnet …"), MemoryTone::orange,
         QStringLiteral("/ 2.048 MB"), 20480, 0, false},
        {"failed", failed, 3, 0, QStringLiteral("Nicht ermittelbar"), MemoryTone::orange,
         QStringLiteral("/ 2.048 MB"), 20480, 0, false},
    };
    // One view serves all rows, so anything an earlier row leaves behind, such as a colour or
    // caption, shows up as a failure in a later one.
    TargetSampleMemoryView view(settings);
    for (const auto& row : cases) {
        settings.setSampleMemoryInstalledGB(row.installedGB);
        settings.setSampleMemoryReservedMB(row.reservedMB);
        view.setFigure(row.figure);
        EXPECT_EQ(view.amountLabel().text(), row.amount) << row.name;
        // The colour follows the bytes and not the rounded text: one byte over 2048 MB still reads
        // 2.048,0 but is red. A single byte against a budget of 0 is red as well, although it
        // reads 0,0.
        EXPECT_EQ(view.tone(), row.tone) << row.name;
        EXPECT_EQ(view.budgetLabel().text(), row.budget) << row.name;
        EXPECT_EQ(view.bar().maximum(), row.barTotal) << row.name;
        EXPECT_EQ(view.bar().value(), row.barValue) << row.name;
        EXPECT_EQ(view.caption().text(),
                  row.partialCaption
                      ? QStringLiteral("Offene Klangzuordnungen · RAM-Richtwert ohne Streaming")
                      : QStringLiteral("RAM-Richtwert bei vollständigem Laden · Streaming-RAM am Kronos prüfen"))
            << row.name;
    }
    // Belongs to the last row, the failed figure, whose issue is shown as the tooltip. A row added
    // after it would change what is expected here.
    EXPECT_EQ(view.toolTip(), QStringLiteral("Samplebank nicht lesbar."));
}

// The figure and the budget beside it write their numbers and their unit as the interface language does.
TEST_F(SampleMemoryViewsTest, FigureAndBudgetWriteNumbersAndUnitAsTheLanguageDoes) {
    // Replaces the environment of the whole application, so the earlier one is kept and put back
    // at the end. The test uses only EXPECT checks, which do not leave the function, so the
    // restoring line is reached after a failure too.
    const auto previous = installAppEnvironment(std::make_shared<SettingsEnvironment>(settings));
    TargetSampleMemoryView view(settings);
    TargetFigure figure;
    figure.result = TargetSampleMemory{1572864, 0, 0, false};
    // The same 1572864 bytes, 1.5 MB, are written in each language. Besides the separators the
    // unit changes, Mo in French, and French groups thousands with a narrow no-break space,
    // U+202F.
    const struct {
        const char* code;
        QString amount;
        QString budget;
    } languages[] = {
        {"en", QStringLiteral("1.5\u00A0MB"), QStringLiteral("/ 2,048 MB")},
        {"fr", QStringLiteral("1,5\u00A0Mo"), QStringLiteral("/ 2\u202F048 Mo")},
        {"de", QStringLiteral("1,5\u00A0MB"), QStringLiteral("/ 2.048 MB")},
    };
    for (const auto& language : languages) {
        settings.setAppLanguage(QString::fromLatin1(language.code));
        // Set again after each change of language, so that the amount is written anew with the
        // rules now in force.
        view.setFigure(figure);
        EXPECT_EQ(view.amountLabel().text(), language.amount) << language.code;
        EXPECT_EQ(view.budgetLabel().text(), language.budget) << language.code;
    }
    installAppEnvironment(previous);
}

TEST_F(SampleMemoryViewsTest, TheFormKeepsTheReservedMemoryInRangeAndEveryViewFollowsIt) {
    SampleMemorySettings form(settings);
    // Fixes how the field reads and writes numbers: in German the comma is the decimal sign, so
    // 300,5 is read as 300.5 on a computer with any other language.
    form.setLocale(QLocale(QLocale::German, QLocale::Germany));
    TargetSampleMemoryView header(settings);
    EXPECT_EQ(form.installedPicker().currentText(), QStringLiteral("3 GB · Kronos X / maximaler Ausbau"));
    EXPECT_TRUE(form.capacitySentence().text().contains(QStringLiteral("ungefähr 2.048 MB.")));
    EXPECT_EQ(form.budgetSentence().text(), QStringLiteral("Budget für dein Set: 2.048 MB"));
    EXPECT_EQ(header.budgetLabel().text(), QStringLiteral("/ 2.048 MB"));
    EXPECT_TRUE(form.note().text().endsWith(QStringLiteral("Einstellungen gelten für alle Projekte auf diesem Computer.")));

    // setText() alone does not emit editingFinished, which Qt sends when a user leaves the field
    // or presses Return, so the signal is emitted by hand.
    const auto type = [&form](const QString& text) {
        form.reservedField().setText(text);
        Q_EMIT form.reservedField().editingFinished();
    };
    // The stored value is rounded to tenths and kept between 0 and the 2048 MB that 3 GB offer:
    // 300,54 becomes 300.5, -5 becomes 0 and 5000 becomes 2048. The field then shows the stored
    // value, not the typed one. The order counts, since the last row expects the 1500 of the row
    // before it.
    const struct {
        QString typed;
        double stored;
        QString shown;
        QString budget;
    } typedCases[] = {
        {QStringLiteral("300,5"), 300.5, QStringLiteral("300,5"),
         QStringLiteral("Budget für dein Set: 1.747 MB")},
        {QStringLiteral("300,54"), 300.5, QStringLiteral("300,5"),
         QStringLiteral("Budget für dein Set: 1.747 MB")},
        {QStringLiteral("-5"), 0, QStringLiteral("0"), QStringLiteral("Budget für dein Set: 2.048 MB")},
        {QStringLiteral("5000"), 2048, QStringLiteral("2048"), QStringLiteral("Budget für dein Set: 0 MB")},
        {QStringLiteral("1500"), 1500, QStringLiteral("1500"), QStringLiteral("Budget für dein Set: 548 MB")},
        // Text that is no number leaves the stored value.
        {QStringLiteral("viel"), 1500, QStringLiteral("1500"), QStringLiteral("Budget für dein Set: 548 MB")},
    };
    for (const auto& row : typedCases) {
        type(row.typed);
        EXPECT_EQ(settings.sampleMemoryReservedMB(), row.stored) << row.typed.toStdString();
        EXPECT_EQ(form.reservedField().text(), row.shown) << row.typed.toStdString();
        EXPECT_EQ(form.budgetSentence().text(), row.budget) << row.typed.toStdString();
    }

    // A smaller instrument shrinks what is reserved to what it leaves: nothing remains for the set.
    form.installedPicker().setCurrentIndex(1);
    Q_EMIT form.installedPicker().activated(1);
    EXPECT_EQ(settings.sampleMemoryInstalledGB(), 2);
    EXPECT_EQ(settings.sampleMemoryReservedMB(), 1024);
    EXPECT_EQ(form.budgetSentence().text(), QStringLiteral("Budget für dein Set: 0 MB"));
    // The header was given neither a figure nor a call since it was built; it learns of the change
    // through the shared settings.
    EXPECT_EQ(header.budgetLabel().text(), QStringLiteral("/ 0 MB"));
    EXPECT_TRUE(form.capacitySentence().text().contains(QStringLiteral("ungefähr 1.024 MB.")));
}

// Where the title and the amount do not fit one row, the amount takes a line of its own, and back.
TEST_F(SampleMemoryViewsTest, TheTargetHeaderTakesTwoLinesWhenNarrow) {
    // Owns the header, which is created with new and deleted as its child at the end of the test.
    QWidget window;
    auto* header = new TargetSampleMemoryView(settings, &window);
    window.show();
    header->resize(600, 90);
    // Lets pending resize and layout events run, so that the row arrangement is settled before it
    // is asked for.
    QApplication::processEvents();
    EXPECT_FALSE(header->showsTwoLines());
    // The narrowest width the header itself accepts, taken from its size hint and not a fixed
    // number, so the check holds whatever font is in use.
    header->resize(header->minimumSizeHint().width(), 90);
    QApplication::processEvents();
    EXPECT_TRUE(header->showsTwoLines());
    // Maps the right edge of the amount into the header's coordinates: even at the smallest width
    // the text must not be cut off.
    EXPECT_LE(header->amountLabel().mapTo(header, QPoint(header->amountLabel().width(), 0)).x(),
              header->width());
    const QRect title(header->titleLabel().mapTo(header, QPoint(0, 0)), header->titleLabel().size());
    EXPECT_GT(header->amountLabel().mapTo(header, QPoint(0, 0)).y(), title.bottom()) << "below the title";
    // The way back is checked too, because a header that decided from its two-line arrangement
    // might stay in it.
    header->resize(600, 90);
    QApplication::processEvents();
    EXPECT_FALSE(header->showsTwoLines());
}

TEST_F(SampleMemoryViewsTest, TheSettingsButtonOpensTheFormInAPopover) {
    QWidget window;
    auto* header = new TargetSampleMemoryView(settings, &window);
    window.show();
    header->settingsButton().click();
    ASSERT_NE(header->popover(), nullptr);
    EXPECT_EQ(header->popover()->width(), TargetSampleMemoryView::kPopoverWidth);
    // The form is looked for inside the popover, so one that exists elsewhere in the window would
    // not satisfy the check.
    EXPECT_NE(header->popover()->findChild<SampleMemorySettings*>(), nullptr);
    header->popover()->close();
}

TEST_F(SampleMemoryViewsTest, TheSourceFigureIsMeasuredOffTheInterfaceThreadForEachRevision) {
    // This and the variables below are captured by reference in the view's callbacks. They stand
    // before the view and so outlive it.
    TaskRunner tasks(QStringLiteral("Bereit."));
    std::optional<fs::path> source;
    QString revision = QStringLiteral("none");
    std::shared_ptr<test::Gate> gate;
    std::function<SourceSampleMemory()> measured;
    // The view gets no values, only functions: where the source is, which revision it has, and how
    // to measure it. The test changes the variables behind them and then tells the view to look
    // again.
    SourceSampleMemoryView view(
        tasks, [&source] { return source; }, [&revision] { return revision; },
        [&gate, &measured](const fs::path&) {
            // Runs away from the interface thread. gate and measured are replaced only after the
            // view has shown its result, so no measurement reads them while they change.
            if (gate) {
                gate->waitCancellably();
            }
            return measured();
        });
    EXPECT_EQ(view.value(), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_FALSE(view.highlighted());
    EXPECT_TRUE(view.toolTip().startsWith(QStringLiteral("Gesamte lokale Samplebank der geöffneten Quelle")));

    // A missing file has two meanings. Without the KSC beside the PCG there is no sample bank, so
    // the figure is 0,0 MB and not highlighted; a missing KSF means that the size cannot be told.
    // Partial and failed results are both highlighted, since neither gives the full amount.
    const struct {
        const char* name;
        std::function<SourceSampleMemory()> measure;
        QString value;
        bool highlighted;
    } cases[] = {
        {"bank without audio",
         [] {
             return SourceSampleMemory{0, false};
         },
         QStringLiteral("0,0\u00A0MB"), false},
        // No load script beside the PCG: it has no sample bank, which loads nothing.
        {"no sample bank",
         []() -> SourceSampleMemory { throw FileError(FileOperation::reading, "/sets/Live.KSC", ENOENT); },
         QStringLiteral("0,0\u00A0MB"), false},
        {"missing sample",
         []() -> SourceSampleMemory { throw FileError(FileOperation::reading, "/sets/A.KSF", ENOENT); },
         QStringLiteral("Nicht ermittelbar"), true},
        {"partly measured",
         [] {
             return SourceSampleMemory{1572864, true};
         },
         QStringLiteral("Mindestens 1,5\u00A0MB"), true},
        {"changed meanwhile", []() -> SourceSampleMemory { throw SamplePackageError::changedFile(); },
         QStringLiteral("Nicht ermittelbar"), true},
    };
    source = "/sets/Live.PCG";
    int step = 0;
    for (const auto& row : cases) {
        gate = std::make_shared<test::Gate>();
        measured = row.measure;
        // Each step makes a new revision text, first /sets/Live.PCG:1: and then :2: and so on.
        // Without a change the view would keep the earlier figure and not start the next
        // measurement.
        revision = QStringLiteral("/sets/Live.PCG:%1:").arg(++step);
        view.revisionMayHaveChanged();
        // With the gate closed the calculating text is sure to be seen. The task runner must not
        // report loading meanwhile, as the window stays usable during a measurement.
        EXPECT_EQ(view.value(), QStringLiteral("Wird berechnet …")) << row.name;
        EXPECT_FALSE(tasks.loading()) << row.name;
        gate->open();
        ASSERT_TRUE(test::waitFor([&view] { return view.value() != QStringLiteral("Wird berechnet …"); }));
        EXPECT_EQ(view.value(), row.value) << row.name;
        EXPECT_EQ(view.highlighted(), row.highlighted) << row.name;
    }
    // Belongs to the last row, the file changed meanwhile: the value only says that no figure is
    // available, and the reason is in the tooltip.
    EXPECT_EQ(view.toolTip(), QStringLiteral("Eine Sampledatei wurde seit der Vorbereitung verändert."));

    // The same revision again measures nothing.
    gate = std::make_shared<test::Gate>();
    view.revisionMayHaveChanged();
    EXPECT_EQ(view.value(), QStringLiteral("Nicht ermittelbar"));
}

class ProgramSampleWindowTest : public test::ProjectWindowTest {};

TEST_F(ProgramSampleWindowTest, TheMemoryHeaderSplitsItsWidthAndTheMultisampleSheetOpensOverTheWindow) {
    showAndLoad();
    WorkspaceMemoryHeader& header = window->memoryHeader();
    EXPECT_EQ(header.height(), WorkspaceMemoryHeader::kHeight);
    // Both views share equally what remains after 56 pixels: a header of 1256 would give each 600.
    // max() keeps a very narrow header from asking for a negative width, and the checks allow one
    // pixel for rounding.
    const int half = std::max(0, (header.width() - 56) / 2);
    EXPECT_NEAR(header.sourceView().width(), half, 1);
    EXPECT_NEAR(header.targetView().width(), half, 1);
    EXPECT_EQ(header.sourceView().value(), QStringLiteral("Keine Quelle geöffnet"));
    // The new project adds nothing to the target yet. The target is measured in the background after the
    // load, so a busy machine may still show it being measured.
    ASSERT_TRUE(test::waitFor([&header] {
        return header.targetView().amountLabel().text() != QStringLiteral("Wird berechnet …");
    }));
    EXPECT_EQ(header.targetView().amountLabel().text(), QStringLiteral("0\u00A0MB"));

    // The settings page holds the same form, which the header follows.
    auto* form = window->settingsPage().findChild<SampleMemorySettings*>();
    ASSERT_NE(form, nullptr);
    form->installedPicker().setCurrentIndex(1);
    // Emitted by hand because setCurrentIndex() does not count as a user's choice; without it the
    // form would not store the new size.
    Q_EMIT form->installedPicker().activated(1);
    EXPECT_EQ(header.targetView().budgetLabel().text(), QStringLiteral("/ 1.024 MB"));

    ResolvedProgramMultisample resolved;
    resolved.pcgURL = "/sets/Live.PCG";
    resolved.multisample.fileURL = "/sets/Live/MS012.KMP";
    resolved.multisample.number = 12;
    resolved.multisample.name = "Choir Aahs";
    // Only the links are told. The window has to react by creating the sheet as its own child,
    // where the next line finds it at once.
    window->programSampleLinks().openMultisample(resolved);
    auto* sheet = window->findChild<MultisampleDetailSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([sheet] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->headingLine().text(), QStringLiteral("Live.PCG › Multisample 12 · 0 Sample-Zonen"));
    sheet->closeButton().click();
    // The links are closed within the click, while the sheet is deleted later. The search for a
    // child is repeated until it finds none, so the old pointer is not touched again.
    EXPECT_FALSE(window->programSampleLinks().openedMultisample());
    EXPECT_TRUE(test::waitFor([this] { return window->findChild<MultisampleDetailSheet*>() == nullptr; }));
}

} // namespace
} // namespace tessaro::app
