#pragma once

#include "SampleBanks/SourceSampleMemory.h"
#include "Target/TargetSampleMemory.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace tessaro::app {

// The arithmetic and the German texts of the window's two sample-memory figures and of the form that sets
// the instrument's memory. One MB is 1,048,576 bytes; the instrument's system, ROM included, takes about
// 1 GB of the installed sample RAM. Texts come back translated. Interface thread (translation).
namespace SampleMemoryFigures {

inline constexpr double kBytesPerMB = 1048576.0;

// What is left for EXs, user banks and sampling: (installed − 1) × 1024 MB.
double capacityMB(std::int64_t installedGB);
// capacity − reserved, unclamped: negative (or not a number) when more is reserved than there is.
double budgetMB(std::int64_t installedGB, double reservedMB);
// A budget as shown: whole MB of max(budget, 0), truncated, as the interface language writes numbers; a
// budget that is not a number shows 0.
QString shownBudget(double budget);
// The reserved value the form keeps: 0 for one that is negative or not finite, at most the capacity.
double keptReservedMB(double reservedMB, std::int64_t installedGB);

// `bytes` in MB with one fractional digit, number and unit as the interface language writes them ("1.5 MB",
// "1,5 Mo").
QString megabytes(std::int64_t bytes);

// The figure of the open source's whole local sample bank, German, with a translated "Mindestens " before a
// lower bound: "Keine Quelle geöffnet" without a source, the figure once measured, "Wird berechnet …"
// while measuring, "Nicht ermittelbar" after a failed measurement.
QString sourceFigure(bool sourceOpen, const std::optional<SourceSampleMemory>& memory, bool failed);

// What the target figure shows: the controller's last figure, whether it is being computed, whether the
// working set has nothing to measure, and the first problem of the last calculation.
struct TargetFigure {
    std::optional<TargetSampleMemory> result;
    bool calculating = false;
    bool empty = false;
    std::optional<QString> issue;
};

enum class MemoryTone { blue, orange, red };

// The amount: "Wird berechnet …" while calculating, 0 MB (no fractional digit) for an empty set, the figure
// (after a translated "Mindestens " when partial), "Nicht ermittelbar" for a problem without figure, else
// "Wird berechnet …". Translated.
QString targetAmount(const TargetFigure& figure);
// Orange while a non-empty set has no figure; red when used exceeds a budget of at least 0, or is above 0
// with a negative budget; else orange for a partial figure, blue otherwise. Calculating does not count.
MemoryTone targetTone(const TargetFigure& figure, double budget);
// The used MB the bar and the colour compare: 0 for an empty set or without figure.
double usedMB(const TargetFigure& figure);
// The bar's total: max(budget, 1), a negative budget or one that is not a number counting as 0.
double barTotal(double budget);
// The bar's value: the used MB, at most the total.
double barValue(const TargetFigure& figure, double budget);

} // namespace SampleMemoryFigures

} // namespace tessaro::app
