/*
 * Turns one combi timbre into the texts of its table row and finds the place and name of the
 * program it plays. CombiTimbreValues holds the numbers, as recorded or with an edit laid over
 * them, and combiDisplayValue formats them one field at a time. CombiTimbreLookup fills its table
 * of places once, in the constructor, and answers name and place questions from it; the planned
 * addresses are fetched on first need and then kept. combiTimbreRowTexts brings both together.
 * Names carry a flag that tells the application's own German words from text to be shown verbatim.
 */
#include "Tessaro/Editors/CombiTimbreTexts.h"

#include "Document/ProjectSoundName.h"
#include "Support/Error.h"
#include "Tessaro/Common/SlotLabels.h"

#include <QStringBuilder>
#include <algorithm>
#include <array>

namespace tessaro::app {

namespace {

const QString kTimbreTextsDash = QStringLiteral("\u2014");
const QString kTimbreTextsRange = QStringLiteral("\u2013");
// Channel codes count from zero: 0 to 15 read as 1 to 16, and 16 is the first code past them.
constexpr std::int64_t kTimbreTextsGlobalChannel = 16;
constexpr std::int64_t kTimbreTextsRandomPan = 0;
constexpr std::int64_t kTimbreTextsCentrePan = 64;
constexpr std::int64_t kTimbreTextsHighestNote = 127;

// A sound's name as the table shows it: verbatim, or the system's "Ohne Namen" for the view to translate.
CombiProgramName combiShownName(const std::string& name) {
    // The flag, not the wording, marks the text for translation: a sound that really is called
    // "Ohne Namen" comes back with the flag off.
    return name.empty() ? CombiProgramName{QStringLiteral("Ohne Namen"), true}
                        : CombiProgramName{QString::fromStdString(name), false};
}

} // namespace

QString combiStatusLabel(std::int64_t code) {
    static const std::array<QString, 5> labels = {QStringLiteral("Off"), QStringLiteral("INT"),
                                                  QStringLiteral("BTH (Bestand)"), QStringLiteral("EXT"),
                                                  QStringLiteral("EX2")};
    // The code is signed, so both ends are tested before it becomes an index. Code 3 gives "EXT",
    // while 5 and -1 give "Status 5" and "Status -1".
    if (code >= 0 && code < static_cast<std::int64_t>(labels.size())) {
        return labels[static_cast<std::size_t>(code)];
    }
    return QStringLiteral("Status %1").arg(code);
}

QString combiNoteName(std::int64_t note) {
    static const std::array<QString, 12> names = {
        QStringLiteral("C"),       QStringLiteral("C\u266F"), QStringLiteral("D"),       QStringLiteral("D\u266F"),
        QStringLiteral("E"),       QStringLiteral("F"),       QStringLiteral("F\u266F"), QStringLiteral("G"),
        QStringLiteral("G\u266F"), QStringLiteral("A"),       QStringLiteral("A\u266F"), QStringLiteral("B")};
    // This test has to come before the table access: a negative note leaves a negative remainder,
    // which as an unsigned index would lie far outside the twelve names.
    if (note < 0 || note > kTimbreTextsHighestNote) {
        return kTimbreTextsDash;
    }
    // Twelve notes make an octave and the lowest octave is -1. Note 61 has remainder 1 and
    // quotient 5, so it reads "C♯4"; note 127 has remainder 7 and quotient 10, so it reads "G9".
    return names[static_cast<std::size_t>(note % 12)] + QString::number(note / 12 - 1);
}

std::optional<CombiTimbreValues> CombiTimbreValues::recorded(const DetailTimbre& timbre) {
    if (!timbre.settings) {
        return std::nullopt;
    }
    const PCGTimbreSettings& settings = *timbre.settings;
    // Filled by position, so the order must match the members of CombiTimbreValues. Nearly all of
    // them are 64-bit integers, and two swapped ones would still compile. Status and program come
    // from the timbre itself, the rest from its decoded settings.
    return CombiTimbreValues{timbre.status,        timbre.address,       settings.volume,
                             settings.pan,         settings.transpose,   settings.midiChannelCode,
                             settings.keyLow,      settings.keyHigh,     settings.velocityLow,
                             settings.velocityHigh};
}

// Works on a copy and leaves the recorded values untouched. A field counts as edited when its
// optional is set, whatever its value: an edited volume of 0 replaces a recorded 100. A field
// added to the struct needs its own line here, or edits of it are silently lost.
CombiTimbreValues CombiTimbreValues::overlaid(const std::optional<CombiTimbreEdit>& edit) const {
    if (!edit) {
        return *this;
    }
    CombiTimbreValues values = *this;
    values.status = edit->statusCode.value_or(status);
    values.program = edit->program.value_or(program);
    values.volume = edit->volume.value_or(volume);
    values.pan = edit->pan.value_or(pan);
    values.transpose = edit->transpose.value_or(transpose);
    values.midiChannel = edit->midiChannelCode.value_or(midiChannel);
    values.keyLow = edit->keyLow.value_or(keyLow);
    values.keyHigh = edit->keyHigh.value_or(keyHigh);
    values.velocityLow = edit->velocityLow.value_or(velocityLow);
    values.velocityHigh = edit->velocityHigh.value_or(velocityHigh);
    return values;
}

QString combiDisplayValue(const std::optional<CombiTimbreValues>& values, std::string_view field) {
    if (!values) {
        return kTimbreTextsDash;
    }
    if (field == "midi") {
        return values->midiChannel == kTimbreTextsGlobalChannel ? QStringLiteral("Global")
                                                                : QString::number(values->midiChannel + 1);
    }
    // Ranges are joined in one step: every row shows two, and each '+' would make a string of its own.
    if (field == "keys") {
        return combiNoteName(values->keyLow) % kTimbreTextsRange % combiNoteName(values->keyHigh);
    }
    if (field == "velocity") {
        return QString::number(values->velocityLow) % kTimbreTextsRange %
               QString::number(values->velocityHigh);
    }
    if (field == "volume") {
        return QString::number(values->volume);
    }
    if (field == "pan") {
        if (values->pan == kTimbreTextsRandomPan) {
            return QStringLiteral("RND");
        }
        return values->pan == kTimbreTextsCentrePan ? QStringLiteral("C064") : paddedNumber(values->pan, 3);
    }
    // Reached for "transpose" and for any field name not matched above. QString::number writes the
    // minus itself, so only the plus is added: -3 reads "-3", 5 reads "+5" and 0 reads "+0".
    return values->transpose < 0 ? QString::number(values->transpose)
                                 : QStringLiteral("+") + QString::number(values->transpose);
}

CombiTimbreLookup::CombiTimbreLookup(const KronosProject* project, const std::vector<SoundBrowserRow>& rows,
                                     std::function<PlannedAddresses()> planned)
    : project_(project), rows_(rows), makePlanned_(std::move(planned)) {
    // Without a project there is no physical index, and physical() then answers nothing; the rows
    // are indexed all the same.
    if (project_ != nullptr) {
        physical_ = std::make_unique<LibraryPhysicalIndex>(*project_);
    }
    // One pass, in list order; the first row at a place keeps it. The bounds and the table are held in
    // locals, so the loop reads each row once and nothing else from memory.
    std::int32_t* const byPlace = byPlace_.data();
    const SoundBrowserRow* const first = rows_.data();
    const SoundBrowserRow* const last = first + rows_.size();
    for (const SoundBrowserRow* candidate = first; candidate != last; ++candidate) {
        // An emptied row is passed over before it can claim a place, so a later row at the same
        // place is found instead.
        if (candidate->isEmpty) {
            continue;
        }
        if (!candidate->physicalAddress) {
            // Rare: a row that has no place yet goes where the plan puts it.
            if (const std::optional<PCGObjectAddress> planned = this->planned().row(*candidate)) {
                // A planned place competes on equal terms with physical ones: whichever row comes
                // first in the list keeps it.
                index(*planned, static_cast<std::size_t>(candidate - first));
            }
            continue;
        }
        // Bank and index fold into one number: bank 2, index 5 gives 2 × 128 + 5 = 261. kNoSlot
        // covers both objects that are no programs and programs outside the table; index() tells
        // the two apart.
        const std::size_t slot = slotOf(*candidate->physicalAddress);
        if (slot == kNoSlot) {
            index(*candidate->physicalAddress, static_cast<std::size_t>(candidate - first));
        } else if (byPlace[slot] == 0) {
            // Stored one higher than the row's position, because 0 means a free slot: the first
            // row is kept as 1.
            byPlace[slot] = static_cast<std::int32_t>(candidate - first + 1);
        }
    }
}

// Takes planned places as well as those the table cannot hold. The latter go to a list searched
// from the start, which suits a handful of entries; the search before the insert keeps the first
// row there too.
void CombiTimbreLookup::index(const PCGObjectAddress& at, std::size_t position) {
    if (at.kind != PCGObjectKind::program) {
        return;
    }
    if (const std::size_t slot = slotOf(at); slot != kNoSlot) {
        if (byPlace_[slot] == 0) {
            byPlace_[slot] = static_cast<std::int32_t>(position + 1);
        }
    } else if (std::ranges::find(extra_, at, &std::pair<PCGObjectAddress, std::size_t>::first) == extra_.end()) {
        extra_.emplace_back(at, position);
    }
}

const PlannedAddresses& CombiTimbreLookup::planned() const {
    // The result is kept even when it is empty, so makePlanned_ runs at most once to completion.
    // It can already run inside the constructor, when a row has no physical address, so whatever
    // it uses must be ready by then.
    if (!planned_) {
        planned_ = makePlanned_ ? makePlanned_() : PlannedAddresses{};
    }
    return *planned_;
}

std::optional<PCGObjectAddress> CombiTimbreLookup::physical(const UUID& source,
                                                            const PCGObjectAddress& program) const {
    if (!physical_) {
        return std::nullopt;
    }
    try {
        return physical_->physical({source, program});
    } catch (const Error&) {
        // A redirect circle gives the program no place here; planning reports it.
        return std::nullopt;
    }
}

// Searches the same store that index() would have chosen for the place, and takes back the one
// added to the position. The pointer leads into the caller's row list and is valid only as long as
// that list is unchanged.
const SoundBrowserRow* CombiTimbreLookup::row(const PCGObjectAddress& at) const {
    std::optional<std::size_t> position;
    if (const std::size_t slot = slotOf(at); slot != kNoSlot) {
        if (byPlace_[slot] != 0) {
            position = static_cast<std::size_t>(byPlace_[slot] - 1);
        }
    } else if (const auto found =
                   std::ranges::find(extra_, at, &std::pair<PCGObjectAddress, std::size_t>::first);
               found != extra_.end()) {
        position = found->second;
    }
    // The rows may have been replaced since the index was made; a stale index answers nothing.
    return position && *position < rows_.size() ? &rows_[*position] : nullptr;
}

// Tries the sources in order: the target row at the program's place, then a library entry aimed at
// that place, then the name from the sound's own file. Sounds without a project or source go
// straight to the last.
CombiProgramName CombiTimbreLookup::programName(const SoundDetail& detail, const DetailTimbre& timbre,
                                                const PCGObjectAddress& program) const {
    if (project_ != nullptr && detail.sourceID) {
        if (const std::optional<PCGObjectAddress> at = physical(*detail.sourceID, program)) {
            if (const SoundBrowserRow* found = row(*at)) {
                return combiShownName(
                    ProjectSoundName::name(found->sourceID, found->entry.address, project_, found->entry.name));
            }
            // Reached only when no indexed row holds the place, so this walk over the entries is
            // not made for programs found above.
            for (const LibraryEntry& entry : project_->libraryEntries) {
                if (entry.target != *at) {
                    continue;
                }
                try {
                    const LibraryObjectID identity = entry.identity();
                    return combiShownName(
                        ProjectSoundName::name(identity.sourceID, identity.address, project_, entry.slot.name));
                } catch (const Error&) {
                    // An entry whose record names no sound cannot name this one; the file's name follows.
                    break;
                }
            }
        } else if (std::ranges::find(project_->removedPrograms, program) != project_->removedPrograms.end()) {
            return {QStringLiteral("Freier Platz"), true};
        }
    }
    const QString unresolved = QStringLiteral("Nicht aufgelöst");
    QString fallback = unresolved;
    if (const auto listed = std::ranges::find(detail.programs, program, &PCGCatalogEntry::address);
        listed != detail.programs.end()) {
        fallback = QString::fromStdString(listed->name.str());
    } else if (timbre.address == program) {
        // The detail names a program its file lacks "Nicht aufgelöst" itself.
        fallback = timbre.name;
    }
    // Remembers whether the fallback is the placeholder before the project's name can replace it.
    // If the project calls the program "Warm Pad", the text no longer equals the placeholder and
    // is shown verbatim; if it stays "Nicht aufgelöst", it is marked for translation.
    const bool german = fallback == unresolved;
    // A name the project gives the program wins, also over "Nicht aufgelöst".
    const CombiProgramName named =
        combiShownName(ProjectSoundName::name(detail.sourceID, program, project_, fallback.toStdString()));
    return named.german ? named : CombiProgramName{named.text, german && named.text == unresolved};
}

PCGObjectAddress CombiTimbreLookup::displayedProgram(const SoundDetail& detail,
                                                     const PCGObjectAddress& program) const {
    if (!detail.sourceID) {
        return program;
    }
    // The physical place is asked first, so the costly plan is made only for programs that have
    // none. Without a project, the plan is asked directly.
    if (project_ != nullptr) {
        if (const std::optional<PCGObjectAddress> at = physical(*detail.sourceID, program)) {
            return *at;
        }
    }
    return planned().object(*detail.sourceID, program).value_or(program);
}

CombiTimbreRowTexts combiTimbreRowTexts(const SoundDetail& detail, const DetailTimbre& timbre,
                                        const std::optional<CombiTimbreValues>& values,
                                        const PCGObjectAddress& program, const CombiTimbreLookup& lookup) {
    // Uses the program handed in, not the one recorded in the timbre, so name and place follow an
    // edited choice.
    const PCGObjectAddress place = lookup.displayedProgram(detail, program);
    // Filled by position in the order of CombiTimbreRowTexts. Timbre ids count from zero, so id 0
    // reads "01". Without values the zones read "Tasten — · Vel —" and the other settings "—",
    // while name and place are still given.
    return {paddedNumber(timbre.id + 1, 2),
            lookup.programName(detail, timbre, program),
            QStringLiteral("Tasten %1 · Vel %2").arg(combiDisplayValue(values, "keys"),
                                                     combiDisplayValue(values, "velocity")),
            QString(bankLabel(place.bankID, place.kind) % QLatin1Char(' ') %
                    paddedNumber(place.index, 3)),
            combiDisplayValue(values, "midi"),
            combiDisplayValue(values, "volume"),
            combiDisplayValue(values, "pan"),
            combiDisplayValue(values, "transpose")};
}

} // namespace tessaro::app
