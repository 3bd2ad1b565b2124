#pragma once
// The engine's progress reported on a progress bar, from any thread: the calls reach the bar on its own
// thread (queued when they come from a worker). A bar destroyed meanwhile is left alone.

#include "CVolumeArchive.h"

#include <QPointer>
#include <QProgressBar>

#include <atomic>

class CProgressBarSink : public IArchiveProgress {
public:
    explicit CProgressBarSink(QProgressBar* bar) : m_bar(bar) {}

    void SetRange(int low, int high) override;
    void SetStep(int step) override { m_step = step; }
    void SetPos(int pos) override;
    void StepIt() override;

private:
    void Post(int low, int high, int pos, bool range);

    QPointer<QProgressBar> m_bar;
    std::atomic<int> m_low{0};
    std::atomic<int> m_high{100};
    std::atomic<int> m_pos{0};
    std::atomic<int> m_step{1};
};
