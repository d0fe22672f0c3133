/*
 * Turns whole and decimal numbers into display text by passing them with the current interface
 * language to AppLocalization and converting the result to QString.
 */
#include "Tessaro/Common/ShownNumbers.h"

#include "Services/AppLocalization.h"

namespace tessaro::app {

QString shownCount(qint64 value) {
    return QString::fromStdString(AppLocalization::number(value, AppLocalization::currentLanguage()));
}

QString shownDecimal(double value, int fractionDigits) {
    return QString::fromStdString(
        AppLocalization::decimal(value, fractionDigits, AppLocalization::currentLanguage()));
}

} // namespace tessaro::app
