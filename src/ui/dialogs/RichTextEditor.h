#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;
class QTextEdit;

namespace quillary::ui {

// The formatting editor of an entry: a toolbar over an editable area. The area is filled once
// from `value` (read through the content display's allow-list); from then on it is the master
// copy of the content. Writing the area back as content is done when asked, not on every key.
class RichTextEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RichTextEditor)

public:
    explicit RichTextEditor(std::string_view value,
                            const QString& placeholder = QStringLiteral("Начните писать..."),
                            QWidget* parent = nullptr);
    ~RichTextEditor() override;

    // Told after every change the user makes: typing, deleting, pasting, any command.
    void setOnChange(std::function<void()> onChange);
    // Whether the user has changed anything since the area was filled.
    bool isModified() const;
    // The area's content in the stored markup forms.
    std::string content() const;

    QTextEdit* area() const;
    // A toolbar button by its tooltip, for tests and assistive technology.
    QAbstractButton* toolButton(const QString& tooltip) const;
};

} // namespace quillary::ui
