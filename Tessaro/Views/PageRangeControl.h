#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace tessaro::app {

// The pager over the 128 slots of a set list in eight pages of 16: a button back, the range shown
// ("0–15" … "112–127") and a button forward. The page belongs to the caller: the control shows the page
// it is given and asks for a new one by its signal.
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

Q_SIGNALS:
    // The user asked for another page, always within 0–7.
    void pageRequested(int page);

private:
    void refresh();

    int page_ = 0;
    QToolButton* previous_;
    QLabel* range_;
    QToolButton* next_;
};

} // namespace tessaro::app
