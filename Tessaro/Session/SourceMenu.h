#pragma once

#include "Document/SourceVersion.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessaro::app {

class PanelMenuButton;
class StudioPopover;

// One entry of the source menu: a flat button titled with the source's label (cut in the middle when
// long), its path as tooltip; a click opens the source, the context menu offers "Aus Quellenliste
// entfernen".
class BrowserSourceRow : public QPushButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    BrowserSourceRow(QString title, QString path, QWidget* parent = nullptr);

    const QString& title() const noexcept { return title_; }

Q_SIGNALS:
    void openSource();
    void removeSource();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();

    QString title_;
};

// The "Quelle" button of a source panel and its popover: "Quelle öffnen …", then the sources to switch
// to (the project's first, then those opened before), each removable from the list with a right-click.
// Disabled while work runs.
class SourceMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPopoverWidth = 400;
    static constexpr int kListHeight = 280;

    SourceMenu(SourceSession& source, TaskRunner& tasks, QWidget* parent = nullptr);

    PanelMenuButton& button() const noexcept { return *button_; }
    // The popover, while open; null otherwise.
    StudioPopover* popover() const noexcept { return popover_; }
    // The rows of the open popover, in list order.
    QList<BrowserSourceRow*> rows() const;
    QPushButton* openButton() const;

    void showPopover();
    void closePopover();
    // Shows the texts again in the interface language.
    void retranslate();

Q_SIGNALS:
    // "Quelle öffnen …": the window asks for a file (past the unsaved-changes guard).
    void openSourceRequested();

private:
    void buildPopover();
    void refreshRows();

    SourceSession& source_;
    TaskRunner& tasks_;
    PanelMenuButton* button_;
    StudioPopover* popover_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QLabel* emptyNote_ = nullptr;
};

} // namespace tessaro::app
