#pragma once

#include "common/message_box.h"

#include <QString>

#include <cstdint>

namespace korvalo {

// Opens a help file at a topic; the command 3 asks for its contents.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual void showHelp(const QString& helpFile, int16_t helpCommand) = 0;
};

// Looks for the help file in the program's folder without regard to case and hands it to the
// desktop's viewer for that kind of file; tells the operator in a box when it cannot.
class FolderHelpViewer final : public HelpViewer {
public:
    FolderHelpViewer(QString programFolder, MessageBox& messages);
    void showHelp(const QString& helpFile, int16_t helpCommand) override;

private:
    QString m_programFolder;
    MessageBox& m_messages;
};

}  // namespace korvalo
