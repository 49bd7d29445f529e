// The add dialog: the user pastes the lore texts of new objects, separated by lines of "---".
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class CAddDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAddDialog(QWidget* parent = nullptr);

    // The text the box opens with: how to enter objects.
    static QString prompt();

    // The edit box's text; read after exec() returned Accepted.
    QString m_strText;

    int exec() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DoDataExchange(bool saveAndValidate);
    QPlainTextEdit* m_edit = nullptr;
};
