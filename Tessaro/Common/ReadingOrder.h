#pragma once

#include <QDialog>
#include <vector>

class QWidget;

namespace tessaro::app {

// Tab and Umschalt+Tab in the order a user reads the screen: top to bottom, and along a row in the
// window's reading direction, group by group as the layouts place the controls (a column is read down
// before the column beside it). Whatever order the controls were made or added in does not matter.
namespace ReadingOrder {

// Whether Tab reads through `widget` to the controls inside it instead of stopping at it: a scrolling
// page whose content holds controls of its own (they scroll into view as Tab reaches them). A scrolling
// area of text alone stays a stop, so that the keyboard can scroll it.
bool readsThrough(const QWidget& widget);

// The controls of `window` that Tab stops at, in reading order: shown, enabled and taking the keyboard
// by Tab; `also` (the control that has the keyboard) in its place even when it is none of these.
std::vector<QWidget*> stops(QWidget& window, const QWidget* also = nullptr);

// Moves the keyboard from the control that has it to the next stop of `window` (the previous one when
// not `forward`), round at the ends, and scrolls the stop reached into view, unless the control that had
// it was disabled or hidden (Qt hands the keyboard on so, and the view stays). False when `window` has no
// stop.
bool moveFocus(QWidget& window, bool forward);

// Scrolls every scrolling area around `widget` so that all of it shows, with a little room for its focus
// ring; the innermost area first.
void showInView(QWidget& widget);

} // namespace ReadingOrder

// A dialog whose Tab follows the reading order.
class ReadingOrderDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    bool focusNextPrevChild(bool next) override;
};

} // namespace tessaro::app
