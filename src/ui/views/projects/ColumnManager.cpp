#include "ui/views/projects/ColumnManager.h"

namespace quillary::ui {

ColumnManager::ColumnManager(state::AppProvider& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {}

ColumnManager::~ColumnManager() = default;

void ColumnManager::setProject(state::ProjectPtr project) {
    m_project = std::move(project);
}

void ColumnManager::reset() {}

} // namespace quillary::ui
