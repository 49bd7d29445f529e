// The modal dialog that shows how far long work has come and offers to stop it.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    CProgressDlg(const QString& label, QWidget* owner);

    void setLabel(const QString& label);
    // done of total; a total of 0 shows a busy bar.
    void setProgress(std::uint64_t done, std::uint64_t total);
    // After a cancel the button stays pressed until the work has wound down.
    void showCancelling();

signals:
    void cancelRequested();

protected:
    void reject() override; // Esc, the close box and the button all ask the work to stop

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
