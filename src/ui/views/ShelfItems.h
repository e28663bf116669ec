#pragma once

#include "state/Records.h"
#include "ui/widgets/TagChip.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace quillary::ui {

namespace theme {
class Button;
}

// The pieces the archive and the trash are made of: their heading, their section labels, a
// project row, an entry card with its buttons, the trash's notice and the empty state. The two
// views differ only in colours, texts and buttons, so each piece takes the shelf it stands on.
enum class Shelf { Archive, Trash };

// What a button of a row or card asks for.
enum class ShelfCommand { Read, Restore, Archive, Trash, DeleteForever };

// The chips of these cards: "#" and the tag in 9 px, without border.
inline constexpr TagChipLook kShelfChip{6, false, true, 9, 14, 2, 8, 4, false};

// The heading row: the shelf's icon and name, the counts and, in the trash while anything is
// in it, "Очистить корзину" at the right end.
class ShelfHeading final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfHeading)

public:
    ShelfHeading(Shelf shelf, std::function<void()> onEmptyTrash, QWidget* parent = nullptr);

    void setCounts(int entries, int projects);
    const QString& countsText() const { return m_counts; }
    // "Очистить корзину"; none in the archive.
    theme::Button* clearButton() const { return m_clear; }
    static int rowHeight();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Shelf m_shelf;
    QString m_counts;
    theme::Button* m_clear = nullptr;
};

// One line of text on the shelf: the section labels ("ПРОЕКТЫ", "ЗАПИСИ") and the empty state
// (the shelf's icon faintly above "Архив пуст" or "Корзина пуста").
class ShelfCaption final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfCaption)

public:
    enum class Kind { Section, Empty };
    ShelfCaption(Kind kind, const QString& text, const QString& iconName = {},
                 QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    int rowHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QString m_text;
    QString m_icon;
};

// The trash's warning that pinned entries cannot be deleted for good.
class ShelfNotice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfNotice)

public:
    explicit ShelfNotice(QWidget* parent = nullptr);

    void setPinnedCount(int count);
    const QString& text() const { return m_text; }
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The buttons of one row or card, in order, each with what it asks for.
struct ShelfButtons {
    std::vector<std::pair<ShelfCommand, theme::Button*>> buttons;
    theme::Button* find(ShelfCommand command) const;
};

// One project of the shelf: title, creation date and (in the archive) its number of columns at
// the left, its buttons at the right.
class ShelfProjectRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfProjectRow)

public:
    ShelfProjectRow(Shelf shelf, state::ProjectPtr project,
                    std::function<void(const state::ProjectPtr&, ShelfCommand)> onCommand,
                    QWidget* parent = nullptr);

    void setProject(state::ProjectPtr project);
    const state::ProjectPtr& project() const { return m_project; }
    theme::Button* button(ShelfCommand command) const { return m_buttons.find(command); }
    const ShelfButtons& buttons() const { return m_buttons; }
    // "DD.MM.YYYY" and, in the archive, "{k} столбцов".
    const QString& dateText() const { return m_date; }
    const QString& columnsText() const { return m_columns; }
    static int rowHeight();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Shelf m_shelf;
    state::ProjectPtr m_project;
    QString m_date;
    QString m_columns;
    ShelfButtons m_buttons;
};

// An entry card laid out for a width, without a widget: the list measures rows with it before
// any card is made.
struct ShelfCardLayout {
    ShelfCardLayout(Shelf shelf, state::EntryPtr entry, int width);

    state::EntryPtr entry;
    int width;
    QString title; // one line, elided
    QStringList excerpt;
    std::vector<TagChip> chips;
    ChipFlow flow;
    int buttonsTop = 0; // from the card's top
    int height = 0;
};

// One entry of the shelf: the pin mark (archive) or the "ЗАКРЕПЛЕНА" badge (trash), the title,
// the excerpt, the tags, and its buttons.
class ShelfEntryCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfEntryCard)

public:
    ShelfEntryCard(Shelf shelf, std::shared_ptr<const ShelfCardLayout> layout,
                   std::function<void(const state::EntryPtr&, ShelfCommand)> onCommand,
                   QWidget* parent = nullptr);

    void setCardLayout(std::shared_ptr<const ShelfCardLayout> layout);
    const ShelfCardLayout& cardLayout() const { return *m_layout; }
    const state::EntryPtr& entry() const { return m_layout->entry; }
    theme::Button* button(ShelfCommand command) const { return m_buttons.find(command); }
    const ShelfButtons& buttons() const { return m_buttons; }
    bool showsBadge() const;
    bool showsPin() const;
    QColor borderColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();
    void updateState();

    Shelf m_shelf;
    std::shared_ptr<const ShelfCardLayout> m_layout;
    ShelfButtons m_buttons;
};

// The number of entry columns at the window's client width: 1 below 768 px, 2 from 768 px,
// 3 from 1024 px.
int shelfColumns(int windowWidth);

// The shelf's heading counts, the same words whatever the numbers.
QString shelfCounts(int entries, int projects);

} // namespace quillary::ui
