#include "app/dialogs/CValueFilterDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CValueFilterDlg::CValueFilterDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CValueFilterDlg"));
    setWindowTitle(QStringLiteral("Отбор по значениям"));
    // CustomizeWindowHint switches the default title bar hints off, so those wanted are named one
    // by one; there are no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* hint = new QLabel(QStringLiteral("Условия через запятую, каждое — метка, знак (= != < <= > >=) и число.\n"
                                           "Например: тип = КОЛЬЦО, к силе >= 2, Вес <= 5"),
                            this);
    hint->setObjectName(QStringLiteral("labelConditionsHint"));
    hint->setTextFormat(Qt::PlainText);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("editConditions"));
    // As wide as the hint, so that a long list of conditions has room.
    m_edit->setMinimumWidth(hint->sizeHint().width());
    m_check = new QCheckBox(QStringLiteral("В найденном"), this);
    m_check->setObjectName(QStringLiteral("checkFilterInFound"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("buttonOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("buttonCancel"));
    // The members are filled before accept, since the caller reads them as soon as exec returns.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        DoDataExchange(true);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_edit);
    layout->addWidget(m_check);
    layout->addWidget(buttons);
    // The window keeps the size its contents ask for and can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The same dialog can be run again: the controls are filled from the members each time, so text
// typed and then cancelled is gone. Selecting comes after filling, so typing replaces the old
// conditions.
int CValueFilterDlg::exec() {
    DoDataExchange(false);
    m_edit->setFocus();
    m_edit->selectAll();
    return QDialog::exec();
}

void CValueFilterDlg::DoDataExchange(bool saveAndValidate) {
    if (saveAndValidate) {
        m_conditions = m_edit->text();
        m_inFound = m_check->isChecked();
    } else {
        m_edit->setText(m_conditions);
        m_check->setChecked(m_inFound);
    }
}
