/*
 * Checks how the zones in a program's record become rows that can be opened or played, first
 * through the static functions of ProgramSampleLinks, then through a live object and the view on
 * top of it. The plain tests build records in memory and pass them on in a SoundDetail. The
 * fixture tests write a PCG, open it in the window's controllers and answer each resolution
 * through a callback. A gate can hold that answer back, so the state during a resolution is
 * checked before the result arrives. Expected texts are the German ones of the interface.
 */
#include "Document/SoundCommonSettings.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/SoundEditError.h"
#include "Samples/SampleBrowserBank.h"
#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Samples/ProgramSampleLinks.h"
#include "Tessaro/Samples/ProgramSampleReferencesView.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace PCGRecordFixture = tessaro::test::PCGRecordFixture;

// Zones of this bank get no availability note in mode 1, so they are the ones the tests below can
// resolve.
constexpr std::string_view kUserBank = tessaro::test::SourceBankFixture::kBankHex;
// "KORG", eight zero bytes, "MS", a zero byte, then the bank: 0 ROM, 1 sampling RAM, n + 1 EXs n (shifted
// past the stereo bit).
constexpr std::string_view kROMBank = "4b4f524700000000000000004d530000";
// The last byte is 2, and 2 >> 1 is 1, the sampling RAM. Such zones get no availability note,
// unlike those of the ROM bank.
constexpr std::string_view kSamplingBank = "4b4f524700000000000000004d530002";
// 0x1a is 26, and 26 >> 1 is 13, which is n + 1 for n = 12; the label test expects its note to
// name EXs12.
constexpr std::string_view kEXs12Bank = "4b4f524700000000000000004d53001a";

// Builds a reference without a record behind it, so a table row can pair any mode with any bank
// text, even one that is not hexadecimal. Oscillator and zone count from 0.
PCGZoneReference zoneReference(int oscillator, int zone, int mode, std::string_view bank, int number) {
    PCGZoneReference reference;
    reference.oscillator = oscillator;
    reference.zone = zone;
    reference.mode = mode;
    reference.bankIdentityHex = std::string(bank);
    reference.multisampleIndexCandidate = number;
    return reference;
}

// A program record that validates as common settings, with the given oscillator mode and zones
// (oscillator, zone, number), each a user-bank multisample zone.
Bytes programRecord(int oscillatorMode, const std::vector<std::array<int, 3>>& zones) {
    // Starts from a record with valid settings because the edit test reads SoundCommonSettings
    // back from it; mode and zones are then written into the same bytes.
    Bytes record = tessaro::test::SoundRecordFixture::recordWithSettings(PCGProgramReader::kRecordBytes);
    PCGRecordFixture::setOscillatorMode(record, oscillatorMode);
    for (const auto& [oscillator, zone, number] : zones) {
        // The 1 is the zone mode that the label test treats as a plain multisample. The cast
        // narrows the table's int, so numbers have to lie between 0 and 65535 to arrive unchanged.
        PCGRecordFixture::setZone(record, oscillator, zone, 1, kUserBank, static_cast<std::uint16_t>(number));
    }
    return record;
}

// A missing record stands for one that could not be read and a missing engine for a program that
// names none; both are rows of the mode test. The edit test copies the address from here into its
// edit so that the two match.
SoundDetail programDetail(std::optional<Bytes> record, std::optional<PCGProgramEngine> engine = PCGProgramEngine::hd1) {
    SoundDetail detail;
    detail.url = "/sets/Live.PCG";
    detail.entry.address = {PCGObjectKind::program, 0, 3};
    detail.entry.engine = engine;
    detail.originalRecord = std::move(record);
    return detail;
}

// Keeps only oscillator and zone, in the order listed, so one comparison checks both which zones
// appear and how they are sorted.
std::vector<std::pair<int, int>> listed(const ProgramReferences& references) {
    std::vector<std::pair<int, int>> zones;
    for (const PCGZoneReference& reference : references.references) {
        zones.emplace_back(reference.oscillator, reference.zone);
    }
    return zones;
}

