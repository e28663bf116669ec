#pragma once

#include <array>
#include <string_view>

// The journal's fixed reference data.
namespace quillary::state {

inline constexpr std::array<std::string_view, 5> BUILT_IN_TAGS = {"работа", "личное", "учёба",
                                                                  "идеи", "разное"};

struct TagColor {
    std::string_view tag;
    std::string_view color;
};
inline constexpr std::array<TagColor, 5> TAG_COLORS = {{{"работа", "#3b82f6"},
                                                        {"личное", "#10b981"},
                                                        {"учёба", "#8b5cf6"},
                                                        {"идеи", "#f59e0b"},
                                                        {"разное", "#f43f5e"}}};
// Every tag that is not built in: custom ones and those an import brought.
inline constexpr std::string_view kOtherTagColor = "#64748b";

// Tag names compare exactly: letter case and "ё" included.
constexpr bool isBuiltInTag(std::string_view tag) {
    for (const auto builtIn : BUILT_IN_TAGS) {
        if (builtIn == tag) {
            return true;
        }
    }
    return false;
}

constexpr std::string_view tagColor(std::string_view tag) {
    for (const auto& entry : TAG_COLORS) {
        if (entry.tag == tag) {
            return entry.color;
        }
    }
    return kOtherTagColor;
}

struct ColumnTemplate {
    std::string_view id;
    std::string_view title;
    std::string_view color;
    bool pinned;
};
// What a new project starts from; each copy gets an id of its own.
inline constexpr std::array<ColumnTemplate, 6> DEFAULT_COLUMNS = {{
    {"col-1", "Задачи в ТЗ", "#ef4444", false},
    {"col-2", "Разработка", "#f59e0b", false},
    {"col-3", "В работе", "#3b82f6", false},
    {"col-4", "Запланировано", "#8b5cf6", false},
    {"col-5", "Реализовано", "#22c55e", false},
    {"col-6", "Прочее", "#64748b", false},
}};

struct SortModeInfo {
    std::string_view mode;
    std::string_view label;
};
inline constexpr std::array<SortModeInfo, 5> SORT_MODES = {{
    {"newest", "Сначала новые"},
    {"oldest", "Сначала старые"},
    {"az", "А → Я"},
    {"za", "Я → А"},
    {"tags", "По тегам"},
}};

inline constexpr std::string_view kDefaultProjectColor = "#06b6d4";

} // namespace quillary::state
