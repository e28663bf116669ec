#pragma once

#include "ui/widgets/DialogFrame.h"

#include <QString>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace quillary::ui {

// Every key of the program on one sheet, by where it works: a heading and a "Закрыть" button over
// the sections, each line the key in a key-cap and what it does. Escape, F1 and the button close
// it; the keyboard goes back where it was.
class KeySheet final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeySheet)

public:
    explicit KeySheet(QWidget* window);

    // Opens at the top, or scrolled to the section titled `section` ("Редактор").
    void open(const QString& section = QString());
    QAbstractButton* closeButton() const { return m_close; }
    // The heading of a section, or null.
    QLabel* sectionTitle(const QString& section) const;
    QScrollArea* body() const { return m_body; }
    // One label per line of the sheet, "Ctrl+P — …", in order.
    const std::vector<QLabel*>& lines() const { return m_lines; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAbstractButton* m_close;
    QScrollArea* m_body;
    std::vector<QLabel*> m_lines;
    std::vector<QLabel*> m_sections;
};

} // namespace quillary::ui
