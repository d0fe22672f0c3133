/*
 * Runs a single preview slot and reads the sample banks for the source and target trees. Slow work
 * goes to TaskRunner, and its callback compares a token with the current counter before it touches
 * any member, so late results are dropped. An audition alternates between buildNextZone and
 * pollAudition until its zones are used up, while prepareSamplePreview only loads a sample and
 * leaves the start to playPreparedSample. Both share preview_, auditionID_ and one task key, so
 * starting one ends the other. A tree read passes through beginRead, the background work it
 * returns, and finally apply.
 */
#include "Tessaro/Samples/SampleController.h"

#include "CompactExport/ProjectSamplePreview.h"
#include "Project/SourceFingerprint.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/SampleReadError.h"
#include "Samples/StereoKMPPairReader.h"
#include "Services/AppLocalization.h"
#include "Support/Cancellation.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <QStringList>
#include <algorithm>
#include <charconv>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

// The stereo pair's zone made audible, read only while the source is still the one opened.
std::shared_ptr<KSFPreview> stereoPreview(const fs::path& pcg, const SourceVersion& version,
                                          std::int64_t left, std::int64_t right, std::int64_t zone,
                                          const fs::path& sourceRoot, const AudioPlayerFactory& players) {
    // Comes before any bank file is read: the two numbers and the zone were entered for the opened
    // version of the PCG, and another version could give them a different meaning.
    SourceFingerprint::verify(version, pcg);
    fs::path script = pcg;
    script.replace_extension("KSC");
    const KSCSamplingIndex index = KSCSamplingReader::read(script);
    const StereoKMPPair pair = StereoKMPPairReader::read(left, right, index.bankUUID, version.id, script);
    // Valid zones run from 0 to size - 1: a pair with 3 samples accepts 0, 1 and 2 and refuses 3.
    // The sign is tested first because the comparison with size() is unsigned.
    if (zone < 0 || static_cast<std::uint64_t>(zone) >= pair.samples.size()) {
        throw SampleReadError::invalidReference();
    }
    const StereoSamplePair& sample = pair.samples[static_cast<std::size_t>(zone)];
    auto preview = std::make_shared<KSFPreview>(sample.leftInfo, sample.rightInfo, sourceRoot, players());
    throwIfCancelled();
    return preview;
}

// An audition and a prepared preview both run under this key, so one cancel in stopBrowserAudition
// reaches either. The two tree reads have keys of their own and can be cancelled independently.
const QString kAuditionKey = QStringLiteral("sampleAudition");
const QString kSourceReadKey = QStringLiteral("sourceSampleBanks");
const QString kTargetReadKey = QStringLiteral("targetSampleBanks");

QString samplePathText(const std::optional<fs::path>& path) {
    return path ? QString::fromStdString(path->string()) : QString();
}

// The issue line of a PCG without its load script "<stem>.KSC" beside it: it has no sample bank of its
// own. None when the script is there.
std::optional<std::string> missingScriptIssue(const fs::path& pcg) {
    fs::path script = pcg;
    script.replace_extension("KSC");
    // The error_code overload keeps exists from throwing. A path that cannot be examined yields
    // false and is therefore reported like a missing script.
    std::error_code ignored;
    if (fs::exists(script, ignored)) {
        return std::nullopt;
    }
    return QStringLiteral("%1: keine lokale KSC-Datei vorhanden.")
        .arg(QString::fromStdString(pcg.filename().string()))
        .toStdString();
}

// The banks beside `files` (at most one): a PCG without its load script and an unreadable bank each
// become one issue line; only a cancellation ends the read.
void readBanks(const std::vector<fs::path>& files, std::vector<SampleBrowserBank>& banks,
               std::vector<std::string>& issues) {
    for (const fs::path& pcg : files) {
        throwIfCancelled();
        const QString name = QString::fromStdString(pcg.filename().string());
        if (std::optional<std::string> missing = missingScriptIssue(pcg)) {
            issues.push_back(std::move(*missing));
            continue;
        }
        try {
            banks.push_back(SampleBrowserBank::read(pcg));
        } catch (const Cancelled&) {
            // Must stand before the catch-all, which would otherwise turn a cancellation into an
            // issue line and let the read carry on.
            throw;
        } catch (...) {
            issues.push_back(
                QStringLiteral("%1: %2").arg(name, describe(std::current_exception())).toStdString());
        }
    }
}

} // namespace

