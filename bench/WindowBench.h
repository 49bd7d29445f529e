// What the window benchmarks share: answers that never wait, generated lore files, the real window, main().
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "LoreGenerator.h"
#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"

namespace hoardex::bench {

// Every question answered "cancel" at once, and the pauses skipped.
class NoPrompts : public IPrompts {
public:
    void messageBox(QWidget*, const QString&, const QString&, Icon) override {}
    std::optional<QString> openFileName(QWidget*, const QString&, const QStringList&) override { return {}; }
    std::optional<QString> addObjectsText(QWidget*, const QString&) override { return {}; }
    void pause(int) override {}
};

// Answers the open-file dialog with one file; nothing else is asked.
class OpenPrompts : public NoPrompts {
public:
    QString file;
    std::optional<QString> openFileName(QWidget*, const QString&, const QStringList&) override { return file; }
};

inline std::filesystem::path windowBenchFolder() {
    return std::filesystem::temp_directory_path() / ("hoardex-bench-window-" + std::to_string(::getpid()));
}

// A generated file of `lines` lines, made once per run.
inline QString loreFile(std::uint64_t lines) {
    static std::map<std::uint64_t, QString> files;
    if (auto it = files.find(lines); it != files.end())
        return it->second;
    std::filesystem::create_directories(windowBenchFolder());
    const std::filesystem::path path = windowBenchFolder() / ("lore-" + std::to_string(lines) + ".txt");
    LoreGenerator({}).write(path, lines);
    return files[lines] = QString::fromStdString(path.string());
}

struct Window {
    NoPrompts prompts;
    Profile profile{QStringLiteral("HoardexBench")};
    CHoardexDlg dialog{prompts, profile};
};

// The body of main(): offscreen unless told otherwise, and the generated files removed at the end.
inline int runWindowBenchmarks(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(windowBenchFolder());
    return 0;
}

} // namespace hoardex::bench
