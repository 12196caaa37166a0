#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace korvalo {

class BrickLink;
class MessageBox;

// The window's controls that the finish of a run reads and changes.
struct FinishControls {
    QLabel* LblTijd = nullptr;
    QLabel* LblPunt = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QListWidget* List1 = nullptr;
    QTimer* TmrRefresh = nullptr;
    QPushButton* CmdStart = nullptr;
};

// Ends a run at the finish: "out 1,7" to the brick, the score from the two captions, the
// congratulation when it beats the last entry, the new entry, timer off, Start shown, the list
// saved. A failure ends it at its step and passes on as Failure; a failed save first tells the
// operator in a box (the entry stays in the list and goes out with the next save).
void FinishRun(const FinishControls& controls, BrickLink& brickLink, MessageBox& messages,
               const QString& programFolder);

}  // namespace korvalo
