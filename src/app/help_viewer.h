#pragma once

#include "common/message_box.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace korvalo {

class HelpFileOpener;

// Opens a help file at a topic; the command 3 asks for its contents.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual void showHelp(const QString& helpFile, int16_t helpCommand) = 0;
};

// The help file beside the program (found without regard to case), shown by this computer's viewer
// for it; without the file, the game's built-in help. A file that no viewer here can show is said
// so in a box, and the built-in help follows.
class FolderHelpViewer final : public HelpViewer {
public:
    FolderHelpViewer(QString programFolder, MessageBox& messages, HelpFileOpener& opener,
                     std::function<void()> showBuiltInHelp);
    void showHelp(const QString& helpFile, int16_t helpCommand) override;

private:
    QString m_programFolder;
    MessageBox& m_messages;
    HelpFileOpener& m_opener;
    std::function<void()> m_showBuiltInHelp;
};

}  // namespace korvalo
