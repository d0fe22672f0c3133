/*
 * Drives the sample controller from opening a source to the end of playback, and tests number
 * parsing, the sample trees and the search beside it. Files are real ones in a temporary folder
 * and previews are built in the background, but sound comes from scripted players and polling from
 * a clock moved by hand. A test therefore waits for a playback state, ends the player itself and
 * advances the clock to let the controller notice. Where nothing may happen, it waits a fixed time
 * and then checks that states and player counts stayed the same.
 */
#include "Samples/SampleReadError.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Samples/SampleController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <span>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// Every player the controller made, in order of opening. A scripted player plays from play() until the
// test ends it; players are made on the pool, so the log is guarded.
struct PlayerLog {
    // Shared between a player and the log, so a test can still read it after the controller has
    // let go of the player.
    struct State {
        bool playing = false;
        int plays = 0;
        int stops = 0;
        // Starts at 1, so any other value seen in a test was set by the controller.
        float volume = 1;
        // Why the playback was not heard, once it ended; none for a playback heard to its end.
        std::optional<std::string> failure;
    };

    std::mutex mutex;
    std::vector<std::shared_ptr<State>> opened;

    std::size_t count() {
        const std::lock_guard lock(mutex);
        return opened.size();
    }
    // Throws std::out_of_range if no such player was opened yet, so wait for a playback state
    // first. The returned pointer keeps the state alive after the lock is released.
    std::shared_ptr<State> at(std::size_t index) {
        const std::lock_guard lock(mutex);
        return opened.at(index);
    }
    // The one player playing now, if exactly one is: a dropped preparation may still have opened its own
    // player, before or after the one that plays.
    std::shared_ptr<State> playingOne() {
        const std::lock_guard lock(mutex);
        std::shared_ptr<State> found;
        for (const std::shared_ptr<State>& state : opened) {
            if (state->playing) {
                // A second playing entry makes the answer ambiguous, so the result is null just as
                // when none plays. Callers have to check it.
                if (found) {
                    return nullptr;
                }
                found = state;
            }
        }
        return found;
    }
};

// Plays no sound and ignores the path. It only records what the controller asks of it, and the
// test decides when playback is over by clearing the playing flag.
class ScriptedPlayer : public AudioFilePlayer {
public:
    explicit ScriptedPlayer(std::shared_ptr<PlayerLog> log) : log_(std::move(log)) {}

    // The player enters the log here and not when it is constructed, so count() tells how many
    // previews were opened.
    void open(const fs::path&) override {
        const std::lock_guard lock(log_->mutex);
        log_->opened.push_back(state_);
    }
    void play() override {
        state_->playing = true;
        ++state_->plays;
    }
    void stop() override {
        state_->playing = false;
        ++state_->stops;
    }
    bool isPlaying() const override { return state_->playing; }
    // A cause stays hidden while the player is playing. A test can thus set it in advance, and it
    // shows up at the moment playback ends.
    std::optional<std::string> failure() const override { return state_->playing ? std::nullopt : state_->failure; }
    float volume() const override { return state_->volume; }
    void setVolume(float volume) override { state_->volume = volume; }

private:
    std::shared_ptr<PlayerLog> log_;
    std::shared_ptr<PlayerLog::State> state_ = std::make_shared<PlayerLog::State>();
};

