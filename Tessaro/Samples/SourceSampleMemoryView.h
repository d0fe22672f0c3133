#pragma once

#include "SampleBanks/SourceSampleMemory.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

class QLabel;

namespace tessaro::app {

// Measures the whole local sample bank of a source PCG; the shared sample-memory cache unless a test
// gives its own. Runs off the interface thread.
using SourceMemoryMeasure = std::function<SourceSampleMemory(const std::filesystem::path& pcgURL)>;

// The left figure of the memory header: "Quellset · Samples: " and how much PCM audio the open source's
// own sample banks hold (without ROM and EXs). Measured as quiet background work whenever the revision
// (the window's source browser key) changes; a lower bound and a failure show in orange, the failure's
// sentence as help text.
class SourceSampleMemoryView : public QWidget {
    Q_OBJECT

public:
    // `source` gives the open source PCG, `revision` the key whose change measures again.
    SourceSampleMemoryView(TaskRunner& tasks, std::function<std::optional<std::filesystem::path>()> source,
                           std::function<QString()> revision, SourceMemoryMeasure measure = {},
                           QWidget* parent = nullptr);
    ~SourceSampleMemoryView() override;

    QLabel& label() const noexcept { return *label_; }
    // The figure text as shown (translated).
    QString value() const;
    bool highlighted() const noexcept { return highlighted_; }

    // Measures again when the revision differs from the one last measured.
    void revisionMayHaveChanged();
    void retranslate();

private:
    void refresh();

    TaskRunner& tasks_;
    std::function<std::optional<std::filesystem::path>()> source_;
    std::function<QString()> revision_;
    SourceMemoryMeasure measure_;
    std::optional<QString> measured_;
    std::optional<std::filesystem::path> pcgURL_;
    std::optional<SourceSampleMemory> memory_;
    std::optional<QString> issue_;
    bool highlighted_ = false;
    QLabel* icon_;
    QLabel* label_;
};

} // namespace tessaro::app
