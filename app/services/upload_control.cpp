/*
 * Marks the upload cancelled and emits cancelRequested once; later calls do nothing.
 */
#include "app/services/upload_control.h"

void UploadControl::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    emit cancelRequested();
}
