// Checks for code that runs inside a dialog's callback, a timer or a lambda, where a failed QVERIFY or
// QCOMPARE would only leave the lambda, skip what it had still to do (close the dialog, stop the work)
// and leave the test waiting. Each check here records its failure and goes on; after exec() the test
// asks CHECKS_PASSED(checks), which fails with every recorded failure and where it was made.
#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

class CallbackChecks {
public:
    bool verify(bool ok, const char* expression, const char* file, int line) {
        if (!ok)
            record(QStringLiteral("%1 is false").arg(QString::fromUtf8(expression)), file, line);
        return ok;
    }

    template <class Actual, class Expected>
    bool compare(const Actual& actual, const Expected& expected, const char* actualText, const char* expectedText,
                 const char* file, int line) {
        if (actual == expected)
            return true;
        record(QStringLiteral("%1 is %2, not %3 (%4)")
                   .arg(QString::fromUtf8(actualText), shown(actual), QString::fromUtf8(expectedText), shown(expected)),
               file, line);
        return false;
    }

    bool passed() const { return m_failures.isEmpty(); }
    QString report() const { return m_failures.join(QLatin1Char('\n')); }

private:
    template <class T> static QString shown(const T& value) {
        const std::unique_ptr<char[]> text(QTest::toString(value));
        return text ? QString::fromUtf8(text.get()) : QStringLiteral("?");
    }
    void record(const QString& what, const char* file, int line) {
        m_failures.append(QStringLiteral("%1:%2: %3").arg(QString::fromUtf8(file)).arg(line).arg(what));
    }

    QStringList m_failures;
};

#define CALLBACK_VERIFY(checks, expression)                                                                            \
    (checks).verify(static_cast<bool>(expression), #expression, __FILE__, __LINE__)
#define CALLBACK_COMPARE(checks, actual, expected)                                                                     \
    (checks).compare((actual), (expected), #actual, #expected, __FILE__, __LINE__)
#define CHECKS_PASSED(checks) QVERIFY2((checks).passed(), qPrintable((checks).report()))
