#pragma once

#include <QLineEdit>
#include <QMouseEvent>

namespace korvalo {

// A single-line text box that tells a mouse click apart from the focus arriving by keyboard, and
// that holds no line breaks: QLineEdit keeps those of pasted text, and a name with one would split
// its top-score entry into two lines of the score file. A click is the classic desktop's: the left
// button pressed and released inside the box; the other buttons keep their usual jobs (the context
// menu) and click nothing.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr) : QLineEdit(parent)
    {
        connect(this, &QLineEdit::textEdited, this, &TextBox::foldLineBreaks);
    }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QLineEdit::mousePressEvent(event);
        if (event->button() == Qt::LeftButton)
            m_leftPressed = true;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        const bool click = m_leftPressed && rect().contains(event->position().toPoint());
        m_leftPressed = false;
        if (click)
            emit clicked();
    }

private:
    void foldLineBreaks(const QString& edited)
    {
        if (!edited.contains(u'\r') && !edited.contains(u'\n'))
            return;
        const int cursor = cursorPosition();
        QString folded = edited;
        folded.replace(u'\r', u' ').replace(u'\n', u' ');
        setText(folded);
        setCursorPosition(cursor);
    }

    bool m_leftPressed = false;
};

}  // namespace korvalo