// A source "Live.PCG" beside the sample bank its "Live.KSC" loads: multisamples 12 "Pad-L" and 13 "Pad-R"
// of two zones each. Sounds come from scripted players; the polling clock is turned by hand.
class SampleControllerTest : public ::testing::Test {
protected:
    // The controller takes references to the runner, sessions and clock, and its factory copies
    // the log pointer, so all of these have to be declared before it.
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("Bereit.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    test::ManualRefreshClock clock;
    std::shared_ptr<PlayerLog> players = std::make_shared<PlayerLog>();
    // The controller asks for this through the callback set in the constructor. Assigning to it
    // changes the comparison without telling the controller.
    SampleComparison compared;
    // The factory holds its own share of the log, because players are made on the pool.
    SampleController samples{tasks, source, project, clock,
                             [log = players] { return std::make_unique<ScriptedPlayer>(log); }};
    QStringList states;
    fs::path pcg;

    SampleControllerTest() {
        samples.setComparison([this] { return compared; });
        // Records the sequence of states, including short ones a wait could miss. The signal may
        // come without a new state, so equal neighbours are stored once. A test that expects a
        // state to appear again right after itself has to clear the list first.
        QObject::connect(&samples, &SampleController::previewChanged, [this] {
            if (states.isEmpty() || states.back() != samples.samplePlaybackState()) {
                states << samples.samplePlaybackState();
            }
        });
    }

    // Must run before bankZones(), which reads through the path set here. The source is not
    // opened, which is enough for auditions and target reads.
    void writeBank() {
        tessaro::test::SourceBankFixture bank;
        bank.multisample(12, "Pad-L", {"A-L.KSF", "B-L.KSF"})
            .multisample(13, "Pad-R", {"A-R.KSF", "B-R.KSF"});
        bank.writeBank(folder.path());
        pcg = tessaro::test::PCGFixture::minimal().write(folder.path(), "Live.PCG");
    }

    // Opening is a background task, so the source is there only once the runner is idle again.
    void openSource() {
        writeBank();
        source.open(pcg, std::nullopt);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(source.sourceURL());
    }

    // The zones of the bank beside the source, in bank order.
    std::vector<SampleBrowserZone> bankZones() {
        // Flattens the multisamples into one list of four: 0 and 1 are A-L and B-L of number 12, 2
        // and 3 are A-R and B-R of number 13.
        std::vector<SampleBrowserZone> zones;
        for (const SampleBrowserMultisample& multisample : SampleBrowserBank::read(pcg).multisamples) {
            zones.insert(zones.end(), multisample.zones.begin(), multisample.zones.end());
        }
        return zones;
    }

    bool waitForState(const QString& state) {
        return test::waitFor([this, state] { return samples.samplePlaybackState() == state; });
    }

    // The player of the `index`th opened preview, or the one given, comes to its end; the next poll notices.
    void finishPlaying(std::size_t index) { finishPlaying(players->at(index)); }
    void finishPlaying(const std::shared_ptr<PlayerLog::State>& player) {
        // The flag must fall before the clock moves, as the poll is what reads it. Tests check the
        // resulting state right after this call, without waiting.
        player->playing = false;
        clock.advance(SampleController::kPollInterval);
    }

    // Lets background work that nobody waits for end.
    static void settle() { QTest::qWait(300); }
};

// The whole text has to be a number: blanks are not trimmed, a sign alone is not enough, and only
// ASCII digits count, so the Arabic-Indic digits are refused. The lowest value has a magnitude one
// above the highest, so parsing the digits as a positive number and negating it afterwards would
// lose -9223372036854775808.
TEST(SampleNumbers, TakeASignAndDigitsWithinSixtyFourBits) {
    const std::vector<std::pair<QString, std::optional<std::int64_t>>> cases = {
        {"12", 12},
        {"+07", 7},
        {"-1", -1},
        {"0", 0},
        {"", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1e3", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"١٢", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parsedSampleNumber(text), expected) << text.toStdString();
    }
}

TEST_F(SampleControllerTest, InvalidFieldsOrNoSourceAskForNumbers) {
    // Both numbers are valid here, so the missing source alone causes the message.
    samples.setStereoLeftNumber(QStringLiteral("12"));
    samples.setStereoRightNumber(QStringLiteral("13"));
    samples.openStereoPreview(); // no source open
    EXPECT_EQ(tasks.status(), QStringLiteral("Bitte gültige MNO1-Nummern und eine Zone eingeben."));
    openSource();
    // Clears the first message, so the same text below has to come from the second call.
    tasks.setStatus(QStringLiteral("Bereit."));
    EXPECT_EQ(samples.stereoZoneNumber(), QStringLiteral("0"));
    // The leading blank makes the left number invalid. Right is still 13 and the zone still 0, so
    // nothing else can be the reason.
    samples.setStereoLeftNumber(QStringLiteral(" 12"));
    samples.openStereoPreview();
    EXPECT_EQ(tasks.status(), QStringLiteral("Bitte gültige MNO1-Nummern und eine Zone eingeben."));
    // The request for numbers goes to the status line only. The playback state stays untouched
    // because no preparation began.
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Bereit"));
}

TEST_F(SampleControllerTest, AStereoPairPreviewsItsZoneFromTheSourceAsOpened) {
    openSource();
    tasks.setStatus(QStringLiteral("Bereit."));
    // The sign is accepted and then dropped: the title below shows the parsed 12, not the text
    // typed.
    samples.setStereoLeftNumber(QStringLiteral("+12"));
    samples.setStereoRightNumber(QStringLiteral("13"));
    samples.setStereoZoneNumber(QStringLiteral("1"));
    samples.openStereoPreview();
    EXPECT_EQ(samples.sampleName(), QStringLiteral("Stereo 12/13, Zone 1"));
    ASSERT_TRUE(waitForState(QStringLiteral("Bereit · Start drücken")));
    EXPECT_EQ(tasks.status(), QStringLiteral("Bereit.")); // the status line is left alone

    const QString invalid = QStringLiteral("Nicht vorhörbar: ") +
                            QString::fromStdString(SampleReadError::invalidReference().description());
    // Both are valid numbers, so they pass the field check and fail only when the zone is looked
    // up: each multisample has two zones, 0 and 1.
    for (const QString& zone : {QStringLiteral("-1"), QStringLiteral("2")}) {
        samples.setStereoZoneNumber(zone);
        samples.openStereoPreview();
        // Both rounds expect the same error text, so the wait is for the end of the preparation
        // and not for the text.
        EXPECT_TRUE(test::waitFor([this] { return !samples.samplePreparing(); }));
        EXPECT_EQ(samples.samplePlaybackState(), invalid) << zone.toStdString();
        // The preview of zone 1 prepared above must not survive a failed request, or Start would
        // play a zone that was not asked for.
        EXPECT_FALSE(samples.preview());
    }

    samples.setStereoZoneNumber(QStringLiteral("0"));
    // The PCG itself is unchanged and zone 0 exists, so only the new file beside it can cause the
    // refusal.
    std::ofstream(folder / "Live.KGE") << "neu"; // a side file appears after the source was opened
    samples.openStereoPreview();
    EXPECT_TRUE(waitForState(QStringLiteral(
        "Nicht vorhörbar: Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.")));
}

TEST_F(SampleControllerTest, AChosenSampleFileIsPreparedOnlyWithAnOpenSourceAndTitledByItsName) {
    // Without a source the call does nothing: the state does not even pass through the
    // preparation.
    samples.openSampleFile(folder / "A-L.KSF");
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Bereit"));
    openSource();
    const fs::path sample = *bankZones().front().fileURL;
    samples.openSampleFile(sample);
    // These states are set before the call returns, while the preview is still being built.
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Bereite Vorschau vor …"));
    EXPECT_TRUE(samples.samplePreparing());
    EXPECT_FALSE(samples.canPlayPreparedSample());
    ASSERT_TRUE(waitForState(QStringLiteral("Bereit · Start drücken")));
    EXPECT_EQ(samples.sampleName(), QString::fromStdString(sample.filename().string()));
    EXPECT_TRUE(samples.canPlayPreparedSample());
    // 0.5 is the controller's volume when none was set. The scripted player starts at 1, so the
    // value was passed on.
    EXPECT_FLOAT_EQ(players->at(0)->volume, 0.5f);
    EXPECT_EQ(players->at(0)->plays, 0); // prepared, not played
}

// Zones A and C play one after another; B, with an issue, is neither played nor counted.
TEST_F(SampleControllerTest, AnAuditionPlaysThePlayableZonesInTurnAndCountsOnlyThem) {
    // No source is opened: an audition works from the zones it is given, unlike openSampleFile().
    writeBank();
    std::vector<SampleBrowserZone> zones = bankZones();
    ASSERT_EQ(zones.size(), 4u);
    // Leaves A-L, B-L and A-R. With an issue on index 1, two of three are playable, hence "1/2"
    // and "2/2".
    zones.resize(3);
    zones[1].issue = "KSF-Datei fehlt";
    samples.startBrowserAudition(zones, QStringLiteral("Pad-L"));
    EXPECT_TRUE(samples.sampleTaskRunning());
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 1/2")));
    EXPECT_EQ(samples.sampleName(), QStringLiteral("Pad-L · ") + QString::fromStdString(zones[0].filename));
    finishPlaying(0);
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 2/2")));
    EXPECT_EQ(samples.sampleName(), QStringLiteral("Pad-L · ") + QString::fromStdString(zones[2].filename));
    clock.advance(SampleController::kPollInterval); // still playing: no change
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Wiedergabe · Sample 2/2"));
    finishPlaying(1);
    // Starts with "Gestoppt" because every start first stops what ran before. The skipped zone
    // leaves no trace, not even a preparing state.
    EXPECT_EQ(states,
              (QStringList{"Gestoppt", "Bereite Sample 1/2 vor …", "Wiedergabe · Sample 1/2",
                           "Bereite Sample 2/2 vor …", "Wiedergabe · Sample 2/2", "Wiedergabe beendet"}));
    EXPECT_FALSE(samples.sampleTaskRunning());
    EXPECT_EQ(players->count(), 2u);
    EXPECT_GE(players->at(0)->stops, 1); // stopped when the next zone was stored
    // The last zone stays loaded, so Start plays it again.
    EXPECT_TRUE(samples.canPlayPreparedSample());
    samples.playPreparedSample();
    // Once for the audition and once for Start, on the same player: nothing was built again.
    EXPECT_EQ(players->at(1)->plays, 2);
}

// A player that ends without having been heard (no output, nothing moved) is a failure, not an end: the
// audition stops there and Start says the same.
TEST_F(SampleControllerTest, APlaybackThatWasNotHeardEndsWithItsCauseAndLaterZonesAreNeverBuilt) {
    writeBank();
    const std::vector<SampleBrowserZone> zones = bankZones();
    samples.startBrowserAudition({zones[0], zones[1]}, QStringLiteral("Pad"));
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 1/2")));
    // Set while the player still plays, so the controller sees it only at the poll after the end.
    players->at(0)->failure = "Die Wiedergabe endete, ohne dass etwas zu hören war.";
    finishPlaying(0);
    EXPECT_EQ(samples.samplePlaybackState(),
              QStringLiteral("Wiedergabe nicht möglich: Die Wiedergabe endete, ohne dass etwas zu hören war."));
    EXPECT_FALSE(samples.sampleTaskRunning());
    settle();
    // Covers many poll intervals. A run that was still alive would open the player for the second
    // zone here.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(players->count(), 1u);
    EXPECT_FALSE(states.contains(QStringLiteral("Wiedergabe beendet")));

    // Start plays the loaded preview again; a player that cannot start at all fails at once.
    players->at(0)->failure = "Kein Audioausgang gefunden.";
    samples.playPreparedSample();
    // This poll still finds the player running. The failure is reported by the next one, after the
    // flag has fallen.
    clock.advance(SampleController::kPollInterval);
    players->at(0)->playing = false;
    clock.advance(SampleController::kPollInterval);
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Wiedergabe nicht möglich: Kein Audioausgang gefunden."));
    // A failed playback keeps the preview loaded, so the user can try again.
    EXPECT_TRUE(samples.canPlayPreparedSample());
}

TEST_F(SampleControllerTest, AZoneThatCannotBeBuiltEndsTheAuditionAndLaterZonesAreNeverBuilt) {
    tessaro::test::SourceBankFixture bank;
    bank.multisample(12, "Drums", {"Z1.KSF", "Z2.KSF", "Z3.KSF", "Z4.KSF", "Z5.KSF"});
    pcg = bank.write(folder.path());
    const std::vector<SampleBrowserZone> zones = SampleBrowserBank::read(pcg).multisamples.at(0).zones;
    ASSERT_EQ(zones.size(), 5u);
    // The zones were listed while the file was intact, so this one carries no issue and is counted
    // among the five. The damage shows only when its turn comes and the preview is built.
    std::ofstream(*zones[2].fileURL, std::ios::trunc) << "kaputt"; // damaged after it was listed
    samples.startBrowserAudition(zones, QStringLiteral("Drums"));
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 1/5")));
    finishPlaying(0);
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 2/5")));
    finishPlaying(1);
    ASSERT_TRUE(
        test::waitFor([this] { return samples.samplePlaybackState().startsWith("Nicht vorhörbar: "); }));
    // The text has to be longer than its prefix, so an error without a cause would fail here.
    EXPECT_GT(samples.samplePlaybackState().size(), QStringLiteral("Nicht vorhörbar: ").size());
    EXPECT_FALSE(samples.sampleTaskRunning());
    EXPECT_FALSE(samples.samplePreparing());
    settle();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(players->count(), 2u); // zones 4 and 5 were never built
    // An earlier zone stays loaded. This differs from a failed single preparation, which leaves no
    // preview.
    EXPECT_TRUE(samples.canPlayPreparedSample());
}

TEST_F(SampleControllerTest, StopWhileAZoneIsBuiltStoresNothingAndAnEmptyListOnlyStops) {
    writeBank();
    samples.startBrowserAudition(bankZones(), QStringLiteral("Pad"));
    // Follows the start at once, so the first zone is stopped during its preparation. Its result
    // has to be dropped when it arrives, which the settle() and the clock below give it time to
    // do.
    samples.stopBrowserAudition();
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Gestoppt"));
    EXPECT_FALSE(samples.sampleTaskRunning());
    settle();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Gestoppt"));
    EXPECT_FALSE(samples.preview());

    std::vector<SampleBrowserZone> unplayable = bankZones();
    for (SampleBrowserZone& zone : unplayable) {
        zone.issue = "Übersprungene Zone";
    }
    // The last recorded state is already "Gestoppt". Without clearing, the recorder would swallow
    // the repeat and the list would prove nothing.
    states.clear();
    samples.startBrowserAudition(unplayable, QStringLiteral("Pad"));
    // With no playable zone left, the call ends after the stop and never reaches a preparing
    // state.
    EXPECT_EQ(states, QStringList{"Gestoppt"});
    EXPECT_FALSE(samples.sampleTaskRunning());
}

TEST_F(SampleControllerTest, ASecondStartSilencesTheFirstWhichWritesNothingMore) {
    writeBank();
    const std::vector<SampleBrowserZone> zones = bankZones();
    samples.startBrowserAudition({zones[0], zones[1]}, QStringLiteral("Erste"));
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 1/2")));
    samples.startBrowserAudition({zones[2]}, QStringLiteral("Zweite"));
    // The first run falls silent within the call itself and not only when the new zone is ready.
    EXPECT_FALSE(players->at(0)->playing);
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 1/1")));
    EXPECT_TRUE(samples.sampleName().startsWith(QStringLiteral("Zweite · ")));
    // Index 1 is the player of the second run; the first run opened index 0.
    finishPlaying(1);
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Wiedergabe beendet"));
    settle();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(players->count(), 2u); // the first run built no second zone
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Wiedergabe beendet"));
}

TEST_F(SampleControllerTest, APreparedPreviewPlaysOnStartOnceAtATimeAndStopRewindsIt) {
    writeBank();
    const std::vector<SampleBrowserZone> zones = bankZones();
    // Set before any preview exists, so the value has to be remembered and given to the player
    // made later.
    samples.setPreviewVolume(0.25);
    samples.prepareManualSample(*zones[0].fileURL, folder.path());
    samples.prepareManualSample(*zones[1].fileURL, folder.path()); // the first is dropped
    ASSERT_TRUE(waitForState(QStringLiteral("Bereit · Start drücken")));
    EXPECT_EQ(samples.sampleName(), QString::fromStdString(zones[1].fileURL->filename().string()));
    // Gives the dropped first preparation time to end. If its late result replaced the preview,
    // the playback checks below would run against that state.
    settle();
    ASSERT_TRUE(samples.preview());

    samples.playPreparedSample();
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Wiedergabe"));
    EXPECT_FALSE(samples.canPlayPreparedSample());
    // Index 0 cannot be relied on here: the dropped preparation may have opened a player too,
    // before or after this one.
    const std::shared_ptr<PlayerLog::State> prepared = players->playingOne();
    ASSERT_TRUE(prepared);
    EXPECT_FLOAT_EQ(prepared->volume, 0.25f);
    // The count of plays stays at 1, so a second press neither restarts nor doubles the sound.
    samples.playPreparedSample(); // ignored while playing
    EXPECT_EQ(prepared->plays, 1);
    finishPlaying(prepared);
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Wiedergabe beendet"));

    // Stop after a replay keeps the preview loaded, so Start is available again without a new
    // preparation.
    samples.playPreparedSample();
    samples.stopBrowserAudition();
    EXPECT_FALSE(prepared->playing);
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Gestoppt"));
    EXPECT_TRUE(samples.canPlayPreparedSample());
    // With a preview loaded, a new volume reaches its player at once and does not wait for the
    // next start.
    samples.setPreviewVolume(0.75);
    EXPECT_FLOAT_EQ(prepared->volume, 0.75f);
}

TEST_F(SampleControllerTest, ALoaderErrorLeavesNoPreviewAndAPreparationStopsAnAudition) {
    writeBank();
    samples.startBrowserAudition(bankZones(), QStringLiteral("Pad"));
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 1/4")));
    // The loader runs in the background. What it throws must end up as the state text and not
    // escape, and since it throws before a player is opened, the count below stays at 1.
    samples.prepareSamplePreview(QStringLiteral("Kaputt"), []() -> std::shared_ptr<KSFPreview> {
        throw SampleReadError::invalidReference();
    });
    // The audition is stopped and its preview released as soon as the preparation begins, so
    // nothing old can be played while the new one is built.
    EXPECT_FALSE(players->at(0)->playing);
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Bereite Vorschau vor …"));
    EXPECT_FALSE(samples.preview());
    ASSERT_TRUE(
        test::waitFor([this] { return samples.samplePlaybackState().startsWith("Nicht vorhörbar: "); }));
    EXPECT_EQ(samples.samplePlaybackState(),
              QStringLiteral("Nicht vorhörbar: ") +
                  QString::fromStdString(SampleReadError::invalidReference().description()));
    EXPECT_FALSE(samples.canPlayPreparedSample());
    // Ends the player of the stopped audition and polls. If that run were still followed, it would
    // go on to its second zone and open another player.
    finishPlaying(0);
    settle();
    EXPECT_EQ(players->count(), 1u);
}

// --- the trees ---

TEST_F(SampleControllerTest, ASourceWithoutItsLoadScriptShowsOnlyThatIssue) {
    // Only the PCG is written, without the load script that writeBank() would put beside it.
    pcg = tessaro::test::PCGFixture::minimal().write(folder.path(), "Live.PCG");
    source.open(pcg, std::nullopt);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    // The flag selects the side: false is the tree of the open source, true the tree of the
    // comparison target.
    samples.refreshSampleBrowser(false);
    EXPECT_TRUE(samples.side(false).loading);
    ASSERT_TRUE(test::waitFor([this] { return !samples.side(false).loading; }));
    EXPECT_TRUE(samples.side(false).banks.empty());
    // The missing script is reported as an issue line that names the PCG, and the read still ends
    // normally.
    EXPECT_EQ(samples.side(false).issues,
              std::vector<std::string>{"Live.PCG: keine lokale KSC-Datei vorhanden."});
}

TEST_F(SampleControllerTest, OnlyTheLastOfTwoQuickSourceReadsIsApplied) {
    openSource();
    QSignalSpy changes(&samples, &SampleController::sideChanged);
    samples.refreshSampleBrowser(false);
    samples.refreshSampleBrowser(false);
    EXPECT_EQ(changes.count(), 2); // each start shows the side loading
    ASSERT_TRUE(test::waitFor([this] { return !samples.side(false).loading; }));
    settle();
    // Two starts and one applied result make three. The overtaken read gives no signal, since a
    // fourth would mean it had been applied too.
    EXPECT_EQ(changes.count(), 3);
    ASSERT_EQ(samples.side(false).banks.size(), 1u);
    EXPECT_EQ(samples.side(false).banks[0].multisamples.size(), 2u);
    EXPECT_TRUE(samples.side(false).issues.empty());
}

TEST_F(SampleControllerTest, TheTargetTreeStaysWhileTheSameContextReloadsAndAStaleReadIsDropped) {
    writeBank();
    // The comparison consists of a mode and an optional file. A change in either makes another
    // context.
    compared = {1, pcg};
    samples.refreshSampleBrowser(true);
    ASSERT_TRUE(test::waitFor([this] { return !samples.side(true).loading; }));
    ASSERT_EQ(samples.side(true).banks.size(), 1u);
    EXPECT_FALSE(samples.targetSampleMemory()); // no project: no memory

    samples.refreshSampleBrowser(true); // same context: the tree stays while loading
    EXPECT_TRUE(samples.side(true).loading);
    EXPECT_EQ(samples.side(true).banks.size(), 1u);
    // The read under way now belongs to a context that is no longer current. Its result is
    // dropped, and since no new read was requested the side goes on showing the old tree as
    // loading.
    compared = {0, std::nullopt}; // the mode changes before the read ends
    settle();
    EXPECT_TRUE(samples.side(true).loading);
    EXPECT_EQ(samples.side(true).banks.size(), 1u);

    // The old tree belongs to the other file, so it must not stay visible under the new mode, not
    // even while loading.
    samples.refreshSampleBrowser(true); // another context empties the tree at once
    EXPECT_TRUE(samples.side(true).banks.empty());
    ASSERT_TRUE(test::waitFor([this] { return !samples.side(true).loading; }));
    EXPECT_TRUE(samples.side(true).banks.empty()); // "Mein Projekt" without a project
    EXPECT_TRUE(samples.side(true).issues.empty());
}

// The project's planned memory is read beside the compared bank; when that read fails, the bank read fine
// stays and the failure is one more issue line.
TEST_F(SampleControllerTest, AFailedMemoryReadKeepsTheComparedBankAndAddsItsError) {
    writeBank();
    tessaro::test::PlacementRun run;
    tessaro::test::PCGFixture played = tessaro::test::placementSource("Gone", {17}, {tessaro::test::program(17, 0)});
    // The project needs a placed slot that uses this source, so that working out its planned
    // memory has to read the file.
    const SourceVersion gone = run.addSource("Gone", played);
    run.addSlot(gone, played, 0, 0);
    run.store({});
    // Removed only after the project was stored. The document still loads without the file, and
    // the gap shows first when the memory is worked out.
    fs::remove(run.folder / "Gone" / "Gone.PCG");
    project.loadDraftProject({"Tessaro", "--project", run.document.string()});
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    ASSERT_TRUE(project.project());

    // The compared bank lies in a different folder than the project's sources, so removing the
    // file above cannot affect it.
    compared = {1, pcg};
    samples.refreshSampleBrowser(true);
    ASSERT_TRUE(test::waitFor([this] { return !samples.side(true).loading; }));
    EXPECT_EQ(samples.side(true).banks.size(), 1u);
    // Without a project the memory figure is missing too, but no issue is added. Here a project
    // exists and its read failed, so the user is told.
    ASSERT_EQ(samples.side(true).issues.size(), 1u);
    EXPECT_FALSE(samples.side(true).issues[0].empty());
    EXPECT_FALSE(samples.targetSampleMemory());
}

// A target read belongs to the state of the project it started from: a read that ends after the project
// changed is dropped, one that ends on the same state is applied with the project's memory figure.
TEST_F(SampleControllerTest, ATargetReadIsAppliedOnlyToTheProjectStateItStartedFrom) {
    writeBank();
    tessaro::test::PlacementRun run;
    tessaro::test::PCGFixture played = tessaro::test::placementSource("Kept", {17}, {tessaro::test::program(17, 0)});
    const SourceVersion kept = run.addSource("Kept", played);
    run.addSlot(kept, played, 0, 0);
    run.store({});
    project.loadDraftProject({"Tessaro", "--project", run.document.string()});
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    ASSERT_TRUE(project.project());
    compared = {1, pcg};

    samples.refreshSampleBrowser(true);
    // Works on a copy, so the session sees the change only when the project is adopted. Renaming a
    // setlist is enough to make it another state, although it has no bearing on samples.
    KronosProject changed = *project.project();
    changed.draftSetlists[0].name = "Anders";
    project.adoptReloadedProject(changed);
    // The read may finish during this wait, but its result must not be applied. The side stays in
    // its loading state until a new read is requested, as below.
    settle();
    EXPECT_TRUE(samples.side(true).loading) << "read for the state before the change";
    EXPECT_FALSE(samples.targetSampleMemory());

    samples.refreshSampleBrowser(true);
    ASSERT_TRUE(test::waitFor([this] { return !samples.side(true).loading; }));
    EXPECT_EQ(samples.side(true).banks.size(), 1u);
    EXPECT_TRUE(samples.side(true).issues.empty());
    // The figure is there because the project's source file still exists, unlike in the failing
    // case before.
    EXPECT_TRUE(samples.targetSampleMemory());
}

TEST_F(SampleControllerTest, ChangingTheComparisonStopsTheAudition) {
    writeBank();
    samples.startBrowserAudition(bankZones(), QStringLiteral("Pad"));
    ASSERT_TRUE(waitForState(QStringLiteral("Wiedergabe · Sample 1/4")));
    // Calling this with an equal comparison must not interrupt the sound, so it can be called
    // whenever a change is merely possible.
    samples.comparisonMayHaveChanged(); // nothing changed
    EXPECT_TRUE(players->at(0)->playing);
    // The mode stays 1 and only the file goes away, which already counts as a change.
    compared = {1, std::nullopt};
    samples.comparisonMayHaveChanged();
    EXPECT_FALSE(players->at(0)->playing);
    EXPECT_EQ(samples.samplePlaybackState(), QStringLiteral("Gestoppt"));
}

TEST(SampleBrowserSearch, MatchesNamesFilesZonesAndExactNumbers) {
    const auto zone = [](std::string file, std::optional<std::string> display) {
        SampleBrowserZone made;
        made.filename = std::move(file);
        // Without a display name the zone keeps no file info at all, so the search also has to
        // cope with zones that have only a file name.
        if (display) {
            made.info = KSFInfo{};
            made.info->displayName = *display;
        }
        return made;
    };
    SampleBrowserBank bank;
    // The numbers 5 and 15 are chosen so that a search by substring would be caught: "5" may find
    // the first only. The third entry has no number, no zones and an issue, and can be found by
    // its name, by its file or by "-1".
    bank.multisamples = {
        {"/bank/PNO.KMP", 5, "Piano", {zone("PIANO-A.KSF", "Grand Low")}, std::nullopt},
        {"/bank/STR.KMP", 15, "Strings", {zone("STR-A.KSF", std::nullopt)}, std::nullopt},
        {"/bank/Odd.KMP", std::nullopt, "Lost", {}, std::string("KMP-Datei fehlt")},
    };
    // One search object answers all the queries below, so no query may leave anything behind that
    // changes the next answer.
    const SampleBrowserSearch search(std::span<const SampleBrowserBank>(&bank, 1));
    const std::vector<std::pair<QString, std::vector<bool>>> cases = {
        {"", {true, true, true}},
        {"5", {true, false, false}},       // a number matches exactly, and no text holds a 5
        {"-1", {false, false, true}},      // every multisample without a number
        {"grand l", {true, false, false}}, // part of a zone's display name
        {"str-", {false, true, false}},    // a zone's file name, ignoring letter case
        {"odd.kmp", {false, false, true}}, // the KMP's file name
        {"PIANO", {true, false, false}},
        {QString(QChar(0xFFFF)), {false, false, false}},
    };
    for (const auto& [query, expected] : cases) {
        // The answer holds one list per bank and in it one flag per multisample, in bank order.
        // With a single bank, the expected flags are wrapped in one outer list.
        EXPECT_EQ(search.passing(query), std::vector<std::vector<bool>>{expected}) << query.toStdString();
    }
}

} // namespace
} // namespace tessaro::app