// Accepts an optional sign followed by ASCII digits and nothing else: "+7" gives 7 and "-3" gives
// -3, while "12a" and " 12" give none. Surrounding spaces are not trimmed.
std::optional<std::int64_t> parsedSampleNumber(const QString& text) {
    const std::string digits = text.toStdString();
    std::size_t start = 0;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        start = 1;
    }
    // Catches the empty text (0 == 0) as well as a lone sign (1 == 1). Past this point digits[0]
    // exists, which the from_chars setup below relies on.
    if (start == digits.size()) {
        return std::nullopt;
    }
    // Checking each character also refuses "+-5"; with only the plus skipped, from_chars would
    // read that as -5.
    for (std::size_t index = start; index < digits.size(); ++index) {
        if (digits[index] < '0' || digits[index] > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes a minus sign but no plus sign.
    const char* first = digits.data() + (digits[0] == '+' ? 1 : 0);
    const char* last = digits.data() + digits.size();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Only digits are left here, so the error that remains is overflow: 9223372036854775808 is one
    // above the int64 maximum and gives none.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// One audition: the playable zones, the title, the token it writes under and the zone built next.
struct SampleController::Audition {
    // Compared with auditionID_ in each step; once the two differ, the run has been replaced or
    // stopped and must not write any state.
    std::uint64_t token = 0;
    std::vector<SampleBrowserZone> zones;
    QString title;
    // Index from 0 of the zone to build; it moves on only after that zone's playback has been
    // started.
    std::size_t next = 0;
};

// One read of a side, as captured when it started: what its result may be applied to.
struct SampleController::TreeRead {
    bool target = false;
    std::uint64_t token = 0;
    std::shared_ptr<const KronosProject> project; // the state read from; null without a project
    std::optional<fs::path> projectURL;
    int mode = 0;
    // What the read found.
    std::vector<SampleBrowserBank> banks;
    // Partial problems, shown beside whatever banks were read.
    std::vector<std::string> issues;
    std::optional<TargetSampleMemory> memory;
    // Set when the main read failed as a whole; apply then ignores the banks above and keeps those
    // on screen.
    std::optional<std::string> error;
};

SampleController::SampleController(TaskRunner& tasks, SourceSession& source, ProjectSession& project,
                                   RefreshClock& clock, AudioPlayerFactory players, QObject* parent)
    : QObject(parent), tasks_(tasks), sourceSession_(source), project_(project), clock_(clock),
      players_(std::move(players)) {}

SampleController::~SampleController() {
    // The callbacks and the apply step capture this, so work still under way is cancelled before
    // the members go.
    tasks_.cancel(kAuditionKey);
    tasks_.cancel(kSourceReadKey);
    tasks_.cancel(kTargetReadKey);
}

void SampleController::setComparison(std::function<SampleComparison()> comparison) {
    comparison_ = std::move(comparison);
    // Takes the present value as the baseline, so that installing the callback does not itself
    // count as a change and stop an audition.
    lastComparison_ = this->comparison();
}

SampleComparison SampleController::comparison() const {
    return comparison_ ? comparison_() : SampleComparison{};
}

void SampleController::comparisonMayHaveChanged() {
    SampleComparison now = comparison();
    if (now == lastComparison_) {
        return;
    }
    lastComparison_ = std::move(now);
    stopBrowserAudition();
}

void SampleController::registerTargetRefresh(WindowRefreshes& refreshes) {
    // Uses the same beginRead as refreshSampleBrowser, but leaves it to the window's refresh to
    // run the work and its apply step.
    refreshes.addStep(WindowRefresh::targetSamples, [this] { return beginRead(true); });
}

// --- the preview slot ---

void SampleController::setState(const QString& state) {
    samplePlaybackState_ = state;
    Q_EMIT previewChanged();
}

void SampleController::setPreviewVolume(double volume) {
    // Values outside 0 to 1 are clamped, so 1.5 becomes 1.0. The result is kept even without a
    // preview and given to the next one when it is loaded.
    previewVolume_ = std::clamp(volume, 0.0, 1.0);
    if (preview_) {
        preview_->setVolume(static_cast<float>(previewVolume_));
    }
    Q_EMIT previewChanged();
}

void SampleController::setSampleName(const QString& name) {
    sampleName_ = name;
    Q_EMIT previewChanged();
}

// Ends whatever occupies the slot but keeps preview_, so a loaded sample can be started again with
// playPreparedSample.
void SampleController::stopBrowserAudition() {
    tasks_.cancel(kAuditionKey);
    poll_.reset();
    taskRunning_ = false;
    // Cancelling alone is not enough: a finished result may already be on its way to its callback.
    // The new number makes that callback, and any poll still pending, return without effect.
    ++auditionID_;
    if (preview_) {
        preview_->stop();
    }
    samplePreparing_ = false;
    setState(QStringLiteral("Gestoppt"));
}

void SampleController::startBrowserAudition(const std::vector<SampleBrowserZone>& zones,
                                            const QString& title) {
    stopBrowserAudition();
    auto run = std::make_shared<Audition>();
    std::copy_if(zones.begin(), zones.end(), std::back_inserter(run->zones),
                 [](const SampleBrowserZone& zone) { return zone.canPreview(); });
    // Without a playable zone the slot simply stays at the "Gestoppt" that the stop above has set.
    if (run->zones.empty()) {
        return;
    }
    run->title = title;
    run->token = ++auditionID_;
    taskRunning_ = true;
    buildNextZone(run);
}

// Builds the zone at run->next in the background, plays it and hands over to pollAudition, which
// calls back here when the sound has ended. With 3 zones the states count 1/3, 2/3 and 3/3, and
// the fourth call finds next == count and closes the run.
void SampleController::buildNextZone(const std::shared_ptr<Audition>& run) {
    if (run->token != auditionID_) {
        return;
    }
    const std::size_t count = run->zones.size();
    if (run->next == count) {
        taskRunning_ = false;
        setState(QStringLiteral("Wiedergabe beendet"));
        return;
    }
    const SampleBrowserZone& zone = run->zones[run->next];
    if (!zone.fileURL) {
        return;
    }
    const std::size_t position = run->next + 1;
    samplePreparing_ = true;
    // Assigned directly instead of through setSampleName, so that the setState below announces
    // name and state with one signal.
    sampleName_ = run->title + QStringLiteral(" · ") + QString::fromStdString(zone.filename);
    setState(QStringLiteral("Bereite Sample %1/%2 vor …").arg(position).arg(count));
    tasks_.runQuietly<std::shared_ptr<KSFPreview>>(
        kAuditionKey,
        [file = *zone.fileURL, root = zone.sourceRoot, players = players_] {
            return std::make_shared<KSFPreview>(file, root, players());
        },
        [this, run, position, count](TaskOutcome<std::shared_ptr<KSFPreview>> outcome) {
            // Tested again because the run may have been stopped or replaced while the zone was
            // being built.
            if (outcome.cancelled || run->token != auditionID_) {
                return;
            }
            samplePreparing_ = false;
            if (outcome.error) {
                // One unreadable zone ends the whole run; the zones after it are not tried.
                taskRunning_ = false;
                setState(QStringLiteral("Nicht vorhörbar: %1").arg(describe(outcome.error)));
                return;
            }
            if (preview_) {
                preview_->stop();
            }
            preview_ = std::move(*outcome.value);
            preview_->setVolume(static_cast<float>(previewVolume_));
            setState(QStringLiteral("Wiedergabe · Sample %1/%2").arg(position).arg(count));
            preview_->play();
            ++run->next;
            pollAudition(run);
        });
}

// Looks at the player every kPollInterval until it falls silent, then either reports a failure or
// goes on to the next zone. The shared run keeps the zone list alive between polls.
void SampleController::pollAudition(const std::shared_ptr<Audition>& run) {
    if (run->token != auditionID_) {
        return;
    }
    if (preview_ && preview_->player().isPlaying()) {
        // Held in poll_ so that stopBrowserAudition can drop the scheduled check.
        poll_ = clock_.after(kPollInterval, [this, run] { pollAudition(run); });
        return;
    }
    // Asked only once nothing is playing, because a failed player and one that has reached its end
    // both look silent.
    if (reportedPlaybackFailure()) {
        return;
    }
    buildNextZone(run);
}

bool SampleController::reportedPlaybackFailure() {
    const std::optional<std::string> failure = preview_ ? preview_->player().failure() : std::nullopt;
    if (!failure) {
        return false;
    }
    // What could not be heard once will not be heard for the next zone either: the run ends here.
    taskRunning_ = false;
    setState(QStringLiteral("Wiedergabe nicht möglich: %1").arg(QString::fromStdString(*failure)));
    return true;
}

void SampleController::prepareSamplePreview(const QString& title, SampleLoader loader) {
    stopBrowserAudition();
    // Unlike a plain stop, this drops the old sample, so a failed load leaves the slot empty
    // instead of offering the previous sound under the new title.
    preview_.reset();
    const std::uint64_t token = ++auditionID_;
    samplePreparing_ = true;
    // Also set while loading, which makes playPreparedSample refuse until the sample is ready; the
    // callback clears it before it reports success or failure.
    taskRunning_ = true;
    sampleName_ = title;
    setState(QStringLiteral("Bereite Vorschau vor …"));
    tasks_.runQuietly<std::shared_ptr<KSFPreview>>(
        kAuditionKey, std::move(loader), [this, token](TaskOutcome<std::shared_ptr<KSFPreview>> outcome) {
            if (outcome.cancelled || token != auditionID_) {
                return;
            }
            samplePreparing_ = false;
            taskRunning_ = false;
            if (outcome.error) {
                setState(QStringLiteral("Nicht vorhörbar: %1").arg(describe(outcome.error)));
                return;
            }
            preview_ = std::move(*outcome.value);
            preview_->setVolume(static_cast<float>(previewVolume_));
            setState(QStringLiteral("Bereit · Start drücken"));
        });
}

void SampleController::prepareManualSample(const fs::path& sample, const fs::path& root) {
    // Files are reached through the ordinary file system here; there is no scoped access to begin.
    prepareSamplePreview(
        QString::fromStdString(sample.filename().string()),
        [sample, root, players = players_] { return std::make_shared<KSFPreview>(sample, root, players()); });
}

void SampleController::playPreparedSample() {
    // Does nothing while something loads or plays. After an audition has ended or been stopped,
    // the slot still holds its last loaded zone, and that is what plays.
    if (!preview_ || taskRunning_) {
        return;
    }
    // A fresh number ends polls of an earlier playback, so only one chain of checks follows the
    // player.
    const std::uint64_t token = ++auditionID_;
    taskRunning_ = true;
    preview_->play();
    setState(QStringLiteral("Wiedergabe"));
    pollPlayback(token);
}

// The single-sample counterpart of pollAudition: it ends the playback where the other would move
// on to a further zone.
void SampleController::pollPlayback(std::uint64_t token) {
    if (token != auditionID_) {
        return;
    }
    if (preview_ && preview_->player().isPlaying()) {
        poll_ = clock_.after(kPollInterval, [this, token] { pollPlayback(token); });
        return;
    }
    if (reportedPlaybackFailure()) {
        return;
    }
    taskRunning_ = false;
    setState(QStringLiteral("Wiedergabe beendet"));
}

// --- stereo pair and file tools ---

void SampleController::openStereoPreview() {
    const std::optional<std::int64_t> left = parsedSampleNumber(stereoLeftNumber_);
    const std::optional<std::int64_t> right = parsedSampleNumber(stereoRightNumber_);
    const std::optional<std::int64_t> zone = parsedSampleNumber(stereoZoneNumber_);
    if (!sourceSession_.sourceURL() || !sourceSession_.sourceRoot() || !sourceSession_.sourceVersion() ||
        !left || !right || !zone) {
        tasks_.setStatus(QStringLiteral("Bitte gültige MNO1-Nummern und eine Zone eingeben."));
        return;
    }
    // The numbers go in before the translation is looked up, so left 12, right 13 and zone 0
    // arrive there as "Stereo 12/13, Zone 0".
    const QString german = QStringLiteral("Stereo %1/%2, Zone %3").arg(*left).arg(*right).arg(*zone);
    const QString title = QString::fromStdString(
        AppLocalization::text(german.toStdString(), AppLocalization::currentLanguage()));
    // Everything the loader needs is copied now, so opening another source meanwhile cannot mix
    // two sources in one preview.
    prepareSamplePreview(title, [pcg = *sourceSession_.sourceURL(), version = *sourceSession_.sourceVersion(),
                                 left = *left, right = *right, zone = *zone,
                                 root = *sourceSession_.sourceRoot(), players = players_] {
        return stereoPreview(pcg, version, left, right, zone, root, players);
    });
}

void SampleController::openSampleFile(const fs::path& sample) {
    if (!sourceSession_.sourceRoot()) {
        return;
    }
    prepareManualSample(sample, *sourceSession_.sourceRoot());
}

// --- the two trees ---

QString SampleController::targetContextKey() const {
    // Identifies what the target tree stands for: project file, project id, comparison mode and
    // compared file. In mode 0 the compared file plays no part in the read and is left out, so
    // changing it then does not empty the tree.
    const SampleComparison compared = comparison();
    const std::optional<KronosProject>& project = project_.project();
    return QStringList{samplePathText(project_.projectURL()),
                       project ? QString::fromStdString(project->id.toString()) : QString(),
                       QString::number(compared.mode),
                       compared.mode != 0 ? samplePathText(compared.url) : QString()}
        .join(QLatin1Char('/'));
}

void SampleController::refreshSampleBrowser(bool target) {
    // beginRead runs at once and marks the side as loading; only the work it returns goes to the
    // background, and the step that work returns is run in the callback.
    RefreshWork work = beginRead(target);
    tasks_.runQuietly<RefreshApply>(target ? kTargetReadKey : kSourceReadKey, std::move(work),
                                    [](TaskOutcome<RefreshApply> outcome) {
                                        if (outcome.value && *outcome.value) {
                                            (*outcome.value)();
                                        }
                                    });
}

RefreshWork SampleController::beginRead(bool target) {
    auto read = std::make_shared<TreeRead>();
    read->target = target;
    SampleBrowserSide& side = target ? target_ : source_;
    if (target) {
        const QString context = targetContextKey();
        // A new context empties the target at once, so banks of another project or file are not
        // shown while loading. With the same context the old tree stays until the new read
        // arrives.
        if (targetContext_ != context) {
            target_.banks.clear();
            target_.search = SampleBrowserSearch();
            ++target_.revision;
            targetMemory_.reset();
            targetContext_ = context;
        }
        read->token = ++targetRequest_;
    } else {
        read->token = ++sourceRequest_;
        // The source side is emptied on every read, without a context comparison.
        source_.banks.clear();
        source_.search = SampleBrowserSearch();
        ++source_.revision;
    }
    side.loading = true;
    side.issues.clear();
    Q_EMIT sideChanged(target);

    // The work keeps this shared const state, so it reads one consistent project even if the
    // session moves on; apply later checks whether that state is still the current one.
    read->project = project_.sharedProject();
    read->projectURL = project_.projectURL();
    const SampleComparison compared = comparison();
    read->mode = compared.mode;
    const bool planMode = target && compared.mode == 0;
    // The target's whole-set base is read by the preview; the line for a base without a bank is the
    // source side's, so that both sides say the same of one file.
    // A new set's own empty base holds no bank by design and needs no word.
    const std::optional<fs::path> base =
        planMode && !project_.targetIsNewSet() ? project_.fullSetBasePCG() : std::nullopt;
    // Stays empty in plan mode or when no file is chosen; in the latter case the read succeeds
    // with no banks and no issues.
    std::vector<fs::path> files;
    if (!planMode) {
        if (const std::optional<fs::path> file = target ? compared.url : sourceSession_.sourceURL()) {
            files.push_back(*file);
        }
    }
    // The work fills only the shared read record. It carries this merely for the step it returns,
    // and the members change in apply.
    return [this, read, planMode, base, files = std::move(files)]() -> RefreshApply {
        try {
            if (planMode) {
                if (read->project) {
                    ProjectSamplePreview preview = ProjectSamplePreview::read(*read->project);
                    read->banks = std::move(preview.banks);
                    read->issues = std::move(preview.issues);
                    read->memory = preview.memory;
                    if (base) {
                        if (std::optional<std::string> missing = missingScriptIssue(*base)) {
                            // Put in front, so the word about the base precedes the preview's own
                            // issues.
                            read->issues.insert(read->issues.begin(), std::move(*missing));
                        }
                    }
                }
            } else {
                readBanks(files, read->banks, read->issues);
            }
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            read->error = errorDescription(std::current_exception());
        }
        // In plan mode the preview has already delivered the memory together with the banks, so
        // only a comparison with another file needs this second read.
        if (!planMode && read->target && read->project) {
            // The memory read stands apart from the compared bank: when it fails the bank read fine stays
            // on screen, and the failure becomes one more issue line.
            try {
                read->memory = ProjectSamplePreview::read(*read->project).memory;
            } catch (const Cancelled&) {
                throw;
            } catch (...) {
                read->issues.push_back(errorDescription(std::current_exception()));
            }
        }
        return [this, read] { apply(read->target, read); };
    };
}

bool SampleController::showsProject(const std::shared_ptr<const KronosProject>& project) const {
    const std::optional<KronosProject>& now = project_.project();
    if (!project) {
        return !now;
    }
    // The session hands out one shared value per state: the same value needs no comparison.
    return now && (project == project_.sharedProject() || *now == *project);
}

void SampleController::apply(bool target, const std::shared_ptr<TreeRead>& read) {
    if (target) {
        // The token drops results overtaken by a newer read. The other tests catch a project,
        // project file or mode that changed without a new read having begun.
        if (read->token != targetRequest_ || !showsProject(read->project) ||
            read->projectURL != project_.projectURL() || read->mode != comparison().mode) {
            return;
        }
    } else if (read->token != sourceRequest_) {
        return;
    }
    SampleBrowserSide& side = target ? target_ : source_;
    side.loading = false;
    if (read->error) {
        // A failed read keeps the tree on screen and says why in one line.
        side.issues = {*read->error};
        if (target) {
            // The memory figures belong to the read that failed, so they go, although the old
            // banks stay.
            targetMemory_.reset();
        }
    } else {
        side.banks = std::move(read->banks);
        side.issues = std::move(read->issues);
        // Built from side.banks after the move, since read->banks no longer holds the entries.
        // Search results are matched by position, so both must describe the same list.
        side.search = SampleBrowserSearch(side.banks);
        // Tells the pane to rebuild its tree. A failed read leaves the number alone, as the banks
        // have not changed.
        ++side.revision;
        if (target) {
            targetMemory_ = read->memory;
        }
    }
    Q_EMIT sideChanged(target);
}

void SampleController::setSourceBrowserKey(std::function<QString()> key) {
    sourceKey_ = std::move(key);
}

// shownSourceKey_ doubles as the visibility flag: it holds a key exactly while the side is shown.
// Showing a side that is already shown starts no second read.
void SampleController::setSourceSideShown(bool shown) {
    if (!shown) {
        shownSourceKey_.reset();
        tasks_.cancel(kSourceReadKey);
        // The cancelled read may not reach apply, which would normally clear the flag, so the busy
        // state is ended here.
        if (source_.loading) {
            source_.loading = false;
            Q_EMIT sideChanged(false);
        }
        return;
    }
    if (!shownSourceKey_) {
        shownSourceKey_ = sourceKey_ ? sourceKey_() : QString();
        refreshSampleBrowser(false);
    }
}

void SampleController::sourceBrowserKeyMayHaveChanged() {
    // A hidden side ignores key changes; it takes the current key and reads afresh when it is next
    // shown.
    if (!shownSourceKey_) {
        return;
    }
    QString now = sourceKey_ ? sourceKey_() : QString();
    if (now == *shownSourceKey_) {
        return;
    }
    shownSourceKey_ = std::move(now);
    refreshSampleBrowser(false);
}

void SampleController::setQuery(bool target, const QString& query) {
    SampleBrowserSide& side = target ? target_ : source_;
    if (side.query == query) {
        return;
    }
    // The revision stays as it is, so the pane filters its existing tree instead of rebuilding it.
    side.query = query;
    Q_EMIT sideChanged(target);
}

void SampleController::setExpanded(bool target, const std::string& kmpPath, bool expanded) {
    SampleBrowserSide& side = target ? target_ : source_;
    // insert and erase report whether the set really changed, so repeating the same state, for
    // instance expanding an open entry, emits no signal.
    const bool changed = expanded ? side.expanded.insert(kmpPath).second : side.expanded.erase(kmpPath) > 0;
    if (changed) {
        Q_EMIT sideChanged(target);
    }
}

} // namespace tessaro::app
