/*
 * Catches std::bad_alloc around a whole command and reports it in a box, or on stderr when the box
 * itself runs out of memory.
 */
#include "app/work/CommandRunner.h"

#include "app/dialogs/Prompts.h"

#include <cstdio>
#include <new>

void CommandRunner::runCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void CommandRunner::reportOutOfMemory() {
    try {
        m_prompts.messageBox(m_owner, QStringLiteral("Недостаточно памяти. Прежнее состояние сохранено."),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
    } catch (const std::bad_alloc&) {
        // A plain literal, so no QString has to be built here.
        std::fputs("Hoardex: out of memory; the previous state is kept.\n", stderr);
    }
}
