/*
 * Turns a drag's payload into absolute file names, all or nothing: one entry that fails a test
 * empties the whole result, so a caller need only ask whether the list is empty.
 */
#include "app/dropfiles.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

QStringList droppedLogFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
        return {};
    }
    QStringList names;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        const QFileInfo file(url.toLocalFile());
        if (!file.isFile() ||
            file.suffix().compare(QStringLiteral("log"), Qt::CaseInsensitive) != 0) {
            return {};
        }
        names.append(file.absoluteFilePath());
    }
    return names;
}
