#pragma once

#include "Samples/AudioFilePlayer.h"
#include "Samples/SampleAudition.h"
#include "Samples/SampleBrowserBank.h"
#include "Target/TargetSampleMemory.h"
#include "Tessaro/Common/RefreshClock.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Samples/SampleBrowserSearch.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

// Makes the preview of a sample off the interface thread; it holds only values, never the window.
using SampleLoader = std::function<std::shared_ptr<KSFPreview>()>;
// Gives the player a preview plays through; the window answers with the platform's player.
using AudioPlayerFactory = std::function<std::unique_ptr<AudioFilePlayer>()>;

// A decimal number as typed into a field: an optional single "+" or "-", then one or more digits and
// nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parsedSampleNumber(const QString& text);

// What the target side of the sample browser compares with: mode 0 the working project's planned samples
// ("Mein Projekt"), mode 1 the bank beside a PCG file ("Ziel-PCG"), `url` that file when one is chosen.
struct SampleComparison {
    int mode = 0;
    std::optional<std::filesystem::path> url;

    bool operator==(const SampleComparison&) const = default;
};

// One side of the sample browser: its bank tree, its problem lines, whether a read is under way, the
// pane's search text and the KMP paths of its expanded multisamples (kept across reads).
struct SampleBrowserSide {
    std::vector<SampleBrowserBank> banks;
    std::vector<std::string> issues; // German; views translate each line
    SampleBrowserSearch search;      // over `banks`
    bool loading = false;
    QString query;
    std::set<std::string> expanded;
    // Raised whenever `banks` change, so that a view rebuilds its tree only then and merely filters on a
    // keystroke or an expansion.
    std::uint64_t revision = 0;
};

// The samples of the window: the two sample-bank trees (the open source's local bank, and the working
// project's planned samples or the bank beside a compared PCG) and the one preview slot through which
// every sample is heard. The slot holds one preview, one run token and at most one running task (an
// audition of zones one after another, a preparation or a playback); every start stops the previous
// one first, and a task writes only while the token it started with is current. Builds run as quiet
// background work, playing ends are noticed by polling the player every 0.1 s on the clock.
// Interface thread only.
class SampleController : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollInterval{100};

    SampleController(TaskRunner& tasks, SourceSession& source, ProjectSession& project, RefreshClock& clock,
                     AudioPlayerFactory players, QObject* parent = nullptr);
    ~SampleController() override;

    // Where the comparison comes from; until it is given, mode 0 without a file.
    void setComparison(std::function<SampleComparison()> comparison);
    SampleComparison comparison() const;
    // Tells that the comparison may have changed: a changed mode or file stops the audition.
    void comparisonMayHaveChanged();
    // Reads the target side whenever the window's target-samples refresh runs (after its 0.3 s wait).
    void registerTargetRefresh(WindowRefreshes& refreshes);

    // --- the preview slot ---
    const std::shared_ptr<KSFPreview>& preview() const noexcept { return preview_; }
    // The title line, shown verbatim; empty before anything was prepared.
    const QString& sampleName() const noexcept { return sampleName_; }
    // The German state line ("Bereit" at first); views translate it whole.
    const QString& samplePlaybackState() const noexcept { return samplePlaybackState_; }
    bool samplePreparing() const noexcept { return samplePreparing_; }
    // Whether an audition, a preparation or a playback task runs.
    bool sampleTaskRunning() const noexcept { return taskRunning_; }
    // Start is offered only for a loaded preview while no task of the slot runs.
    bool canPlayPreparedSample() const noexcept { return preview_ && !samplePreparing_ && !taskRunning_; }
    double previewVolume() const noexcept { return previewVolume_; }
    // Clamped to 0…1; the loaded preview takes it at once, and every preview built later starts with it.
    void setPreviewVolume(double volume);
    // Retitles the preview (a multisample opened for its samples) and tells the state line a sentence of
    // its own (German); neither touches what plays.
    void setSampleName(const QString& name);
    void setSamplePlaybackState(const QString& state) { setState(state); }

    // Plays the zones whose canPreview() holds one after another, each built off the interface thread
    // when its turn comes. A zone that cannot be built ends the run with "Nicht vorhörbar: " and the
    // error's sentence, a zone that was not heard (see AudioFilePlayer::failure) with "Wiedergabe nicht
    // möglich: " and the cause; "Wiedergabe beendet" follows only zones that were heard. No playable zone
    // only stops what played.
    void startBrowserAudition(const std::vector<SampleBrowserZone>& zones, const QString& title);
    // Cancels the slot's task, takes a new token, stops (and rewinds) the loaded preview, which stays,
    // and says "Gestoppt".
    void stopBrowserAudition();
    // Empties the slot and runs `loader` off the interface thread; its preview is loaded silently
    // ("Bereit · Start drücken"), its error shown as "Nicht vorhörbar: …".
    void prepareSamplePreview(const QString& title, SampleLoader loader);
    // Prepares the KSF file `sample`, titled with its file name, with audio resolved below `root`.
    void prepareManualSample(const std::filesystem::path& sample, const std::filesystem::path& root);
    // Plays the loaded preview; ignored without one or while a task of the slot runs. Ends with
    // "Wiedergabe beendet", or "Wiedergabe nicht möglich: " and the cause when it was not heard.
    void playPreparedSample();

    // --- stereo pair and file tools ---
    const QString& stereoLeftNumber() const noexcept { return stereoLeftNumber_; }
    const QString& stereoRightNumber() const noexcept { return stereoRightNumber_; }
    const QString& stereoZoneNumber() const noexcept { return stereoZoneNumber_; }
    void setStereoLeftNumber(const QString& text) { stereoLeftNumber_ = text; }
    void setStereoRightNumber(const QString& text) { stereoRightNumber_ = text; }
    void setStereoZoneNumber(const QString& text) { stereoZoneNumber_ = text; }

    // "Stereo vorbereiten": with an open source and three valid numbers, prepares the preview titled
    // "Stereo <left>/<right>, Zone <zone>"; otherwise says "Bitte gültige MNO1-Nummern und eine Zone
    // eingeben.". The loader refuses a source changed since it was opened and a zone the pair lacks.
    void openStereoPreview();
    // The file chosen in "KSF öffnen …": prepares its preview when a source is open; does nothing otherwise.
    void openSampleFile(const std::filesystem::path& sample);

    // --- the two trees ---
    const SampleBrowserSide& side(bool target) const noexcept { return target ? target_ : source_; }
    // Plan mode memory of the target side; none for a PCG without a project or after a failed read.
    const std::optional<TargetSampleMemory>& targetSampleMemory() const noexcept { return targetMemory_; }
    // The text of what the target tree on screen was read for: project file, project id, mode and, in
    // mode 1, the compared file.
    QString targetContextKey() const;
    // Reads one side off the interface thread and applies the result only while its request is the
    // newest and, for the target side, while project, project file and mode are those it started from.
    // Cancelled and stale reads leave no trace.
    void refreshSampleBrowser(bool target);
    // The source side follows `key` (the window's source browser key) while the sample workspace is shown:
    // showing it, and every change of the key while shown, reads the source side at once.
    void setSourceBrowserKey(std::function<QString()> key);
    void setSourceSideShown(bool shown);
    void sourceBrowserKeyMayHaveChanged();

    void setQuery(bool target, const QString& query);
    void setExpanded(bool target, const std::string& kmpPath, bool expanded);

