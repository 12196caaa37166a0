#pragma once

#include <QLineEdit>

namespace korvalo {

// A single-line text box that tells a mouse click apart from the focus arriving by keyboard.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr) : QLineEdit(parent) {}

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QLineEdit::mousePressEvent(event);
        emit clicked();
    }
};

}  // namespace korvalo