// Label numbers are one higher than the stored ones: oscillator 1, zone 4 reads OSC 2 · Zone 5,
// while the multisample number stays as it is. Mode 2 also changes the word to WaveSequence. Mode
// 3 keeps Multisample but gets the same note, and in both modes the note appears although the user
// bank alone would give none. An availability of std::nullopt means that nothing stands against
// resolving the zone.
TEST(ProgramSampleLinks, LabelsEachZoneAndSaysWhyItCannotBeHeardHere) {
    const struct {
        PCGZoneReference zone;
        QString label;
        std::optional<QString> availability;
    } cases[] = {
        {zoneReference(1, 4, 2, kUserBank, 37), QStringLiteral("OSC 2 · Zone 5 · WaveSequence 37"),
         QStringLiteral("WaveSequence-Verweis · keine direkte Sample-Vorschau")},
        {zoneReference(0, 0, 3, kUserBank, 5), QStringLiteral("OSC 1 · Zone 1 · Multisample 5"),
         QStringLiteral("WaveSequence-Verweis · keine direkte Sample-Vorschau")},
        {zoneReference(0, 1, 1, "nicht hexadezimal", 1), QStringLiteral("OSC 1 · Zone 2 · Multisample 1"),
         QStringLiteral("Bankkennung nicht auswertbar")},
        {zoneReference(0, 2, 1, std::string(32, '0'), 1), QStringLiteral("OSC 1 · Zone 3 · Multisample 1"),
         QStringLiteral("Bankkennung nicht auswertbar")},
        {zoneReference(0, 7, 1, kROMBank, 812), QStringLiteral("OSC 1 · Zone 8 · Multisample 812"),
         QStringLiteral("Interner ROM-Klang · Audiodaten nur im Kronos verfügbar")},
        {zoneReference(1, 0, 1, kEXs12Bank, 4), QStringLiteral("OSC 2 · Zone 1 · Multisample 4"),
         QStringLiteral("EXs12 · keine lokale Audiodatei in der PCG")},
        {zoneReference(1, 1, 1, kSamplingBank, 2), QStringLiteral("OSC 2 · Zone 2 · Multisample 2"), std::nullopt},
        {zoneReference(1, 2, 1, kUserBank, 12), QStringLiteral("OSC 2 · Zone 3 · Multisample 12"), std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ProgramSampleLinks::linkLabel(row.zone), row.label);
        EXPECT_EQ(ProgramSampleLinks::availability(row.zone), row.availability) << row.label.toStdString();
    }
    // The key keeps the numbers counted from 0: oscillator 0, zone 3 is 0/3 although its label
    // would say OSC 1 · Zone 4. Pending rows and errors are looked up by this key in the fixture
    // tests.
    EXPECT_EQ(ProgramSampleLinks::rowKey(zoneReference(0, 3, 1, kUserBank, 1)), QStringLiteral("0/3"));
}

