#pragma once

#include "Samples/AudioFilePlayer.h"
#include "Samples/SampleAudition.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro::app {

// Makes the preview of a sample off the interface thread; it holds only values, never the window.
using SampleLoader = std::function<std::shared_ptr<KSFPreview>()>;
// Gives the player a preview plays through; the window answers with the platform's player.
using AudioPlayerFactory = std::function<std::unique_ptr<AudioFilePlayer>()>;
// Where a prepared loader goes: the sample audition, which runs it and shows the title as the sample.
using PrepareSamplePreview = std::function<void(const QString& title, SampleLoader loader)>;

// A decimal number as typed into a field: an optional single "+" or "-", then one or more digits and
// nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parsedSampleNumber(const QString& text);

// The sample previews of the open source: a stereo pair of multisamples, by their "MNO1" numbers and a
// zone, or one KSF file chosen by the user. Both hand a title and a loader to the sample audition.
// Interface thread only.
class SampleController {
public:
    SampleController(TaskRunner& tasks, SourceSession& source, AudioPlayerFactory players,
                     PrepareSamplePreview prepare);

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
    // The file chosen in "KSF öffnen …": prepares its preview, titled with its file name, when a source
    // is open; does nothing otherwise.
    void openSampleFile(const std::filesystem::path& sample);

private:
    TaskRunner& tasks_;
    SourceSession& source_;
    AudioPlayerFactory players_;
    PrepareSamplePreview prepare_;
    QString stereoLeftNumber_;
    QString stereoRightNumber_;
    QString stereoZoneNumber_ = QStringLiteral("0");
};

} // namespace tessaro::app
