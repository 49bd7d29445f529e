// Runs the window's commands and their long work, so that memory running out ends in one box and the
// state as it was, never in an exception through Qt.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/work/LongWork.h"

class IPrompts;
class QWidget;

class CommandRunner {
public:
    CommandRunner(QWidget* owner, IPrompts& prompts) : m_owner(owner), m_prompts(prompts) {}

    // A command from a button, a menu or a key.
    void runCommand(const std::function<void()>& command);

    // How a single step of long work ended: its result, or none when stopped or out of memory.
    template <class T> struct StepOutcome {
        std::optional<T> result;
        bool cancelled = false;
        bool outOfMemory() const { return !cancelled && !result; }
    };
    // Runs `step` as long work shown with `label`. A step that ended before it saw a cancel counts as
    // cancelled all the same: the user asked for nothing.
    template <class Step>
    auto runStep(const QString& label, Step&& step)
        -> StepOutcome<std::invoke_result_t<Step, const hoardex::WorkControl&>> {
        StepOutcome<std::invoke_result_t<Step, const hoardex::WorkControl&>> outcome;
        {
            LongWork work(m_owner, label);
            outcome.result = work.run(std::forward<Step>(step));
            outcome.cancelled = work.cancelled();
        }
        return outcome;
    }

    // The box for work that ran out of memory, after which everything is as it was.
    void reportOutOfMemory();

    QWidget* owner() const { return m_owner; }

private:
    QWidget* m_owner;
    IPrompts& m_prompts;
};
