#include "app/help_viewer.h"

#include "common/folder_file.h"
#include "platform/help_file_opener.h"

#include <QDir>
#include <QFileInfo>

namespace korvalo {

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
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_showBuiltInHelp();
        return;
    }
    if (m_opener.open(path, helpCommand))
        return;
    m_messages.show(QStringLiteral("The help file %1 cannot be shown: this computer has no program "
                                   "for help files of its kind.\n\nThe game's own help is shown "
                                   "instead.")
                        .arg(QDir::toNativeSeparators(path)));
    m_showBuiltInHelp();
}

}  // namespace korvalo
