/*
 * Declares the about box, which shows the icon its caller passes in.
 */
#pragma once

#include <QDialog>

class QIcon;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
};
