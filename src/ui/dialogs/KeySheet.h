#pragma once

#include "ui/widgets/DialogFrame.h"

#include <QString>
#include <vector>

class QAbstractButton;
class QLabel;

namespace quillary::ui {

// Every key of the program on one sheet, by where it works: a heading and a "Закрыть" button over
// the sections, each line the key in a key-cap and what it does. Escape, F1 and the button close
// it; the keyboard goes back where it was.
class KeySheet final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeySheet)

public:
    explicit KeySheet(QWidget* window);

    void open();
    QAbstractButton* closeButton() const { return m_close; }
    // One label per line of the sheet, "Ctrl+P — …", in order.
    const std::vector<QLabel*>& lines() const { return m_lines; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAbstractButton* m_close;
    std::vector<QLabel*> m_lines;
};

} // namespace quillary::ui
