/*
 * Writes messages to standard error behind a prefix, then flushes the stream.
 */
#include "platform/terminal_messages.h"

#include <cstdio>

namespace korvalo {

void TerminalMessages::show(const QString& text)
{
    std::fprintf(stderr, "korvalo: %s\n", qPrintable(text));
    std::fflush(stderr);
}

}  // namespace korvalo
