#pragma once

#include <QByteArray>
#include <QStringList>

namespace korvalo {

// The text as a QR code to print on a terminal, two rows of modules to a line in half blocks, with
// the four-module quiet zone around it that readers need. Light modules are drawn with the glyphs,
// dark ones left blank: with `colours`, ANSI colours draw white on black whatever the terminal's
// own colours; without, it reads on a terminal that draws light text on a dark background. Nothing
// when the text does not fit in a QR code.
QStringList terminalQr(const QByteArray& text, bool colours);

}  // namespace korvalo
