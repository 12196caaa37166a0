#include "app/help_viewer.h"

#include "common/folder_file.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace korvalo {

FolderHelpViewer::FolderHelpViewer(QString programFolder, MessageBox& messages)
    : m_programFolder(std::move(programFolder)), m_messages(messages)
{
}

void FolderHelpViewer::showHelp(const QString& helpFile, int16_t /*helpCommand: contents*/)
{
    const QString path = findFileIgnoringCase(m_programFolder, helpFile);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_messages.show(QStringLiteral("The help file %1 was not found in %2.")
                            .arg(helpFile, QDir::toNativeSeparators(m_programFolder)));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        m_messages.show(QStringLiteral("No program on this computer can show the help file %1.")
                            .arg(QDir::toNativeSeparators(path)));
    }
}

}  // namespace korvalo
