#pragma once

#include "ui/dialogs/LinkDialog.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;
class QTextCursor;
class QTextEdit;

namespace quillary::ui {

class ColourPanel;
class RichTextArea;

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
    // A toolbar button by its name ("Жирный"; its tooltip adds the key), for tests and
    // assistive technology.
    QAbstractButton* toolButton(const QString& name) const;

    // The colour panels and the link dialog (created when first opened), for tests.
    ColourPanel* textColourPanel() const { return m_textPanel; }
    ColourPanel* highlightPanel() const { return m_highlightPanel; }
    LinkDialog* linkDialog() const { return m_link; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void addButton(const QString& icon, const QString& name, std::function<void()> action);
    void addButton(const QString& icon, const QString& name, const char* key,
                   std::function<void()> action);
    void addSeparator();
    // Runs one command on the area's cursor as a single edit, then hands the keyboard back.
    void command(const std::function<void(QTextCursor&)>& change);
    bool handleKey(QKeyEvent* event);
    bool handleTyping(QKeyEvent* event);
    void togglePanel(ColourPanel* panel);
    void closePanels();
    void openLinkDialog();
    void edited();

    RichTextArea* m_area;
    QWidget* m_toolbar;
    ColourPanel* m_textPanel;
    ColourPanel* m_highlightPanel;
    QPointer<LinkDialog> m_link;
    std::function<void()> m_onChange;
    bool m_inCommand = false;
    bool m_changedInCommand = false;
    bool m_watchingPresses = false;
};

} // namespace quillary::ui
