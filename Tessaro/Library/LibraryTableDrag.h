#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QTableView;
class QWidget;

namespace tessaro::app {

// Dragging the rows of a library table as plain text and dropping such texts onto its rows. Only drags
// that start in this program are taken: any program can drop text, and a library text names a file that
// is then read.
class LibraryTableDrag : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The text a drag that starts at this point of the viewport carries; empty: nothing is dragged.
        std::function<QString(const QPoint&)> dragText;
        // Whether the table takes drops now.
        std::function<bool()> takesDrops;
        // A text dropped at this point of the viewport, once the drop is taken.
        std::function<void(const QString&, const QPoint&)> dropped;
    };

    // Watches `table`'s viewport (whose acceptDrops the caller sets); the filter is a child of `parent`.
    LibraryTableDrag(QTableView& table, Hooks hooks, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();

    // Kept from the start: the filter still sees the viewport's events while the table is taken down.
    QWidget* viewport_;
    Hooks hooks_;
    std::optional<QPoint> pressed_;
};

} // namespace tessaro::app
