/*
 * Finds the running executable's folder from the /proc/self/exe link.
 */
#include "host/executable_folder.h"

#include <QFile>

#include <climits>
#include <unistd.h>

QString executableFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // readlink does not terminate the path, and a result that fills the buffer may be cut short,
    // so that case is refused.
    if (n <= 0 || n >= ssize_t(sizeof(path) - 1)) return {};
    path[n] = 0;
    const QString full = QFile::decodeName(path);
    const int slash = full.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    return full.left(slash == 0 ? 1 : slash);
}