// Most rows share the same zones, so their results differ by mode and engine alone. Mode 0 drops
// (1, 2) because it uses the first oscillator only; mode 1 lists all three. Modes 2 and 5 give the
// drum kit sentence, and 3, 4, 6 and 7 the one for modes without evaluation. 0xF7 is 7 in its low
// three bits.
TEST(ProgramSampleLinks, ListsTheUsedZonesOfTheEvaluatedOscillatorModesAndANoteForEveryOtherProgram) {
    // Each entry is oscillator, zone and multisample number. The gap between zones 0 and 5 shows
    // that unused zones are skipped and do not end the list.
    const std::vector<std::array<int, 3>> zones = {{0, 0, 12}, {0, 5, 13}, {1, 2, 14}};
    const QString drumKit = QStringLiteral("Drumkit-Program · die Sampleauswahl erfolgt über das zugeordnete Drumkit.");
    const QString unevaluated =
        QStringLiteral("Dieser Oszillatormodus ist für direkte Multisample-Links noch nicht ausgewertet.");
    const struct {
        const char* name;
        SoundDetail detail;
        std::vector<std::pair<int, int>> zones;
        std::optional<QString> issue;
    } cases[] = {
        {"one oscillator", programDetail(programRecord(0, zones)), {{0, 0}, {0, 5}}, std::nullopt},
        {"two oscillators", programDetail(programRecord(1, zones)), {{0, 0}, {0, 5}, {1, 2}}, std::nullopt},
        {"no used zone", programDetail(programRecord(1, {})), {}, std::nullopt},
        {"drum kit", programDetail(programRecord(2, zones)), {}, drumKit},
        {"double drum kit", programDetail(programRecord(5, zones)), {}, drumKit},
        {"mode 3", programDetail(programRecord(3, zones)), {}, unevaluated},
        {"mode 4", programDetail(programRecord(4, zones)), {}, unevaluated},
        {"mode 6", programDetail(programRecord(6, zones)), {}, unevaluated},
        {"mode 7 with higher bits", programDetail(programRecord(0xF7, zones)), {}, unevaluated},
        {"EXi", programDetail(programRecord(1, zones), PCGProgramEngine::exi), {},
         QStringLiteral("EXi-Program · keine HD-1-Multisample-Zonen.")},
        {"no engine", programDetail(programRecord(1, zones), std::nullopt), {},
         QStringLiteral("EXi-Program · keine HD-1-Multisample-Zonen.")},
        // An HD-1 program whose record could not be read is no EXi program: it lists nothing, without note.
        {"HD-1 without record", programDetail(std::nullopt), {}, std::nullopt},
        {"short record", programDetail(Bytes(100)), {}, std::nullopt},
    };
    for (const auto& row : cases) {
        // Without a project no stored edit can change the list, so the result depends on the
        // detail alone.
        const ProgramReferences references = ProgramSampleLinks::effectiveProgramReferences(row.detail, nullptr);
        EXPECT_EQ(listed(references), row.zones) << row.name;
        if (std::string_view(row.name) == "short record") {
            // The zone reader's own sentence stands in for the list.
            ASSERT_TRUE(references.issue) << row.name;
            // The wording belongs to the zone reader, so only the presence of a text is checked.
            // The row's own issue, std::nullopt, is not compared in this case.
            EXPECT_FALSE(references.issue->isEmpty());
        } else {
            EXPECT_EQ(references.issue, row.issue) << row.name;
        }
    }
}

TEST(ProgramSampleLinks, AppliesTheStoredSoundEditOfAProjectSourceAndShowsWhyOneDoesNotApply) {
    const Bytes record = programRecord(1, {{0, 0, 12}, {0, 1, 13}, {1, 0, 14}});
    SoundDetail detail = programDetail(record);
    detail.sourceID = UUID::random();
    SoundControlEdit edit{*detail.sourceID, detail.entry.address, record, SoundCommonSettings::read(record)};
    // Zones count from 0 here too: {1} takes (0, 1) out of the list and leaves (0, 0) and (1, 0).
    edit.settings.disabledSampleZones = std::vector<std::int64_t>{1}; // zone 2 of the first oscillator off
    KronosProject project;
    project.soundEdits = {edit};
    EXPECT_EQ(listed(ProgramSampleLinks::effectiveProgramReferences(detail, &project)),
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));

    // Viewed straight from the file, the sound has no edit: every zone as stored.
    SoundDetail fromFile = detail;
    // The project still holds the edit for this address, but without a source ID it no longer
    // belongs to the sound, so all three zones are back.
    fromFile.sourceID.reset();
    EXPECT_EQ(listed(ProgramSampleLinks::effectiveProgramReferences(fromFile, &project)).size(), 3U);

    // An edit made against other bytes than the source holds now is refused with its sentence.
    project.soundEdits.front().expectedRecord[PCGRecordFixture::zoneOffset(0, 0) + 18] ^= 1;
    const ProgramReferences refused = ProgramSampleLinks::effectiveProgramReferences(detail, &project);
    EXPECT_TRUE(refused.references.empty());
    EXPECT_EQ(refused.issue, QString::fromStdString(SoundEditError::changedSource().description()));
}

TEST(ProgramSampleLinks, OffersThePCGsOfTheProjectSourcesThatKnowTheirFileInTheProjectsOrder) {
    KronosProject project;
    project.sources.resize(3);
    // Source 1 gets no hint and has to be left out, not turned into an empty path. B stands before
    // A in the project, so the result also shows that paths are not sorted.
    project.sources[0].pcgLocationHint = "/sets/B.PCG";
    project.sources[2].pcgLocationHint = "/sets/A.PCG";
    EXPECT_EQ(ProgramSampleLinks::candidates(&project), (std::vector<fs::path>{"/sets/B.PCG", "/sets/A.PCG"}));
    EXPECT_TRUE(ProgramSampleLinks::candidates(nullptr).empty());
}

