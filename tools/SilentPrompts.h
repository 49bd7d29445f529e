// Answers the window's questions without a user, and never sleeps: for the tools that take the README's pictures.
#pragma once

#include "app/dialogs/Prompts.h"

#include <QString>
#include <cstdio>
#include <optional>

class SilentPrompts : public IPrompts {
public:
    void messageBox(QWidget*, const QString& text, const QString&, Icon) override {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
    std::optional<QString> openFileName(QWidget*, const QString&, const QStringList&) override { return file; }
    std::optional<QString> addObjectsText(QWidget*, const QString&) override { return std::nullopt; }
    // «Отбор по значениям...» takes `conditions` when they are given.
    std::optional<ValueFilterRequest> valueFilter(QWidget* owner, const ValueFilterRequest& shown) override {
        if (!conditions)
            return IPrompts::valueFilter(owner, shown);
        return ValueFilterRequest{*conditions, false};
    }
    void pause(int) override {}
    QString file;
    std::optional<QString> conditions;
};
