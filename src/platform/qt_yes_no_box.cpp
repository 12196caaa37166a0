#include "platform/qt_yes_no_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace korvalo {

bool QtYesNoBox::ask(const QString& question)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvalo"), question, QMessageBox::NoButton,
                    m_parent);
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nee"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("Ja"));
    no->setObjectName(QStringLiteral("Nee"));
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Without a window manager nobody hands the keyboard back to the game's window.
    if (m_parent && m_parent->isVisible())
        m_parent->activateWindow();
    return box.clickedButton() == yes;
}

}  // namespace korvalo
