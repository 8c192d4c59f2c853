/*
 * Registers a single DialogFilePicker as the file picker facility.
 */
#include "plugins/file_picker_dialog/plugin.h"
#include "plugins/file_picker_dialog/dialog_file_picker.h"

extern "C" __attribute__((visibility("default"))) void filePickerRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::FilePicker>(std::make_shared<DialogFilePicker>());
}
