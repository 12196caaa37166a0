#include <QTest>
class TestBoardLink : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestBoardLink)
#include "test_board_link.moc"
