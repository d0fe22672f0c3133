#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Document/CombiTimbreEdit.h"
#include "Document/KronosProject.h"
#include "Document/LibraryPhysicalAddress.h"
#include "PCG/PCGObjectAddress.h"
#include "Tessaro/Library/LibraryPaneLines.h"
#include "Tessaro/Workspace/SoundDetail.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaro::app {

// "Off", "INT", "BTH (Bestand)", "EXT", "EX2" for codes 0–4, else "Status " and the code.
QString combiStatusLabel(std::int64_t code);
// "C-1" … "G9" with sharps ("C♯4"); "—" below 0 and above 127.
QString combiNoteName(std::int64_t note);

// The values of one timbre that the combi editor works on.
struct CombiTimbreValues {
    std::int64_t status = 1;
    PCGObjectAddress program;
    std::int64_t volume = 100;
    std::int64_t pan = 64;
    std::int64_t transpose = 0;
    std::int64_t midiChannel = 16;
    std::int64_t keyLow = 0;
    std::int64_t keyHigh = 127;
    std::int64_t velocityLow = 1;
    std::int64_t velocityHigh = 127;

    // The timbre as its combi records it; none when its settings do not decode.
    static std::optional<CombiTimbreValues> recorded(const DetailTimbre& timbre);
    // These values with every field `edit` sets taken from it.
    CombiTimbreValues overlaid(const std::optional<CombiTimbreEdit>& edit) const;

    bool operator==(const CombiTimbreValues&) const = default;
};

// The display text of one field of `values` ("midi", "keys", "velocity", "volume", "pan", anything else
// the transpose); "—" without values.
QString combiDisplayValue(const std::optional<CombiTimbreValues>& values, std::string_view field);

// A program name as the table shows it: names from files verbatim, the system's own words ("Freier
// Platz", "Nicht aufgelöst") in German for the view to translate.
struct CombiProgramName {
    QString text;
    bool german = false;

    bool operator==(const CombiProgramName&) const = default;
};

// What the combi table looks up for every timbre, indexed once per change of the project, the target
// rows or the plan rather than per row: the target rows by place (the first row at each place that is
// not an emptied one), the project's library records, and the planned addresses. Holds references to the
// project and the rows, which must stay unchanged while it is used. The planned addresses are made only
// when a row or program has no place of its own: on a whole set every row has one, and planning all of
// its rows costs a hundredfold of what the sixteen rows need. Used on one thread.
class CombiTimbreLookup {
public:
    CombiTimbreLookup(const KronosProject* project, const std::vector<SoundBrowserRow>& rows,
                      std::function<PlannedAddresses()> planned);
    CombiTimbreLookup(const CombiTimbreLookup&) = delete;
    CombiTimbreLookup& operator=(const CombiTimbreLookup&) = delete;

    const KronosProject* project() const noexcept { return project_; }
    const PlannedAddresses& planned() const;
    // Where the program lies in the target library; none without a project or place, or when the
    // project's redirects run in a circle.
    std::optional<PCGObjectAddress> physical(const UUID& source, const PCGObjectAddress& program) const;
    // The first target row, in list order, whose place (physical, else planned) is the program place `at`
    // (timbres play programs, so only their places are indexed).
    const SoundBrowserRow* row(const PCGObjectAddress& at) const;

    // The name of `program` as timbre `timbre` of `detail` plays it (see effectiveCombiName of the
    // combi editor): the target library's sound at the program's place, else the file's own name, the
    // project's name for it winning.
    CombiProgramName programName(const SoundDetail& detail, const DetailTimbre& timbre,
                                 const PCGObjectAddress& program) const;
    // Where `program` stands in the target library, planned or placed; `program` itself for a sound of no
    // project source or without either.
    PCGObjectAddress displayedProgram(const SoundDetail& detail, const PCGObjectAddress& program) const;

private:
    // Program places of the user and fixed banks (0–30) indexed in one flat table small enough for the
    // first-level cache; others (none in practice) in `extra_`. The table's size is fixed, so it is held in
    // the lookup itself rather than allocated and zeroed afresh beside it at every change.
    static constexpr std::int64_t kBanks = 32;
    static constexpr std::int64_t kIndexes = 128;
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    // Notes row `position` at `at` unless an earlier row holds that program place; off the fast path.
    void index(const PCGObjectAddress& at, std::size_t position);
    // Called once per target row: inline and without an optional, so the pass over the rows costs about
    // what reading them does.
    static std::size_t slotOf(const PCGObjectAddress& at) noexcept {
        if (at.kind != PCGObjectKind::program ||
            static_cast<std::uint64_t>(at.bankID) >= static_cast<std::uint64_t>(kBanks) ||
            static_cast<std::uint64_t>(at.index) >= static_cast<std::uint64_t>(kIndexes)) {
            return kNoSlot;
        }
        return static_cast<std::size_t>(at.bankID * kIndexes + at.index);
    }

    const KronosProject* project_;
    const std::vector<SoundBrowserRow>& rows_;
    std::function<PlannedAddresses()> makePlanned_;
    mutable std::optional<PlannedAddresses> planned_;
    std::unique_ptr<LibraryPhysicalIndex> physical_;
    std::array<std::int32_t, kBanks * kIndexes> byPlace_{}; // row index + 1; 0 for none
    std::vector<std::pair<PCGObjectAddress, std::size_t>> extra_;
};

// The texts of one row of the combi timbre table.
struct CombiTimbreRowTexts {
    QString number;  // "01" … "16"
    CombiProgramName name;
    QString zones;   // "Tasten C-1–G9 · Vel 1–127" (German words for the view to translate)
    QString place;   // "U-A 005": where the program stands in the target library
    QString midi;
    QString volume;
    QString pan;
    QString transpose;

    bool operator==(const CombiTimbreRowTexts&) const = default;
};

// The row of `timbre` of `detail` showing `values` (the effective values; none when its settings do not
// decode) and playing `program`.
CombiTimbreRowTexts combiTimbreRowTexts(const SoundDetail& detail, const DetailTimbre& timbre,
                                        const std::optional<CombiTimbreValues>& values,
                                        const PCGObjectAddress& program, const CombiTimbreLookup& lookup);

} // namespace tessaro::app
