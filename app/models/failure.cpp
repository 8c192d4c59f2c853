/*
 * Members initialise in the order they are declared, so textForm() sees message_ already set.
 */
#include "app/models/failure.h"

AppException::AppException(QString message)
    : message_(std::move(message)), what_(textForm().toStdString()) {}
