// Long work of the logic on a worker thread, with the window painted, its input blocked and a way to stop it.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>

#include "base/WorkControl.h"

class CProgressDlg;
class QWidget;

// One piece of long work as the user sees it: from construction to destruction no input reaches the
// main window or its shortcuts, only the progress dialog (and a box shown between two steps), so no
// handler runs inside another, while paints and timers go on.
// Esc, the dialog's «Отмена» and its close box ask the work to stop. Each step given to run() goes to a
// worker thread; the caller waits for it on the window's thread and applies its result itself, in one
// step, or not at all after a cancel or a failure.
class LongWork : public QObject {
    Q_OBJECT
public:
    // The dialog, with `label`, appears once a step has run for this long.
    static constexpr int kShowAfterMs = 300;
    // Another delay, for a test that must paint nothing: under an address-space limit Qt's painter can wait
    // for ever on a thread its pool could not start.
    static void setShowAfter(int milliseconds);

    LongWork(QWidget* owner, const QString& label);
    ~LongWork() override;
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Runs every step on the calling thread instead, with no dialog: for a benchmark of what the worker costs.
    static void setStepsInline(bool on);

    void setLabel(const QString& label);
    bool cancelled() const { return m_stop.stop_requested(); }
    void cancel();
    // Shown for the step that runs; true once the user has seen the dialog.
    bool dialogShown() const;
    // Whether a progress dialog the user saw closed so lately that an Esc now was most likely aimed at its
    // «Отмена»: such an Esc must not close the main window.
    static bool justClosedDialog();
    // Whether any long work runs now: what reads the store must wait until it has ended.
    static bool anyRunning();
    static constexpr int kEscapeGraceMs = 700;

    // Runs `step` on a worker thread and returns its result once it has ended, or nothing when it ran out of
    // memory. The step sees a cancel through the WorkControl; the caller asks cancelled() afterwards.
    template <class Step>
    auto run(Step&& step) -> std::optional<std::invoke_result_t<Step, const hoardex::WorkControl&>> {
        using Result = std::invoke_result_t<Step, const hoardex::WorkControl&>;
        std::optional<Result> result;
        if (!runOnWorker([&](const hoardex::WorkControl& control) { result.emplace(step(control)); }) || !result)
            return std::nullopt;
        // Not `return result`: a small result's optional is copied whole, payload and all, and the
        // compiler cannot see that the worker filled it in.
        return std::optional<Result>(std::move(*result));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // False when the step ran out of memory (or no thread could be made for it).
    bool runOnWorker(const std::function<void(const hoardex::WorkControl&)>& step);
    void showDialog();
    bool takesInput(QObject* object) const;

    QPointer<QWidget> m_owner;
    QString m_label;
    std::stop_source m_stop;
    hoardex::WorkControl m_control;
    // Written by the worker, read by the window's timer.
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_total{0};
    CProgressDlg* m_dialog = nullptr;
    QBasicTimer m_showTimer;
    QBasicTimer m_progressTimer;
    bool m_running = false;
    class QEventLoop* m_loop = nullptr; // the wait for the step that runs
    const std::atomic<bool>* m_stepEnded = nullptr;
};
