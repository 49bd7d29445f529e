/*
 * Builds a fixed-size about box with an icon, a version line and an OK button. Positions are given
 * in dialog units and turned into pixels by DialogUnits from the dialog's font; no layout manager
 * is involved, so a new control needs its own rectangle within 235 by 55 units.
 */
#include "app/dialogs/CAboutDlg.h"

#include "app/widgets/DialogUnits.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("About Hoardex"));
    // CustomizeWindowHint drops the default title bar hints, leaving the ones listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    setFixedSize(du.x(235), du.y(55));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("aboutIcon"));
    const QRect iconRect = du.rect(11, 17, 20, 20);
    // The position follows the font, but the size stays 32 pixels to match the pixmap.
    picture->setGeometry(iconRect.x(), iconRect.y(), 32, 32);
    picture->setPixmap(icon.pixmap(32, 32));

    auto* text = new QLabel(QStringLiteral("Hoardex Version 1.0"), this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setTextFormat(Qt::PlainText);
    text->setGeometry(du.rect(40, 10, 119, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setGeometry(du.rect(178, 7, 50, 16));
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
