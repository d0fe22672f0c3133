#pragma once

#include "Support/Cancellation.h"
#include "Samples/AudioFilePlayer.h"
#include "Support/Files.h"
#include "Tessaro/Controllers/AppSettings.h"
#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/ProjectChecks.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/RefreshClock.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/SoundDetails.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WholeSetWorkflow.h"
#include "Tessaro/Controllers/WindowRefreshes.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspaceNavigation.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

// Failures show texts as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

namespace tessaro::app::test {

// The bytes of a file a test wrote or expects unchanged (a project document or a source).
inline Bytes stored(const std::filesystem::path& file) {
    return readWholeFile(file, std::size_t{1} << 27);
}

// A player that plays nothing and is never heard: previews are built, their playing ends at once.
class SilentPlayer : public AudioFilePlayer {
public:
    void open(const std::filesystem::path&) override {}
    void play() override {}
    void stop() override {}
    bool isPlaying() const override { return false; }
    std::optional<std::string> failure() const override { return std::nullopt; }
    float volume() const override { return 1; }
    void setVolume(float) override {}
};

// A clock the test turns by hand: waits elapse only in advance(), in the order they fall due.
class ManualRefreshClock final : public RefreshClock {
public:
    std::unique_ptr<Wait> after(std::chrono::milliseconds wait, std::function<void()> elapsed) override {
        auto entry = std::make_shared<Entry>(Entry{now_ + wait, std::move(elapsed)});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds until = now_ + by;
        for (;;) {
            std::erase_if(entries_, [](const auto& entry) { return entry->given_up; });
            const auto next = std::min_element(entries_.begin(), entries_.end(),
                                               [](const auto& a, const auto& b) { return a->due < b->due; });
            if (next == entries_.end() || (*next)->due > until) {
                break;
            }
            const std::shared_ptr<Entry> entry = *next;
            entries_.erase(next);
            now_ = entry->due;
            entry->elapsed();
        }
        now_ = until;
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> elapsed;
        bool given_up = false;
    };
    struct Handle final : Wait {
        explicit Handle(std::shared_ptr<Entry> entry) : entry(std::move(entry)) {}
        ~Handle() override { entry->given_up = true; }
        std::shared_ptr<Entry> entry;
    };

    std::chrono::milliseconds now_{0};
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Processes events until `condition` holds or thirty seconds passed; true when it holds. Background work
// of the sanitised build on a fully loaded machine can take several seconds; only a failing test waits
// this long.
inline bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 30000);
}

// The texts a spy on TaskRunner::statusChanged recorded, in order.
inline QStringList statusTexts(const QSignalSpy& statuses) {
    QStringList texts;
    for (const QList<QVariant>& change : statuses) {
        texts << change.at(0).toString();
    }
    return texts;
}

// Forgets every stored setting of the application, before and after a test.
class CleanSettings {
public:
    CleanSettings() { clear(); }
    ~CleanSettings() { clear(); }
    CleanSettings(const CleanSettings&) = delete;
    CleanSettings& operator=(const CleanSettings&) = delete;

private:
    static void clear() {
        QSettings settings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"));
        settings.clear();
        settings.sync();
    }
};

// Points $XDG_DATA_HOME at a fresh folder for one test and back afterwards.
class TemporaryDataHome {
public:
    TemporaryDataHome() : previous_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder_.path().string()));
    }
    ~TemporaryDataHome() { qputenv("XDG_DATA_HOME", previous_); }
    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

    const std::filesystem::path& path() const noexcept { return folder_.path(); }

private:
    tessaro::test::TemporaryDirectory folder_;
    QByteArray previous_;
};

// A gate that background work waits at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    // Waits as above, but ends with tessaro::Cancelled as soon as the operation is asked to stop.
    void waitCancellably() {
        std::unique_lock lock(mutex_);
        while (!opened_.wait_for(lock, std::chrono::milliseconds(1), [this] { return open_; })) {
            lock.unlock();
            tessaro::throwIfCancelled();
            lock.lock();
        }
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Keeps every worker of a runner's pool busy until released, so that work started meanwhile waits
// to begin: a cancel given in that time reaches it before its first step, however fast the machine.
class PoolHold {
public:
    explicit PoolHold(TaskRunner& tasks) {
        for (int worker = 0; worker < QThread::idealThreadCount(); ++worker) {
            tasks.run<int>(
                QStringLiteral("hold %1").arg(worker), TaskRunner::Cancellation::runsToEnd,
                // Each worker shares the gate: a worker still leaving it when the hold ends keeps it alive.
                [gate = gate_] {
                    gate->wait();
                    return 0;
                },
                [](TaskOutcome<int>) {});
        }
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release() { gate_->open(); }

private:
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// The window's controllers without the window, over a data folder and settings of the test's own.
struct WindowControllers {
    CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("Bereit.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    SetlistController setlists{tasks, guard, project, source};
    WorkspaceNavigation navigation{guard};
    SoundDetails details{tasks, guard, project, source, setlists};
    WorkspacePresenter presenter{tasks, project, setlists, navigation, details};
    ProjectChecks checks{tasks, project, source, setlists};
    ExportWorkflow exportWorkflow{tasks, project, checks, settings};
    WholeSetWorkflow wholeSet{tasks, project, exportWorkflow};

    // Loads the working project (the default one without `arguments`) and waits for it.
    bool loadProject(std::vector<std::string> arguments = {"Tessaro"}) {
        project.loadDraftProject(arguments);
        return waitFor([this] { return !tasks.loading(); }) && project.project().has_value();
    }
};

} // namespace tessaro::app::test