// The first program of "Live.PCG" (bank 0, index 0) plays user-bank multisamples 12 and 13 on its first
// oscillator and a ROM multisample on its second; the resolver is the test's, and waits at a gate when
// told to.
class ProgramSampleLinksTest : public ::testing::Test {
protected:
    // Comes first because the members below are built from its controllers. Members are destroyed
    // in reverse order, so links and samples are gone before the window they work with.
    test::WindowControllers window;
    test::ManualRefreshClock clock;
    SampleController samples{window.tasks, window.source, window.project, clock,
                             [] { return std::make_unique<test::SilentPlayer>(); }};
    // Null lets the resolver answer at once. Otherwise a test sets a closed gate before resolve()
    // and opens it after checking the state in between.
    std::shared_ptr<test::Gate> gate;
    // Has to be set before a test resolves a zone, since calling an empty std::function throws
    // std::bad_function_call. It returns a multisample or throws the error that the row should
    // show.
    std::function<ResolvedProgramMultisample(const PCGZoneReference&)> answer;
    ProgramSampleLinks links{window.tasks, window.details, window.project, window.exportWorkflow, samples,
                             [this](const PCGZoneReference& zone, const fs::path&, const std::vector<fs::path>&) {
                                 // The local copy keeps the gate alive during the wait even if the
                                 // test puts another one into the member. The answer is fetched
                                 // only after the wait.
                                 if (const std::shared_ptr<test::Gate> waiting = gate) {
                                     waiting->waitCancellably();
                                 }
                                 return answer(zone);
                             }};
    fs::path pcg;

    void SetUp() override {
        ASSERT_TRUE(window.loadProject());
        tessaro::test::PCGFixture fixture = tessaro::test::PCGFixture::full();
        // A span over the fixture's own bytes, so mode and zones have to be written before
        // fixture.write() puts them into the file.
        std::span<std::uint8_t> record = fixture.programRecord(0, 0);
        // Mode 1 brings in the second oscillator. With mode 0 the ROM zone would not be listed and
        // the count of three below would fail.
        PCGRecordFixture::setOscillatorMode(record, 1);
        PCGRecordFixture::setZone(record, 0, 0, 1, kUserBank, 12);
        PCGRecordFixture::setZone(record, 0, 1, 1, kUserBank, 13);
        PCGRecordFixture::setZone(record, 1, 0, 1, kROMBank, 812);
        pcg = fixture.write(window.folder.path(), "Live.PCG");
        window.details.openProgram({PCGObjectKind::program, 0, 0}, pcg, std::nullopt, std::nullopt);
        // The program arrives some time after the call, so a test may start only once it is shown
        // and the window is idle; before that, zone() could find an empty list.
        ASSERT_TRUE(test::waitFor([this] { return links.showsProgram() && !window.tasks.loading(); }));
        ASSERT_EQ(links.references().references.size(), 3U);
    }

    // Index 0 is multisample 12, index 1 is 13 and index 2 the ROM zone. For an index past these,
    // at() throws and does not read beyond the list.
    const PCGZoneReference& zone(std::size_t index) const { return links.references().references.at(index); }

    // Static, so that answers without a capture can call it. The file path is fixed because the
    // opening test looks for it among the expanded multisamples.
    static ResolvedProgramMultisample multisample(std::string name, std::vector<SampleBrowserZone> zones) {
        ResolvedProgramMultisample resolved;
        resolved.pcgURL = "/sets/Live.PCG";
        resolved.bankUUID = "5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c";
        resolved.multisample.fileURL = "/sets/Live/MS012.KMP";
        resolved.multisample.number = 12;
        resolved.multisample.name = std::move(name);
        resolved.multisample.zones = std::move(zones);
        return resolved;
    }
};

