/*
 * Turns installed RAM, reserved megabytes and measured PCM byte counts into the texts, tone and
 * bar values of a sample-memory display. The functions keep no state. capacityMB() feeds
 * budgetMB(), and tone and bar both take the used amount from usedMB(), so they agree on the same
 * figure.
 */
#include "Tessaro/Samples/SampleMemoryFigures.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/ShownNumbers.h"

#include <algorithm>
#include <cmath>

namespace tessaro::app::SampleMemoryFigures {

namespace {

QString lowerBound(bool partial, const QString& figure) {
    // The figure is filled in first, so localized() receives the finished sentence, not a pattern
    // with %1.
    return partial ? localized(QStringLiteral("Mindestens %1").arg(figure)) : figure;
}

// A figure with the unit as the interface language writes it ("1,5 MB", "1,5 Mo"), never broken apart.
QString inMegabytes(const QString& figure) {
    return QStringLiteral("%1\u00A0%2").arg(figure, localized(std::string_view("MB")));
}

} // namespace

double capacityMB(std::int64_t installedGB) {
    return (static_cast<double>(installedGB) - 1.0) * 1024.0;
}

double budgetMB(std::int64_t installedGB, double reservedMB) {
    return capacityMB(installedGB) - reservedMB;
}

QString shownBudget(double budget) {
    // The negated comparison also catches NaN, which would otherwise reach the integer cast.
    // Truncation shows 1547.5 as 1547.
    if (!(budget > 0)) {
        return shownCount(0);
    }
    return shownCount(static_cast<qint64>(std::trunc(budget)));
}

double keptReservedMB(double reservedMB, std::int64_t installedGB) {
    if (!std::isfinite(reservedMB) || reservedMB < 0) {
        return 0;
    }
    // The inner max keeps the limit from going negative below 1 GB installed. With 2 GB, 1500
    // becomes 1024.
    return std::min(reservedMB, std::max(capacityMB(installedGB), 0.0));
}

QString megabytes(std::int64_t bytes) {
    return inMegabytes(shownDecimal(static_cast<double>(bytes) / kBytesPerMB, 1));
}

QString sourceFigure(bool sourceOpen, const std::optional<SourceSampleMemory>& memory, bool failed) {
    if (!sourceOpen) {
        return localized(std::string_view("Keine Quelle geöffnet"));
    }
    if (memory) {
        return lowerBound(memory->isPartial, megabytes(memory->pcmBytes));
    }
    return failed ? localized(std::string_view("Nicht ermittelbar"))
                  : localized(std::string_view("Wird berechnet …"));
}

QString targetAmount(const TargetFigure& figure) {
    // Tested before the result, so a recalculation hides the old amount here while usedMB() and
    // targetTone() go on using it.
    if (figure.calculating) {
        return localized(std::string_view("Wird berechnet …"));
    }
    if (figure.empty) {
        return inMegabytes(shownCount(0));
    }
    if (figure.result) {
        return lowerBound(figure.result->isPartial, megabytes(figure.result->pcmBytes));
    }
    return figure.issue ? localized(std::string_view("Nicht ermittelbar"))
                        : localized(std::string_view("Wird berechnet …"));
}

double usedMB(const TargetFigure& figure) {
    if (figure.empty || !figure.result) {
        return 0;
    }
    return static_cast<double>(figure.result->pcmBytes) / kBytesPerMB;
}

MemoryTone targetTone(const TargetFigure& figure, double budget) {
    if (!figure.empty && !figure.result) {
        return MemoryTone::orange;
    }
    const double used = usedMB(figure);
    // The second half takes in NaN as well as negative budgets: against -100, 0 MB used is not
    // red, 0.1 MB is.
    if ((budget >= 0 && used > budget) || (!(budget >= 0) && used > 0)) {
        return MemoryTone::red;
    }
    return figure.result && figure.result->isPartial ? MemoryTone::orange : MemoryTone::blue;
}

double barTotal(double budget) {
    // The floor of 1 keeps the bar's range from shrinking to zero.
    return std::max(budget >= 0 ? budget : 0.0, 1.0);
}

double barValue(const TargetFigure& figure, double budget) {
    return std::min(usedMB(figure), barTotal(budget));
}

} // namespace tessaro::app::SampleMemoryFigures
