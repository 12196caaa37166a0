#include "app/code_page_marker.h"

#include "scores/code_page.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolTip>

namespace korvalo {

CodePageMarker::CodePageMarker(QLineEdit* box) : QObject(box), m_box(box)
{
    m_plainToolTip = box->toolTip();
    // Queued: the box is still inside its own change when it reports it.
    connect(box, &QLineEdit::textChanged, this,
            [this] { QTimer::singleShot(0, this, &CodePageMarker::update); });
}

QString CodePageMarker::noteFor(const QString& text)
{
    const QList<qsizetype> lacking = lackingCharacters(text);
    if (lacking.isEmpty())
        return {};
    QStringList characters;
    for (qsizetype position : lacking) {
        const int length = text[position].isHighSurrogate() && position + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(position, length);
        if (!characters.contains(character))
            characters << character;
    }
    return tr("De topscorelijst kent %1 niet: daar komt \"?\" in de plaats (%2).")
        .arg(characters.join(u' '), storedText(text));
}

void CodePageMarker::update()
{
    const QString text = m_box->text();
    const QString note = noteFor(text);
    applyMarks(text);
    m_box->setToolTip(note.isEmpty() ? m_plainToolTip : note);
    m_box->setAccessibleDescription(note);
    if (!note.isEmpty() && m_box->hasFocus()) {
        // Shown at once and above the box, clear of the text: the tip appears about 16 pixels
        // below the point it is given, where a mouse pointer would be.
        const int tipHeight = QFontMetrics(QToolTip::font()).height() + 8;
        QToolTip::showText(m_box->mapToGlobal(QPoint(0, -tipHeight - 18)), note, m_box);
    } else if (note.isEmpty() && m_marked) {
        QToolTip::hideText();
    }
    m_marked = !note.isEmpty();
}

void CodePageMarker::applyMarks(const QString& text)
{
    const QList<qsizetype> lacking = lackingCharacters(text);
    if (lacking.isEmpty() && !m_marked)
        return;
    // A line edit takes formats for parts of its text only from an input method; the positions
    // count from the cursor.
    QTextCharFormat mark;
    mark.setBackground(QColor(0xD0, 0x20, 0x20));
    mark.setForeground(Qt::white);
    QList<QInputMethodEvent::Attribute> attributes;
    const int cursor = m_box->cursorPosition();
    for (qsizetype position : lacking) {
        const int length = text[position].isHighSurrogate() && position + 1 < text.size() ? 2 : 1;
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat,
                                                   static_cast<int>(position) - cursor, length, mark);
    }
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(m_box, &event);
}

}  // namespace korvalo
