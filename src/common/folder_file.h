#pragma once

#include <QString>

namespace korvalo {

// The path of the entry called `name` in `folder` (a file, or whatever stands in its place), matched without regard to case (the files the
// game keeps beside itself are named as on a system that ignores case). Empty when there is none.
// Where several names differ only in case, the first by character codes wins, whatever case was
// asked for, so that reading and writing always pick the same file.
QString findFileIgnoringCase(const QString& folder, const QString& name);

}  // namespace korvalo
