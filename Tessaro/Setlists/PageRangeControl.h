#pragma once

#include "Tessaro/Setlists/DragPageTurner.h"

#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;

namespace tessaro::app {

// The pager over the 128 slots of a set list in eight pages of 16: a button back, the range shown
// ("0–15" … "112–127") and a button forward, mirrored with their arrows in a right-to-left window. The page
// belongs to the caller: the control shows the page it is given and asks for a new one by its signal.
class PageRangeControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPages = 8;
    static constexpr int kSlotsPerPage = 16;

    explicit PageRangeControl(QWidget* parent = nullptr);

    void setPage(int page);
    int page() const noexcept { return page_; }
    QString rangeText() const;
    // Shows the texts again in the interface language.
    void retranslate();

    // Lets a slot drag held over either end of the control turn the page (DragPageTurner), on `clock`
    // (the window's timers when none), and shows how in the control's help text.
    void enableDragPageTurning(RefreshClock* clock = nullptr);
    // The page turning of a drag over the control; null until it is enabled.
    const DragPageTurner* dragPageTurner() const noexcept { return turner_.get(); }

Q_SIGNALS:
    // The user asked for another page, always within 0–7.
    void pageRequested(int page);

protected:
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void pointArrows();
    void refresh();
    void stepTo(int page);
    void trackDrag(QPointF position);

    int page_ = 0;
    QToolButton* previous_;
    QLabel* range_;
    QToolButton* next_;
    TimerRefreshClock timers_;
    std::unique_ptr<DragPageTurner> turner_;
};

} // namespace tessaro::app
