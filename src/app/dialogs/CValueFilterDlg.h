// The dialog of «Отбор по значениям...»: one line of conditions and whether to choose among the last hits.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

class CValueFilterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CValueFilterDlg(QWidget* parent = nullptr);

    // Read after exec() returned Accepted; set before it to fill the controls.
    QString m_conditions;
    bool m_inFound = false;

    int exec() override;

private:
    void DoDataExchange(bool saveAndValidate);
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_check = nullptr;
};
