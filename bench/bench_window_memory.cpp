// The peak memory of the window's large steps on a generated file of a million lines, each in a fresh process of
// its own (a process's peak only grows): the open alone; an add of three objects; «Заменить старые» of three held
// objects; an import of 10,000 new objects; the search of «Сила|Класс» with all its hits shown in the pane; and
// the search of «Вес», whose hits are nearly every object.
// Each figure is VmHWM, against the file's size.
//   bench_window_memory [LINES]                      (makes the files, runs every step, prints a table)
//   bench_window_memory --run STEP FILE [IMPORT]     (one step in this process; prints its peak)
#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LoreGenerator.h"
#include "WindowBench.h"
#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The answers of a user who opens FILE, pastes one text, replaces what is known, imports IMPORT as detected.
class StepPrompts : public hoardex::bench::NoPrompts {
public:
    QString file;
    QString pasted;
    std::optional<QString> openFileName(QWidget*, const QString&, const QStringList&) override {
        return std::exchange(file, QString());
    }
    std::optional<QString> addObjectsText(QWidget*, const QString&) override {
        if (pasted.isEmpty())
            return {};
        return std::exchange(pasted, QString());
    }
    std::optional<hoardex::AddChoice> knownNames(QWidget*, const std::vector<hoardex::PastedLine>&) override {
        return hoardex::AddChoice::ReplaceOld;
    }
    std::optional<hoardex::TextEncoding> importEncoding(QWidget*, const QString&, const std::string&,
                                                        hoardex::TextEncoding detected) override {
        return detected;
    }
};

// VmHWM or VmRSS of this process, in MB.
double memoryMB(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    double mb = -1;
    if (!status)
        return mb;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            mb = static_cast<double>(std::strtol(line + std::strlen(field), nullptr, 10)) * 1024 / 1e6;
    std::fclose(status);
    return mb;
}

int runStep(const std::string& step, const QString& file, const QString& import) {
    StepPrompts prompts;
    Profile profile{QStringLiteral("HoardexBench")};
    CHoardexDlg dialog{prompts, profile};
    prompts.file = file;
    dialog.OnFileOpen();
    const std::size_t held = dialog.store().allObjects().size();
    const auto start = std::chrono::steady_clock::now();
    if (step == "add") {
        prompts.pasted = QStringLiteral("Объект 'новый меч 1', Тип предмета: ОРУЖИЕ Вес: 1\r\n---\r\n"
                                        "Объект 'новый меч 2', Тип предмета: ОРУЖИЕ Вес: 2\r\n---\r\n"
                                        "Объект 'новый щит', Тип предмета: БРОНЯ Вес: 3");
        dialog.OnAddObjects();
    } else if (step == "replace") {
        // Three held objects with one more word each: known names with other texts.
        QString text;
        int n = 0;
        for (const hoardex::ObjectEntry& e : dialog.store().allObjects()) {
            if (n++ == 3)
                break;
            if (!text.isEmpty())
                text += QStringLiteral("\r\n---\r\n");
            text += cp1251::decode(e.line) + QStringLiteral(" изменено");
        }
        prompts.pasted = text;
        dialog.OnAddObjects();
    } else if (step == "import") {
        prompts.file = import;
        dialog.OnImport();
    } else if (step == "search" || step == "weight") {
        dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))
            ->setText(step == "search" ? QStringLiteral("Сила|Класс") : QStringLiteral("Вес"));
        dialog.OnSearch();
    } else if (step != "open") {
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fileMB = static_cast<double>(fs::file_size(file.toStdString())) / 1e6;
    const double peak = memoryMB("VmHWM:");
    const double after = memoryMB("VmRSS:");
    const auto shown = dialog.findChild<CLoreView*>(QStringLiteral("editText"))->textLength();
    std::printf("%-8s peak %5.0f MB  %.2fx the file (%.0f MB, %zu objects held before), %.0f MB after the step, "
                "which took %.2f s; %d hits, %.0f MB of text shown\n",
                step.c_str(), peak, peak / fileMB, fileMB, held, after, seconds,
                static_cast<int>(dialog.found().size()), static_cast<double>(shown) * 2 / 1e6);
    std::fflush(stdout);
    std::_Exit(0);
}

int runChild(const std::string& self, const char* step, const fs::path& file, const fs::path& import) {
    std::string run = "--run", s = step, f = file.string(), i = import.string();
    char* argv[] = {const_cast<char*>(self.c_str()), run.data(), s.data(), f.data(), i.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && std::strcmp(argv[1], "--run") == 0) {
        QApplication app(argc, argv);
        return runStep(argv[2], QString::fromLocal8Bit(argv[3]),
                       argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString());
    }
    const std::uint64_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const fs::path dir = hoardex::bench::windowBenchFolder();
    fs::create_directories(dir);
    const fs::path base = dir / "lore.txt";
    const fs::path import = dir / "import.txt";
    const hoardex::bench::LoreGenerator generator({});
    generator.write(base, lines);
    std::ofstream(import, std::ios::binary) << generator.text(10'000, lines); // names the base does not hold
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    int failed = 0;
    for (const char* step : {"open", "add", "replace", "import", "search", "weight"}) {
        // Each step changes the file: every one starts from a fresh copy.
        const fs::path file = dir / "db.txt";
        fs::copy_file(base, file, fs::copy_options::overwrite_existing);
        if (runChild(self, step, file, import) != 0) {
            std::fprintf(stderr, "bench_window_memory: the step %s failed\n", step);
            failed = 1;
        }
        std::error_code ignored;
        for (const char* extra : {".bak", ".hoardex-add"})
            fs::remove(file.string() + extra, ignored);
    }
    fs::remove_all(dir);
    return failed;
}
