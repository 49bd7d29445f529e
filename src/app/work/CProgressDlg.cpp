/*
 * Shows the progress of work that runs elsewhere and turns a wish to close the dialog into a
 * signal. Rejecting does not hide it: whoever runs the work updates label and bar, answers the
 * signal and takes the dialog away.
 */
#include "app/work/CProgressDlg.h"

#include "app/widgets/DialogUnits.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The bar's own range: an int, while the work counts bytes of files larger than 2 GB.
constexpr int kBarSteps = 1000;
} // namespace

CProgressDlg::CProgressDlg(const QString& label, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("progressDialog"));
    setWindowTitle(QStringLiteral("Hoardex"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    const DialogUnits du(font());

    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("progressLabel"));
    // The label can hold text the user typed, such as a search pattern, which must not be read as
    // markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMinimumWidth(du.x(200));
    m_label->setMaximumWidth(du.x(400));
    m_label->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setRange(0, 0);
    // Qt's own Russian translation says «Отменить»; the window's word is «Отмена».
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("buttonCancelWork"));
    // Otherwise Enter in the dialog could press this button and stop the work.
    m_cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDlg::reject);
}

void CProgressDlg::setLabel(const QString& label) {
    m_label->setText(label);
}

void CProgressDlg::setProgress(std::uint64_t done, std::uint64_t total) {
    if (total == 0) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, kBarSteps);
    // 3 GB done of 4 GB gives 0.75 and so step 750; the cap keeps a count past the total at 1000.
    const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    m_bar->setValue(static_cast<int>(share * kBarSteps));
}

void CProgressDlg::showCancelling() {
    // Esc and the close box still reach reject(), so the signal can come again after this.
    m_cancel->setEnabled(false);
}

void CProgressDlg::reject() {
    emit cancelRequested(); // the dialog closes when the work has stopped, not before
}
