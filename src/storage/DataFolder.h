#pragma once

#include "storage/Result.h"

#include <filesystem>
#include <string_view>

namespace quillary::storage {

// Names the per-user folder that holds the data file.
inline constexpr std::string_view kApplicationId = "com.quillary.app";

// The per-user application-configuration folder: $XDG_CONFIG_HOME, else ~/.config, on Unix;
// the roaming application-data folder on Windows.
Result<std::filesystem::path> userConfigFolder();

// The program's data folder: the configuration folder joined with the application identifier.
Result<std::filesystem::path> applicationDataFolder();

// Creates `folder` with every missing parent and joins `fileName` to it: a relative name lands
// inside, an absolute one stands for itself.
Result<std::filesystem::path> prepareDatabasePath(const std::filesystem::path& folder,
                                                  std::string_view fileName);

} // namespace quillary::storage
