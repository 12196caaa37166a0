#pragma once

#include <QString>

#include <cstdint>

namespace korvalo {

// Hands a help file to a viewer of this computer, at a topic.
class HelpFileOpener {
public:
    virtual ~HelpFileOpener() = default;
    // False when no viewer for the file's kind is there, or it cannot be started.
    virtual bool open(const QString& path, int16_t helpCommand) = 0;
};

// The desktop's own viewer for the file's kind, as the freedesktop MIME tools name it (xdg-mime,
// xdg-open). A viewer opens a help file at its contents topic by itself, which is the one topic
// the game asks for.
class DesktopHelpFileOpener final : public HelpFileOpener {
public:
    bool open(const QString& path, int16_t helpCommand) override;
};

}  // namespace korvalo