TEST_F(ProgramSampleLinksTest, OneRowResolvesAtATimeAndItsErrorStaysUntilTheRowIsResolvedAgain) {
    gate = std::make_shared<test::Gate>();
    answer = [](const PCGZoneReference&) -> ResolvedProgramMultisample {
        throw MultisampleLinkError::unavailable("Keine passende Samplebank gefunden.");
    };
    // false asks to open the resolved multisample, true to play it without opening. Pending is set
    // inside resolve() itself, so it can be checked without waiting.
    links.resolve(zone(1), false);
    EXPECT_EQ(links.pending(), QStringLiteral("0/1"));
    EXPECT_FALSE(window.tasks.loading()); // quiet: the window stays usable meanwhile
    gate->open();
    ASSERT_TRUE(test::waitFor([this] { return !links.pending(); }));
    EXPECT_EQ(links.issues(), (std::map<QString, QString>{{QStringLiteral("0/1"),
                                                            QStringLiteral("Keine passende Samplebank gefunden.")}}));
    EXPECT_FALSE(links.openedMultisample());

    // Resolving the row again takes its error away at once, before the answer is known.
    gate = std::make_shared<test::Gate>();
    links.resolve(zone(1), false);
    EXPECT_TRUE(links.issues().empty());
    EXPECT_EQ(links.pending(), QStringLiteral("0/1"));

    // A zone that cannot be heard here is not resolved at all: the running row stays the pending one.
    links.resolve(zone(2), true);
    EXPECT_EQ(links.pending(), QStringLiteral("0/1"));
    // Lets the held run finish, so no answer is outstanding when the fixture is taken down.
    gate->open();
    ASSERT_TRUE(test::waitFor([this] { return !links.pending(); }));
}

TEST_F(ProgramSampleLinksTest, AnotherAllocationRevisionOrSoundStartsTheRowsAfreshAndDropsALateAnswer) {
    gate = std::make_shared<test::Gate>();
    answer = [](const PCGZoneReference&) -> ResolvedProgramMultisample {
        throw MultisampleLinkError::unavailable("Keine passende Samplebank gefunden.");
    };
    links.resolve(zone(0), false);
    gate->open();
    ASSERT_TRUE(test::waitFor([this] { return !links.issues().empty(); }));

    // There is no wait before the check: the errors have to go as soon as the revision is set.
    window.exportWorkflow.setAllocationRevision(UUID::random());
    EXPECT_TRUE(links.issues().empty());

    // A resolution still running when the sound changes neither opens nor reports anything.
    gate = std::make_shared<test::Gate>();
    // This answer succeeds, so if it were accepted late, an opened multisample named Pad would
    // give it away.
    answer = [](const PCGZoneReference&) { return multisample("Pad", {}); };
    links.resolve(zone(0), false);
    window.details.openProgram({PCGObjectKind::program, 0, 1}, pcg, std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitFor([this] { return window.details.detail()->entry.address.index == 1; }));
    // The gate is still closed, so only the change of sound can have cleared the pending row.
    EXPECT_FALSE(links.pending());
    gate->open();
    // Nothing is meant to happen, so there is no condition to wait for. The 50 ms keep the event
    // loop running, in which a late answer could arrive and fail the two checks below.
    QTest::qWait(50);
    EXPECT_FALSE(links.openedMultisample());
    EXPECT_TRUE(links.issues().empty());
}

TEST_F(ProgramSampleLinksTest, OpeningTitlesThePreviewExpandsTheMultisampleAndClosingStopsTheAudition) {
    answer = [](const PCGZoneReference&) { return multisample("Warm Pad", {}); };
    // Connected before resolve() so the signal cannot be missed; a count of 1 also rules out a
    // second announcement of the same opening.
    QSignalSpy opened(&links, &ProgramSampleLinks::openedChanged);
    links.resolve(zone(0), false);
    ASSERT_TRUE(test::waitFor([this] { return links.openedMultisample().has_value(); }));
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(links.openedMultisample()->multisample.name, "Warm Pad");
    EXPECT_EQ(samples.sampleName(), QStringLiteral("Warm Pad"));
    EXPECT_TRUE(samples.side(false).expanded.contains("/sets/Live/MS012.KMP"));

    links.closeMultisample();
    EXPECT_FALSE(links.openedMultisample());
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Gestoppt"));

    // Played instead of opened: nothing to hear is said in the playback line, and nothing opens.
    SampleBrowserZone missing;
    // Only name and issue are set, so the zone is listed but has no file that could be played.
    missing.filename = "Pad-L.KSF";
    missing.issue = "KSF-Datei fehlt";
    answer = [missing](const PCGZoneReference&) { return multisample("Warm Pad", {missing}); };
    links.resolve(zone(0), true);
    ASSERT_TRUE(test::waitFor([this] { return !links.pending(); }));
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Keine vorhandene lokale Sampledatei vorhörbar."));
    EXPECT_FALSE(links.openedMultisample());
}

