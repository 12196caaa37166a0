#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace korvalo {

// Marks, while the player types, each character of an address box that the score file cannot
// hold: the character gets a red background, and the box's tooltip and accessible description
// say that the entry will hold "?" in its place. Lives as a child of its box.
class CodePageMarker : public QObject {
    Q_OBJECT
public:
    explicit CodePageMarker(QLineEdit* box);

    // The note for a text, or empty when the score file can hold all of it.
    static QString noteFor(const QString& text);

private:
    void update();
    void applyMarks(const QString& text);

    QLineEdit* m_box;
    QString m_plainToolTip;
    bool m_marked = false;
};

}  // namespace korvalo
