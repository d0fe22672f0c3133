/*
 * Builds sample previews in two steps: the controller checks the typed numbers and the open source
 * on the interface thread, then passes a title and a loader to prepare_. The loader does the file
 * reading when it is run, so it captures copies of the path, version, root and player factory
 * instead of reaching back into the controller. Errors inside it leave as exceptions.
 */
#include "Tessaro/Controllers/SampleController.h"

#include "Project/SourceFingerprint.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/SampleReadError.h"
#include "Samples/StereoKMPPairReader.h"
#include "Services/AppLocalization.h"
#include "Support/Cancellation.h"

#include <charconv>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

// The stereo pair's zone made audible, read only while the source is still the one opened.
std::shared_ptr<KSFPreview> stereoPreview(const fs::path& pcg, const SourceVersion& version,
                                          std::int64_t left, std::int64_t right, std::int64_t zone,
                                          const fs::path& sourceRoot, const AudioPlayerFactory& players) {
    // Comes before any reading, because the loader may run well after the source was opened and
    // the numbers refer to that version.
    SourceFingerprint::verify(version, pcg);
    fs::path script = pcg;
    script.replace_extension("KSC");
    const KSCSamplingIndex index = KSCSamplingReader::read(script);
    const StereoKMPPair pair = StereoKMPPairReader::read(left, right, index.bankUUID, version.id, script);
    // With four samples, zones 0 to 3 pass and 4 throws; the sign is tested before the cast to an
    // unsigned type.
    if (zone < 0 || static_cast<std::uint64_t>(zone) >= pair.samples.size()) {
        throw SampleReadError::invalidReference();
    }
    const StereoSamplePair& sample = pair.samples[static_cast<std::size_t>(zone)];
    auto preview = std::make_shared<KSFPreview>(sample.leftInfo, sample.rightInfo, sourceRoot, players());
    throwIfCancelled();
    return preview;
}

} // namespace

std::optional<std::int64_t> parsedSampleNumber(const QString& text) {
    const std::string digits = text.toStdString();
    std::size_t start = 0;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        start = 1;
    }
    // Catches the empty text (0 == 0) and a lone sign (1 == 1). The access to digits[0] further
    // down relies on this return.
    if (start == digits.size()) {
        return std::nullopt;
    }
    // from_chars alone would not do: it stops quietly at the "a" of "12a", and once the plus of
    // "+-5" is skipped it would read -5.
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
    // Digits beyond the 64-bit range end here: 9223372036854775808 reports an error and gives
    // nullopt, not a clipped value.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

SampleController::SampleController(TaskRunner& tasks, SourceSession& source, AudioPlayerFactory players,
                                   PrepareSamplePreview prepare)
    : tasks_(tasks), source_(source), players_(std::move(players)), prepare_(std::move(prepare)) {}

void SampleController::openStereoPreview() {
    const std::optional<std::int64_t> left = parsedSampleNumber(stereoLeftNumber_);
    const std::optional<std::int64_t> right = parsedSampleNumber(stereoRightNumber_);
    const std::optional<std::int64_t> zone = parsedSampleNumber(stereoZoneNumber_);
    if (!source_.sourceURL() || !source_.sourceRoot() || !source_.sourceVersion() || !left || !right ||
        !zone) {
        tasks_.setStatus(QStringLiteral("Bitte gültige MNO1-Nummern und eine Zone eingeben."));
        return;
    }
    const QString german = QStringLiteral("Stereo %1/%2, Zone %3").arg(*left).arg(*right).arg(*zone);
    const QString title = QString::fromStdString(
        AppLocalization::text(german.toStdString(), AppLocalization::currentLanguage()));
    // The optionals are dereferenced now, after the check above, so a source closed later cannot
    // leave the loader with empty ones.
    prepare_(title, [pcg = *source_.sourceURL(), version = *source_.sourceVersion(), left = *left,
                     right = *right, zone = *zone, root = *source_.sourceRoot(), players = players_] {
        return stereoPreview(pcg, version, left, right, zone, root, players);
    });
}

void SampleController::openSampleFile(const fs::path& sample) {
    if (!source_.sourceRoot()) {
        return;
    }
    prepare_(QString::fromStdString(sample.filename().string()),
             [sample, root = *source_.sourceRoot(), players = players_] {
                 return std::make_shared<KSFPreview>(sample, root, players());
             });
}

} // namespace tessaro::app
