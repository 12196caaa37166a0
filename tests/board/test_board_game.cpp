#include <QTest>
class TestBoardGame : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestBoardGame)
#include "test_board_game.moc"
