/*
 * Lets the user edit a block of text and hands it back through m_strText. The member holds "\r\n"
 * breaks and the edit box "\n" breaks, with DoDataExchange() converting in both directions. exec()
 * fills the box from the member, and the OK button or Enter copies it back before accepting, so a
 * cancelled dialog leaves m_strText as it was.
 */
#include "app/dialogs/CAddDialog.h"

#include "app/widgets/DialogUnits.h"
#include "app/widgets/PlainTextEdit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

QString CAddDialog::prompt() {
    return QStringLiteral("Введите текст объекта\r\nРазличные объекты разделяйте строкой '---'");
}

CAddDialog::CAddDialog(QWidget* parent) : QDialog(parent), m_strText(prompt()) {
    setObjectName(QStringLiteral("CAddDialog"));
    setWindowTitle(QStringLiteral("Добавление объекта"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    setFixedSize(du.x(313), du.y(217));

    m_edit = new PlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("editObjects"));
    m_edit->setGeometry(du.rect(7, 18, 299, 167));
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setTabChangesFocus(true);
    // Routes the box's key presses through eventFilter() first, which is how Enter can accept the
    // dialog instead of breaking a line.
    m_edit->installEventFilter(this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("buttonOk"));
    ok->setGeometry(du.rect(103, 196, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("buttonCancel"));
    cancel->setGeometry(du.rect(159, 196, 50, 14));

    auto* warning = new QLabel(QStringLiteral("Внимание! Объекты будут добавлены в текущий используемый файл."), this);
    warning->setObjectName(QStringLiteral("labelWarning"));
    warning->setTextFormat(Qt::PlainText);
    // A font wider than the one the layout was drawn for must not cut the warning: it may use the
    // dialog's whole width.
    QRect at = du.rect(7, 7, 242, 8);
    // Takes the wider of the planned 242 units and the text's own width, but at most 299 units:
    // the dialog's 313 less a margin of 7 on either side.
    at.setWidth(std::min(std::max(at.width(), warning->sizeHint().width()), du.x(313 - 7 - 7)));
    warning->setGeometry(at);

    QWidget::setTabOrder(m_edit, ok);
    QWidget::setTabOrder(ok, cancel);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The text must be saved before accept(), because the caller reads m_strText once exec()
        // returns.
        DoDataExchange(true);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CAddDialog::exec() {
    // Done here rather than in the constructor, so that text the caller assigns to m_strText in
    // between is what the box shows.
    DoDataExchange(false);
    m_edit->setFocus();
    m_edit->selectAll(); // a paste replaces the prompt
    return QDialog::exec();
}

// True copies from the box to the member, false from the member to the box. "a\r\nb" is shown as
// "a\nb" and saved as "a\r\nb" again.
void CAddDialog::DoDataExchange(bool saveAndValidate) {
    if (saveAndValidate) {
        // The box keeps "\n" breaks; the stored text uses "\r\n" as the edit control did.
        m_strText = m_edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    } else {
        QString shown = m_strText;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_edit->setPlainText(shown);
    }
}

bool CAddDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key and Key_Enter the one on the keypad; both act alike.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Ctrl+Enter is the way to type a line break, since plain Enter accepts the dialog.
            if (key->modifiers() & Qt::ControlModifier) {
                m_edit->insertPlainText(QStringLiteral("\n"));
            } else {
                DoDataExchange(true);
                accept(); // Enter presses the default button
            }
            // Marks the key as handled, so the edit box does not add a break of its own.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
