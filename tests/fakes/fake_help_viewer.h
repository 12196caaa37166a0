#pragma once

#include "app/help_viewer.h"

#include <QStringList>

namespace korvalo::test {

// Records every help request as "file command".
class FakeHelpViewer : public HelpViewer {
public:
    QStringList shown;
    void showHelp(const QString& helpFile, int16_t helpCommand) override
    {
        shown << QStringLiteral("%1 %2").arg(helpFile).arg(helpCommand);
    }
};

}  // namespace korvalo::test