TEST_F(ProgramSampleLinksTest, TheViewShowsEachZoneRowItsStateLineAndRestsEveryRowWhileOneResolves) {
    ProgramSampleReferencesView view(links, samples);
    view.resize(600, 400);
    view.show();
    ASSERT_EQ(view.rows().size(), 3U);
    EXPECT_FALSE(view.explanation().isVisibleTo(&view));
    EXPECT_FALSE(view.emptyLine().isVisibleTo(&view));
    EXPECT_EQ(view.rows()[0].link->text(), QStringLiteral("OSC 1 · Zone 1 · Multisample 12"));
    EXPECT_TRUE(view.rows()[0].link->isEnabled());
    EXPECT_FALSE(view.rows()[0].state->isVisibleTo(&view));
    // Refers into the view's rows, which go away when another program is opened, so it may be used
    // only until then.
    const ProgramSampleReferencesView::Row& rom = view.rows()[2];
    EXPECT_EQ(rom.link->text(), QStringLiteral("OSC 2 · Zone 1 · Multisample 812"));
    EXPECT_FALSE(rom.link->isEnabled());
    EXPECT_FALSE(rom.play->isEnabled());
    EXPECT_EQ(rom.state->text(), QStringLiteral("Interner ROM-Klang · Audiodaten nur im Kronos verfügbar"));
    EXPECT_EQ(rom.play->accessibleName(), QStringLiteral("OSC 2 Zone 1 vorhören"));
    EXPECT_EQ(view.playbackLine().text(), QStringLiteral("Bereit"));

    gate = std::make_shared<test::Gate>();
    answer = [](const PCGZoneReference&) -> ResolvedProgramMultisample {
        throw MultisampleLinkError::unavailable("Keine passende Samplebank gefunden.");
    };
    // Pending is set within the click, so the loop sees the resting state while the gate is
    // closed. Every row is disabled because one resolution runs at a time, but only row 1, the
    // clicked one, shows progress.
    view.rows()[1].play->click();
    ASSERT_TRUE(links.pending());
    for (std::size_t row = 0; row < view.rows().size(); ++row) {
        EXPECT_FALSE(view.rows()[row].link->isEnabled()) << row;
        EXPECT_FALSE(view.rows()[row].play->isEnabled()) << row;
        EXPECT_EQ(view.rows()[row].progress->isVisibleTo(&view), row == 1) << row;
    }
    gate->open();
    ASSERT_TRUE(test::waitFor([this] { return !links.pending(); }));
    // The error takes over the state line, which stays hidden for a row without a note, and
    // carries the warning colour. The row is enabled again so it can be tried once more.
    const QLabel& failed = *view.rows()[1].state;
    EXPECT_TRUE(failed.isVisibleTo(&view));
    EXPECT_EQ(failed.text(), QStringLiteral("Keine passende Samplebank gefunden."));
    EXPECT_TRUE(failed.styleSheet().contains(StudioTheme::warning().name()));
    EXPECT_TRUE(view.rows()[1].link->isEnabled());

    // Nothing has played so far, since the only resolution failed; stopping still has to show in
    // the playback line.
    view.stopButton().click();
    EXPECT_EQ(view.playbackLine().text(), QStringLiteral("Gestoppt"));

    // A program without used zones says so.
    window.details.openProgram({PCGObjectKind::program, 0, 1}, pcg, std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitFor([this] { return window.details.detail()->entry.address.index == 1; }));
    EXPECT_TRUE(view.rows().empty());
    EXPECT_TRUE(view.emptyLine().isVisibleTo(&view));
    EXPECT_EQ(view.emptyLine().text(), QStringLiteral("Keine direkten Multisample-Verweise ausgewertet."));
}

} // namespace
} // namespace tessaro::app
