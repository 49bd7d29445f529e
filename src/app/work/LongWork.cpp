#include "app/work/LongWork.h"

#include <QElapsedTimer>

#include "app/work/CProgressDlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace {
// How often the dialog's bar follows the work.
constexpr int kProgressEveryMs = 50;
// PCRE's matcher sizes its recursion by the stack of the thread it runs on; a worker gets the stack the
// window's thread has by default, so a pattern gives the same result on either.
constexpr uint kWorkerStack = 8u * 1024 * 1024;

std::atomic<bool> g_stepsInline{false};
std::atomic<int> g_showAfterMs{LongWork::kShowAfterMs};

// One thread for all long work, kept for the life of the program: a step starts at once, and the memory
// that a load or a search leaves free is at hand for the next one, as it is on the window's thread.
class WorkerThread : public QThread {
public:
    static WorkerThread& instance() {
        static WorkerThread worker;
        return worker;
    }
    ~WorkerThread() override {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        wait();
    }
    // Starts `job` on the worker; false when the thread cannot be made.
    bool post(std::function<void()> job) {
        if (!isRunning()) {
            setStackSize(kWorkerStack);
            start();
            if (!isRunning())
                return false;
        }
        try {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_wake.notify_one();
        return true;
    }

protected:
    void run() override {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

private:
    WorkerThread() { setObjectName(QStringLiteral("LongWork")); }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}
} // namespace

namespace {
int g_running = 0; // pieces of long work alive, on the window's thread
} // namespace

LongWork::LongWork(QWidget* owner, const QString& label) : m_owner(owner), m_label(label) {
    ++g_running;
    m_control.stop = m_stop.get_token();
    m_control.progress = [this](std::uint64_t done, std::uint64_t total) {
        m_total.store(total, std::memory_order_relaxed);
        m_done.store(done, std::memory_order_relaxed);
    };
    qApp->installEventFilter(this);
}

namespace {
// When the last progress dialog that was on screen went away; invalid while none has.
QElapsedTimer g_dialogClosed;
} // namespace

LongWork::~LongWork() {
    --g_running;
    qApp->removeEventFilter(this);
    if (m_dialog && m_dialog->isVisible())
        g_dialogClosed.start();
    delete m_dialog;
}

bool LongWork::anyRunning() {
    return g_running > 0;
}

bool LongWork::justClosedDialog() {
    return g_dialogClosed.isValid() && g_dialogClosed.elapsed() < kEscapeGraceMs;
}

void LongWork::setLabel(const QString& label) {
    m_label = label;
    if (m_dialog)
        m_dialog->setLabel(label);
}

void LongWork::cancel() {
    m_stop.request_stop();
    if (m_dialog)
        m_dialog->showCancelling();
}

bool LongWork::dialogShown() const {
    return m_dialog && m_dialog->isVisible();
}

void LongWork::setShowAfter(int milliseconds) {
    g_showAfterMs = milliseconds;
}

void LongWork::setStepsInline(bool on) {
    g_stepsInline = on;
}

bool LongWork::runOnWorker(const std::function<void(const hoardex::WorkControl&)>& step) {
    // Shared with the worker, which may still be signalling through it when the window's thread is done.
    struct StepState {
        std::atomic<bool> outOfMemory{false};
        std::atomic<bool> ended{false};
        // Waited on under a mutex, not with std::atomic::wait: GCC 12's atomic wait without a futex (MinGW)
        // can miss its notify and hang for good.
        std::mutex mutex;
        std::condition_variable endedChanged;
    };
    const auto state = std::make_shared<StepState>();
    const auto body = [&step, this, &state = *state] {
        try {
            step(m_control);
        } catch (const std::bad_alloc&) {
            state.outOfMemory = true;
        } catch (const std::length_error&) { // a size beyond what can be held
            state.outOfMemory = true;
        }
    };
    if (g_stepsInline) {
        body();
        return !state->outOfMemory;
    }
    QEventLoop loop;
    m_stepEnded = &state->ended;
    m_loop = &loop;
    m_done = 0;
    m_total = 0;
    m_running = true;
    if (!dialogShown())
        m_showTimer.start(g_showAfterMs, this);
    m_progressTimer.start(kProgressEveryMs, this);
    // The quit is posted, so it waits for the loop even when the step ends before the loop starts. Posting
    // needs memory; should it fail, the progress timer sees that the step has ended.
    if (WorkerThread::instance().post([state, &body, &loop] {
            body();
            try {
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            } catch (const std::bad_alloc&) {
            }
            {
                const std::lock_guard lock(state->mutex);
                state->ended = true;
            }
            state->endedChanged.notify_all();
        })) {
        loop.exec();
        // The worker is past the step and the post: the loop and the step may go.
        std::unique_lock lock(state->mutex);
        state->endedChanged.wait(lock, [&] { return state->ended.load(); });
    } else {
        state->outOfMemory = true; // the system has no room for another thread
    }
    m_loop = nullptr;
    m_stepEnded = nullptr;
    m_running = false;
    m_showTimer.stop();
    m_progressTimer.stop();
    return !state->outOfMemory;
}

void LongWork::showDialog() {
    if (!m_owner)
        return;
    if (!m_dialog) {
        m_dialog = new CProgressDlg(m_label, m_owner);
        connect(m_dialog, &CProgressDlg::cancelRequested, this, &LongWork::cancel);
        if (cancelled())
            m_dialog->showCancelling();
    }
    m_dialog->setProgress(m_done, m_total);
    m_dialog->show();
}

void LongWork::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_showTimer.timerId()) {
        m_showTimer.stop();
        if (m_running)
            showDialog();
    } else if (event->timerId() == m_progressTimer.timerId()) {
        if (m_stepEnded && *m_stepEnded && m_loop)
            m_loop->quit();
        if (m_dialog)
            m_dialog->setProgress(m_done, m_total);
    } else {
        QObject::timerEvent(event);
    }
}

bool LongWork::takesInput(QObject* object) const {
    // The progress dialog, and a box that asks something on top of it; never the main window, nor a
    // shortcut wherever it is.
    QWidget* const owner = m_owner ? m_owner->window() : nullptr;
    QWidget* const box = QApplication::activeModalWidget();
    const auto allowed = [&](const QWidget* window) {
        return window && window != owner && (window == m_dialog || window == box);
    };
    if (auto* widget = qobject_cast<QWidget*>(object))
        return allowed(widget->window());
    if (auto* handle = qobject_cast<QWindow*>(object))
        return (m_dialog && handle == m_dialog->windowHandle() && allowed(m_dialog)) ||
               (box && handle == box->windowHandle() && allowed(box));
    return false;
}

bool LongWork::eventFilter(QObject* watched, QEvent* event) {
    if (!isUserInput(event->type()) || takesInput(watched))
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        cancel();
    if (event->type() == QEvent::Close)
        event->ignore(); // the close box of the main window does not end the program while work runs
    return true;
}
