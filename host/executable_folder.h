#pragma once

#include <QString>

// The folder of the running executable; empty when it cannot be found.
QString executableFolder();
