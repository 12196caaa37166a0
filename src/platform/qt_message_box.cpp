#include "platform/qt_message_box.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace korvalo {

void QtMessageBox::show(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvalo"), text, QMessageBox::Ok, m_parent);
    // Some styles put a picture on the OK button; the game's boxes carry none at all.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
    // Without a window manager nobody hands the keyboard back to the game's window.
    if (m_parent && m_parent->isVisible())
        m_parent->activateWindow();
}

}  // namespace korvalo
