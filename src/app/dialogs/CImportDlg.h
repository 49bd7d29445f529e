// The encoding of a file to import: the one detected, chosen at first, and the file as it reads in each.
#pragma once

#include <QDialog>
#include <string>

#include "db/TextEncoding.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

// "«X» (U+XXXX)" for a character of an imported file that code page 1251 lacks.
QString describeUnconvertible(char32_t character);

class CImportDlg : public QDialog {
    Q_OBJECT
public:
    CImportDlg(const QString& file, const std::string& bytes, hoardex::TextEncoding detected,
               QWidget* parent = nullptr);

    hoardex::TextEncoding encoding() const;
    void setEncoding(hoardex::TextEncoding encoding);

private:
    void showPreview();

    const std::string& m_bytes;
    QComboBox* m_encoding = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_summary = nullptr;
};
