#include "platform/qt_yes_no_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(YesNoBox)
};

}  // namespace

bool QtYesNoBox::ask(const QString& question)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvalo"), question, QMessageBox::NoButton,
                    m_parent);
    QPushButton* yes = box.addButton(Words::tr("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Words::tr("Nee"), QMessageBox::NoRole);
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
