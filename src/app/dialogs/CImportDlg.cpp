/*
 * Asks in which encoding a file's bytes are to be read, showing how they come out in the one
 * picked. The constructor selects the detected encoding, and each later change of the combo box
 * converts the bytes anew through showPreview. The prompt functions at the end run the dialog
 * modally and turn anything but acceptance into an empty optional.
 */
#include "app/dialogs/CImportDlg.h"

#include "app/dialogs/Prompts.h"
#include "app/text/Cp1251.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The order here is the order of the combo box, whose index is used straight as an index into this
// table. setEncoding counts the three entries by a literal, so a new encoding has to be added
// there too.
constexpr hoardex::TextEncoding kEncodings[] = {hoardex::TextEncoding::Utf8, hoardex::TextEncoding::Koi8r,
                                                hoardex::TextEncoding::Cp1251};
// Enough of a large file to judge it by.
constexpr std::size_t kPreviewBytes = 64 * 1024;

} // namespace

// Built through fromUcs4, so a character above U+FFFF becomes a surrogate pair instead of being
// cut to 16 bits.
QString describeUnconvertible(char32_t character) {
    return cp1251::describeCharacter(QString::fromUcs4(&character, 1));
}

// Only a reference to `bytes` is kept, as every change of encoding converts them again: the
// caller's string has to outlive the dialog.
CImportDlg::CImportDlg(const QString& file, const std::string& bytes, hoardex::TextEncoding detected, QWidget* parent)
    : QDialog(parent), m_bytes(bytes) {
    setObjectName(QStringLiteral("CImportDlg"));
    setWindowTitle(QStringLiteral("Импорт"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Файл: %1\nОпределена кодировка: %2")
                                .arg(file, QString::fromLatin1(hoardex::encodingName(detected))),
                            this);
    name->setObjectName(QStringLiteral("labelDetected"));
    layout->addWidget(name);
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("comboEncoding"));
    for (const hoardex::TextEncoding encoding : kEncodings)
        m_encoding->addItem(QString::fromLatin1(hoardex::encodingName(encoding)));
    layout->addWidget(m_encoding);
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("editPreview"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_preview);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("labelSummary"));
    layout->addWidget(m_summary);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Импортировать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Selected before the signal is connected, so that the explicit call below makes the first
    // preview and the file is converted once, not twice.
    setEncoding(detected);
    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this] { showPreview(); });
    showPreview();
}

// With nothing selected the index is -1, which max turns into 0, the first entry, UTF-8.
hoardex::TextEncoding CImportDlg::encoding() const {
    return kEncodings[std::max(0, m_encoding->currentIndex())];
}

// An encoding that is not in the table leaves the selection as it was.
void CImportDlg::setEncoding(hoardex::TextEncoding encoding) {
    for (int i = 0; i < 3; ++i)
        if (kEncodings[i] == encoding)
            m_encoding->setCurrentIndex(i);
}

// The whole file is converted, so the count of lacking characters holds for all of it, though only
// the beginning is shown.
void CImportDlg::showPreview() {
    const hoardex::Converted whole = hoardex::toCp1251(m_bytes, encoding());
    // Cut after the conversion: code page 1251 has one byte per character, so the cut at 65,536
    // bytes can't split one, as it could in UTF-8. A shorter text is taken whole.
    m_preview->setPlainText(cp1251::decode(std::string_view(whole.text).substr(0, kPreviewBytes)));
    QString summary = QStringLiteral("В кодировке 1251 нет знаков: %1").arg(whole.unconvertible);
    if (whole.unconvertible > 0)
        summary += QStringLiteral(", первый из них %1").arg(describeUnconvertible(whole.firstUnconvertible));
    m_summary->setText(summary);
}

std::optional<hoardex::TextEncoding> IPrompts::importEncoding(QWidget* owner, const QString& file,
                                                              const std::string& bytes,
                                                              hoardex::TextEncoding detected) {
    CImportDlg dialog(file, bytes, detected, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.encoding();
}

// Passes the question on to importEncoding unchanged, an empty answer included.
std::optional<hoardex::TextEncoding> IPrompts::logEncoding(QWidget* owner, const QString& file,
                                                           const std::string& bytes, hoardex::TextEncoding detected) {
    return importEncoding(owner, file, bytes, detected);
}

std::optional<hoardex::TextEncoding> RealPrompts::logEncoding(QWidget* owner, const QString& file,
                                                              const std::string& bytes,
                                                              hoardex::TextEncoding detected) {
    CImportDlg dialog(file, bytes, detected, owner);
    dialog.setWindowTitle(QStringLiteral("Следить за журналом"));
    // The dialog keeps no pointer to its button box, so it is found by type; this relies on there
    // being just one.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Следить"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.encoding();
}
