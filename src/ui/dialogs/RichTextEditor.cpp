#include "ui/dialogs/RichTextEditor.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace quillary::ui {

RichTextEditor::RichTextEditor(std::string_view, const QString&, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QTextEdit(this));
}

RichTextEditor::~RichTextEditor() = default;

void RichTextEditor::setOnChange(std::function<void()>) {}

bool RichTextEditor::isModified() const {
    return false;
}

std::string RichTextEditor::content() const {
    return {};
}

QTextEdit* RichTextEditor::area() const {
    return findChild<QTextEdit*>();
}

QAbstractButton* RichTextEditor::toolButton(const QString&) const {
    return nullptr;
}

} // namespace quillary::ui
