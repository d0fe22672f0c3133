#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Tessaro/Library/LibraryController.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace tessaro::app {

// The sounds the dialog "Zur Setlist hinzufügen …" offers: those of the open source and those of the
// target library, as the library lists show them.
struct LibrarySetlistSides {
    std::vector<SoundBrowserRow> source;
    std::vector<SoundBrowserRow> target;
    // Why a side lists nothing (the German sentence of its failure); empty when both were read.
    QString issue;
};

// The dialog's view of the library lists: it reads nothing itself, so the dialog always offers what the
// "Programs" and "Combis" sections show. Interface thread only.
class LibrarySetlistRows : public QObject {
    Q_OBJECT

public:
    explicit LibrarySetlistRows(LibraryController& library, QObject* parent = nullptr);

    // Both sides' rows; none while either side still waits for rows it is building.
    std::optional<LibrarySetlistSides> sides() const;
    // Why a side lists nothing (the German sentence of its failure); empty while both list or load.
    QString issue() const;

Q_SIGNALS:
    // Emitted after either side's rows, issues or loading state changed.
    void rowsChanged();

private:
    LibraryController& library_;
};

} // namespace tessaro::app
