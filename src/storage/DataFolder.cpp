/*
 * Works out where the data file lives and makes its folder ready. The per-user configuration
 * folder comes from the system or the environment, the application identifier is appended, and
 * prepareDatabasePath() creates the folder it is given and returns a path SQLite can take.
 * Failures come back as error results.
 */
#include "storage/DataFolder.h"

#include "storage/Messages.h"
#include "storage/Utf8.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <shlobj.h>
#endif

namespace quillary::storage {

namespace {

Error failure(std::string_view message) {
    return Error{std::string(message)};
}

} // namespace

Result<std::filesystem::path> userConfigFolder() {
#ifdef _WIN32
    PWSTR raw = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw) != S_OK) {
        // The buffer must be freed on failure too; freeing null does nothing.
        CoTaskMemFree(raw);
        return failure(messages::kNoConfigPath);
    }
    std::filesystem::path folder(raw);
    CoTaskMemFree(raw);
    return folder;
#else
    // Relative values are to be ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        return std::filesystem::path(xdg);
    }
    // Reached when XDG_CONFIG_HOME is unset, empty or relative: with "conf" there and HOME at
    // "/home/u", the result is "/home/u/.config".
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::filesystem::path(home) / ".config";
    }
    return failure(messages::kNoConfigPath);
#endif
}

Result<std::filesystem::path> applicationDataFolder() {
    auto config = userConfigFolder();
    if (!config) {
        return config;
    }
    return config.value() / std::string(kApplicationId);
}

Result<std::filesystem::path> prepareDatabasePath(const std::filesystem::path& folder,
                                                  std::string_view fileName) {
    std::error_code ec;
    // An existing folder is no error. Only `folder` is created, not subfolders named within
    // `fileName`.
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        return failure(messages::kCannotCreateConfigDir);
    }
    try {
        std::filesystem::path path = folder / std::filesystem::u8path(fileName);
        // SQLite takes the path as UTF-8 text; a path that is not valid text cannot be handed on.
        const auto utf8 = path.u8string();
        // The cast accepts either character type u8string() may return, char or char8_t.
        if (!isValidUtf8(
                std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()))) {
            return failure(messages::kPathNotText);
        }
        return path;
    } catch (const std::exception&) {
        return failure(messages::kPathNotText);
    }
}

} // namespace quillary::storage
