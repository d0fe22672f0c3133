#pragma once

#include <QMainWindow>

namespace tessaro::app {

// The one window of the application.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 1480;
    static constexpr int kDefaultHeight = 936;

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace tessaro::app
