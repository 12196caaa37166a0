#pragma once

#include <QString>

namespace korvalo {

// korvalo-scores --help: its manual page, as the terminal shows it.
QString scoreToolHelp();

}  // namespace korvalo
