#pragma once

#include <QString>

namespace korvalo {

// Modal box with one OK button, no icon and the title "Korvalo"; returns once it is closed.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(const QString& text) = 0;
};

// Modal question with the buttons "Ja" and "Nee", no icon and the title "Korvalo". "Nee" is the
// default, so Enter or Escape pressed by chance changes nothing. True for "Ja".
class YesNoBox {
public:
    virtual ~YesNoBox() = default;
    virtual bool ask(const QString& question) = 0;
};

}  // namespace korvalo
