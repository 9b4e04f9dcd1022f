/*
 * Chooses a picture folder and fills it. A set, non-empty FABRISK_CONFIG_PICTURES wins; otherwise
 * only the headless backend gets a folder, so with a display and no variable no pictures are
 * taken. Messages are processed before each capture so that the page just activated is the one
 * drawn.
 */
#include "app/Pictures.h"

#include "app/Config_f.h"
#include "platform/vcl/HeadlessBackend.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

std::optional<std::string> pictureFolder() {
    if (const char* folder = std::getenv("FABRISK_CONFIG_PICTURES"); folder && *folder) {
        return std::string(folder);
    }
    // Nobody can answer a dialog that no display shows; its pictures are all it can give.
    if (vcl::headless()) {
        std::error_code error;
        const auto temporary = std::filesystem::temp_directory_path(error);
        // When the temporary folder cannot be found, the pictures go under /tmp.
        return (error ? std::filesystem::path("/tmp") : temporary) / "fabrisk-config-pictures";
    }
    return std::nullopt;
}

void savePictures(TConfigForm* form, const std::string& folder) {
    std::error_code ignored;
    // A failed creation is not reported here; any save that then fails prints its own message.
    std::filesystem::create_directories(folder, ignored);
    form->Show();
    Application->ProcessMessages();
    const auto save = [&](const std::string& name) {
        const std::string path = folder + "/" + name + ".png";
        if (vcl::savePicture(form, path)) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
        }
    };
    save("fabrisk-config");
    TPageControl* pages = form->PageControl1;
    for (int i = 0; i < pages->PageCount(); ++i) {
        pages->SetActivePageIndex(i);
        Application->ProcessMessages();
        save("fabrisk-config-" + std::to_string(i + 1) + "-" +
             platform::text::toUtf8(pages->Pages(i)->Name()));
    }
    pages->SetActivePageIndex(0);
    form->Close();
}
