#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace korvalo {

// The game's built-in help: its own pages (how to play, in Dutch; for the operator, in English and
// in Dutch), from the program's resources, in a window of their own beside the game.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Where the top scores live, as the operator pages say it.
    void setScoreFilePlace(const QString& place);
    // Shows the contents page and brings the window to the front.
    void showContents();

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
    QPushButton* m_contents = nullptr;
    QPushButton* m_back = nullptr;
};

}  // namespace korvalo
