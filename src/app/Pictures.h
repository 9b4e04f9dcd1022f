#pragma once
// Pictures of the dialog for machines without a display: the dialog as it opens and each of its
// pages go to the folder FABRISK_CONFIG_PICTURES names, or on the headless backend to
// fabrisk-config-pictures in the temporary folder; then the dialog closes.

#include <optional>
#include <string>

class TConfigForm;

std::optional<std::string> pictureFolder();
// Saves the pictures, prints where each went and closes the dialog.
void savePictures(TConfigForm* form, const std::string& folder);