Q_SIGNALS:
    // Emitted after any field of the preview slot changed; the preview bar shows them again.
    void previewChanged();
    // Emitted after one side's tree, issues, loading flag, query or expansion changed.
    void sideChanged(bool target);

private:
    struct Audition;
    struct TreeRead;

    void setState(const QString& state);
    void buildNextZone(const std::shared_ptr<Audition>& run);
    void pollAudition(const std::shared_ptr<Audition>& run);
    void pollPlayback(std::uint64_t token);
    // After a playback ended: when its player says it was not heard, ends the slot's task with
    // "Wiedergabe nicht möglich: " and the cause, and answers true.
    bool reportedPlaybackFailure();
    // The start of a read on the interface thread; returns the work that reads in the background.
    RefreshWork beginRead(bool target);
    void apply(bool target, const std::shared_ptr<TreeRead>& read);
    // Whether the window shows `project` (null: no project), a state read from earlier.
    bool showsProject(const std::shared_ptr<const KronosProject>& project) const;

    TaskRunner& tasks_;
    SourceSession& sourceSession_;
    ProjectSession& project_;
    RefreshClock& clock_;
    AudioPlayerFactory players_;
    std::function<SampleComparison()> comparison_;
    SampleComparison lastComparison_;
    std::function<QString()> sourceKey_;
    std::optional<QString> shownSourceKey_;

    std::shared_ptr<KSFPreview> preview_;
    QString sampleName_;
    QString samplePlaybackState_ = QStringLiteral("Bereit");
    bool samplePreparing_ = false;
    bool taskRunning_ = false;
    double previewVolume_ = 0.5;
    std::uint64_t auditionID_ = 0;
    std::unique_ptr<RefreshClock::Wait> poll_;

    QString stereoLeftNumber_;
    QString stereoRightNumber_;
    QString stereoZoneNumber_ = QStringLiteral("0");

    SampleBrowserSide source_;
    SampleBrowserSide target_;
    std::optional<TargetSampleMemory> targetMemory_;
    std::optional<QString> targetContext_;
    std::uint64_t sourceRequest_ = 0;
    std::uint64_t targetRequest_ = 0;
};

} // namespace tessaro::app
