#pragma once

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace korvalo {

// The controls a run reads and writes; the window fills it.
struct RunControls {
    QLineEdit* TxtX = nullptr;
    QLineEdit* TxtY = nullptr;
    QLineEdit* TxtDX = nullptr;
    QLineEdit* TxtDY = nullptr;
    QLineEdit* Text1 = nullptr;  // motor code
    QLineEdit* Text2 = nullptr;  // direction code
    QLineEdit* Text3 = nullptr;  // name
    QLineEdit* Text4 = nullptr;  // street and number
    QLineEdit* Text5 = nullptr;  // postcode and town
    QLineEdit* Text6 = nullptr;  // last poll value; a click takes it as the threshold
    QLabel* LblTijd = nullptr;
    QLabel* LblPunt = nullptr;
    QPushButton* CmdStart = nullptr;
    QTimer* TmrRefresh = nullptr;  // 75 ms, Qt::PreciseTimer
};

}  // namespace korvalo
