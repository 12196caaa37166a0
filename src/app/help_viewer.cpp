/*
 * Picks between a help file in the program's folder and the game's built-in help. showHelp tries
 * the file first; with no file, or no program that opens it, it falls back on the callback. The
 * message box and the opener are held by reference, so both must outlive the viewer.
 */
#include "app/help_viewer.h"

#include "common/folder_file.h"
#include "platform/help_file_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(HelpViewer)
};

}  // namespace

FolderHelpViewer::FolderHelpViewer(QString programFolder, MessageBox& messages,
                                   HelpFileOpener& opener, std::function<void()> showBuiltInHelp)
    : m_programFolder(std::move(programFolder)),
      m_messages(messages),
      m_opener(opener),
      m_showBuiltInHelp(std::move(showBuiltInHelp))
{
}

void FolderHelpViewer::showHelp(const QString& helpFile, int16_t helpCommand)
{
    const QString path = findFileIgnoringCase(m_programFolder, helpFile);
    // The isFile() check turns away a folder that bears the help file's name, which would
    // otherwise reach the opener.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_showBuiltInHelp();
        return;
    }
    if (m_opener.open(path, helpCommand))
        return;
    m_messages.show(Words::tr("Het helpbestand %1 kan niet worden getoond: deze computer "
                              "heeft geen programma voor helpbestanden van die soort.\n\n"
                              "De eigen help van het spel wordt getoond.")
                        .arg(QDir::toNativeSeparators(path)));
    m_showBuiltInHelp();
}

}  // namespace korvalo
