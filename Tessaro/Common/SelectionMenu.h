#pragma once

#include <QWidget>
#include <string_view>

class QAction;
class QMenu;

namespace tessaro::app {

class PanelMenuLabel;

// The selection menu of a set-list panel: the checklist label (symbol and chevron only) that opens
// "Mehrfachauswahl", "Seite auswählen", the panel's "select all" entry and "Auswahl aufheben". It asks for
// what the user chose by its signals; the panel decides what happens and shows the multi-selection mode it
// keeps.
class SelectionMenu : public QWidget {
    Q_OBJECT

public:
    // `accessibleName` names the button ("Quell-Auswahl"), `selectAllTitle` the entry that selects
    // every slot; both German, translated when shown.
    SelectionMenu(std::string_view accessibleName, std::string_view selectAllTitle,
                  QWidget* parent = nullptr);

    PanelMenuLabel& button() const noexcept { return *button_; }
    QMenu& menu() const noexcept { return *menu_; }

    // Shows the mode without reporting it back.
    void showMultiMode(bool on);
    // Shows the texts again in the interface language.
    void retranslate();

Q_SIGNALS:
    void multiModeToggled(bool on);
    // "Seite auswählen"; `strgHeld` tells whether Strg was held at that moment.
    void selectPageRequested(bool strgHeld);
    void selectAllRequested();
    void clearRequested();

private:
    std::string_view accessibleName_;
    std::string_view selectAllTitle_;
    PanelMenuLabel* button_;
    QMenu* menu_;
    QAction* multiMode_;
    QAction* selectPage_;
    QAction* selectAll_;
    QAction* clear_;
};

} // namespace tessaro::app
