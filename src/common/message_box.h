#pragma once

#include <QString>

namespace korvalo {

// Modal box with one OK button, no icon and the title "Korvalo"; returns once it is closed.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(const QString& text) = 0;
};

}  // namespace korvalo
