#pragma once

#include <QStringList>

class QMimeData;

// The local .log files that a drag carries, or none when it carries anything else (a
// folder, a web address, another kind of file): what the main window opens and the
// archive window imports when they are dropped.
QStringList droppedLogFiles(const QMimeData* data);
