/*
 * Shows a text in a modal box and waits until it is closed.
 */
#include "app/qt_message_box.h"

#include <QMessageBox>

namespace korvalo {

void QtMessageBox::show(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvalo"), text, QMessageBox::Ok, m_parent);
    box.exec();
}

}  // namespace korvalo
