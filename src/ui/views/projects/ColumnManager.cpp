#include "ui/views/projects/ColumnManager.h"

#include "state/Dates.h"
#include "state/Ids.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/ColourChooser.h"
#include "ui/widgets/ColumnColours.h"
#include "ui/widgets/IconToggle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <functional>

namespace quillary::ui {

namespace {

using namespace state::actions;

const QString kFirstColour = QStringLiteral("#3b82f6");
const QString kColourName = QStringLiteral("Цвет столбца");
const QString kRecolourName = QStringLiteral("Изменить цвет");
const QString kRemoveName = QStringLiteral("Удалить столбец");

constexpr int kPadX = 16;
constexpr int kPadY = 12;
constexpr int kBorder = 1;
constexpr int kRowGap = 8;
constexpr int kSectionGap = 12;
constexpr int kSwatch = 32;
constexpr int kChipGap = 8;
constexpr int kChipPadX = 8;
constexpr int kChipPadY = 4;
constexpr int kChipInnerGap = 6;
constexpr int kChipDot = 12;
constexpr int kChipLine = 20;  // the tallest thing in a chip: the title field
constexpr int kTitleInset = 2; // room for the keyboard's outline around a title
constexpr int kEditWidth = 112;

QString pinName(bool pinned) {
    return pinned ? QStringLiteral("Открепить столбец") : QStringLiteral("Закрепить столбец");
}

// A control repeated on every chip is named with its column, so that a screen reader's list of
// buttons tells them apart: "Удалить столбец «Готово»".
QString forColumn(const QString& action, const std::string& title) {
    return action + QStringLiteral(" «") + QString::fromStdString(title) + QStringLiteral("»");
}

// The thin cyan outline that shows where the keyboard is.
void paintFocus(QPainter& p, const QRectF& area, qreal radius) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::at(palette::cyan400, 30), 1));
    p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QString css(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

void setPlaceholderInk(QLineEdit* field) {
    QPalette colours = field->palette();
    colours.setColor(QPalette::PlaceholderText, palette::at(palette::white, 50));
    field->setPalette(colours);
}

// The square that shows the new column's colour and opens the colour chooser.
class ColourSwatch final : public QAbstractButton {
public:
    ColourSwatch(const QString* colour, QWidget* parent)
        : QAbstractButton(parent)
        , m_colour(colour) {
        setAccessibleName(kColourName);
        setToolTip(kColourName);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kSwatch, kSwatch);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(palette::slate600, 1));
        p.setBrush(QColor(*m_colour));
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusSmall,
                          theme::kRadiusSmall);
        if (hasFocus()) {
            paintFocus(p, rect(), theme::kRadiusMedium);
        }
    }

private:
    const QString* m_colour; // the manager's own, so the square never shows a stale colour
};

} // namespace

namespace columns {

// A column's title in its chip: pressed, it starts the renaming.
class ChipTitle final : public QAbstractButton {
public:
    explicit ChipTitle(QWidget* parent)
        : QAbstractButton(parent) {
        setFont(theme::font(theme::Family::Sans, 12));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover); // repaint as the pointer comes and goes
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setTitle(const QString& title) {
        if (title == text()) {
            return;
        }
        setText(title);
        setAccessibleName(title);
        setToolTip(title); // a long title is cut short in the chip
        updateGeometry();
    }

    // Measured to the fraction of a pixel and rounded up: a width rounded down is a hair short
    // of the text, and the title would then lose its last letters to an ellipsis.
    QSize sizeHint() const override {
        const qreal advance = QFontMetricsF(font()).horizontalAdvance(text());
        return {static_cast<int>(std::ceil(advance)) + 2 * kTitleInset, kChipLine};
    }
    QSize minimumSizeHint() const override { return {std::min(sizeHint().width(), 32), kChipLine}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(underMouse() ? palette::white : palette::slate300);
        const QRectF area = QRectF(rect()).adjusted(kTitleInset, 0, -kTitleInset, 0);
        const QFontMetricsF metrics(font());
        // Cut short only what really does not fit.
        const bool fits = metrics.horizontalAdvance(text()) <= area.width() + 0.01;
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                   fits ? text() : metrics.elidedText(text(), Qt::ElideRight, area.width()));
        if (hasFocus()) {
            paintFocus(p, rect(), theme::kRadiusSmall);
        }
    }
};

// The field a title is renamed in; Escape gives up the renaming.
class TitleField final : public QLineEdit {
public:
    explicit TitleField(QWidget* parent)
        : QLineEdit(parent) {
        setAccessibleName(QStringLiteral("Новое название столбца"));
        setFont(theme::font(theme::Family::Sans, 12));
        setFixedSize(kEditWidth, kChipLine);
        setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2;"
                                     " border: 1px solid transparent; border-radius: 4px;"
                                     " padding: 0px 4px; }"
                                     "QLineEdit:focus { border-color: %3; }")
                          .arg(css(palette::white), css(palette::slate700), css(palette::cyan500)));
        setPlaceholderInk(this);
    }

    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onEscape) {
            event->accept();
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// One column of the shown project: its dot (pressed, it recolours the column), its title, a pin
// toggle and a remove cross; while its title is being renamed, the title field with a confirming
// check mark and a cross instead.
// A chip stays with its column id, so its controls keep the keyboard as the project changes.
class Chip final : public QWidget {
public:
    explicit Chip(QWidget* parent)
        : QWidget(parent)
        , colour(new ColourButton(kChipDot, kRecolourName, this))
        , title(new ChipTitle(this))
        , pin(new IconToggle({QStringLiteral("pin-off"), QStringLiteral("pin"), palette::slate500,
                              palette::amber400, palette::amber400},
                             pinName(false), this))
        , remove(new IconToggle(
              {QStringLiteral("x"), QString(), palette::slate500, palette::red400, palette::red400},
              kRemoveName, this))
        , field(new TitleField(this))
        , confirm(new IconToggle({QStringLiteral("check"), QString(), palette::green400,
                                  palette::green400, palette::green400},
                                 QStringLiteral("Переименовать"), this))
        , cancel(new IconToggle({QStringLiteral("x"), QString(), palette::slate400,
                                 palette::slate200, palette::slate200},
                                QStringLiteral("Отменить"), this)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        pin->setCheckable(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kChipPadX + kBorder, kChipPadY + kBorder, kChipPadX + kBorder,
                                kChipPadY + kBorder);
        row->setSpacing(kChipInnerGap);
        // The title's text stands 6 px from the dot; the title itself keeps a little room
        // around its text for the keyboard's outline.
        auto* named = new QHBoxLayout;
        named->setSpacing(kChipInnerGap - kTitleInset);
        named->addWidget(colour);
        named->addWidget(title, 1);
        row->addLayout(named, 1);
        for (QWidget* control : controls()) {
            if (control != title && control != colour) {
                row->addWidget(control);
            }
        }
        showEditing(false);
    }

    // Shows `column`; `editing` with `editText` in the title field. The pin toggle is set
    // without telling anyone: only the user's toggling is a change.
    void present(const state::Column& column, bool editing, const QString& editText) {
        m_column = column;
        colour->setColour(QColor(QString::fromStdString(column.color)));
        title->setTitle(QString::fromStdString(column.title));
        {
            const QSignalBlocker quiet(pin);
            pin->setChecked(column.pinned);
        }
        pin->setAccessibleName(forColumn(pinName(column.pinned), column.title));
        pin->setToolTip(pinName(column.pinned));
        colour->setAccessibleName(forColumn(kRecolourName, column.title));
        remove->setAccessibleName(forColumn(kRemoveName, column.title));
        if (editing && (!m_editing || field->text() != editText)) {
            const QSignalBlocker quiet(field);
            field->setText(editText);
        }
        if (editing != m_editing) {
            showEditing(editing);
        }
        update();
    }

    const std::string& columnId() const { return m_column.id; }
    bool editing() const { return m_editing; }
    // Every control in the order shown; those of the other mode are hidden.
    std::vector<QWidget*> controls() const {
        return {colour, title, pin, remove, field, confirm, cancel};
    }

    ColourButton* const colour;
    ChipTitle* const title;
    IconToggle* const pin;
    IconToggle* const remove;
    TitleField* const field;
    IconToggle* const confirm;
    IconToggle* const cancel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::slate700, kBorder));
        p.setBrush(palette::at(palette::slate800, 50));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusMedium,
                          theme::kRadiusMedium);
    }

private:
    void showEditing(bool editing) {
        m_editing = editing;
        for (QWidget* shown : {static_cast<QWidget*>(title), static_cast<QWidget*>(pin),
                               static_cast<QWidget*>(remove)}) {
            shown->setVisible(!editing);
        }
        for (QWidget* shown : {static_cast<QWidget*>(field), static_cast<QWidget*>(confirm),
                               static_cast<QWidget*>(cancel)}) {
            shown->setVisible(editing);
        }
    }

    state::Column m_column;
    bool m_editing = true; // so that the constructor's showEditing(false) hides the field
};

// The chips in rows, 8 px apart both ways, wrapping to the width given.
class ChipRows final : public QWidget {
public:
    explicit ChipRows(QWidget* parent)
        : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setChips(std::vector<Chip*> chips) {
        m_chips = std::move(chips);
        updateGeometry();
        place(width(), true);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        int width = 0;
        for (const Chip* chip : m_chips) {
            width += chip->sizeHint().width() + kChipGap;
        }
        width = std::max(0, width - kChipGap);
        return {width, place(width, false)};
    }
    QSize minimumSizeHint() const override { return {0, place(QWIDGETSIZE_MAX, false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool apply) const {
        int x = 0;
        int y = 0;
        int line = 0;
        for (Chip* chip : m_chips) {
            const QSize size = chip->sizeHint();
            const int w = std::min(size.width(), std::max(width, 1));
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + kChipGap;
                line = 0;
            }
            if (apply) {
                chip->setGeometry(x, y, w, size.height());
            }
            x += w + kChipGap;
            line = std::max(line, size.height());
        }
        return y + line;
    }

    std::vector<Chip*> m_chips;
};

} // namespace columns

using columns::Chip;

ColumnManager::ColumnManager(state::AppProvider& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_newColour(kFirstColour) {
    // Its height follows its width as the chips wrap; a fixed vertical policy would hold it to
    // the height of one row of them.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadX, kPadY, kPadX, kPadY + kBorder);
    column->setSpacing(kSectionGap);

    auto* row = new QHBoxLayout;
    row->setSpacing(kRowGap);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Название столбца"));
    m_name->setAccessibleName(m_name->placeholderText());
    m_name->setFont(theme::font(theme::Family::Sans, 14));
    m_name->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2;"
                                         " border: 1px solid %3; border-radius: 8px;"
                                         " padding: 5px 12px; }"
                                         "QLineEdit:focus { border-color: %4; }")
                              .arg(css(palette::white), css(palette::slate800),
                                   css(palette::slate600), css(palette::cyan500)));
    setPlaceholderInk(m_name);
    // `textChanged`, not key presses: assistive technology sets the text without typing it.
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_newName = text; });
    connect(m_name, &QLineEdit::returnPressed, this, &ColumnManager::addColumn);
    row->addWidget(m_name, 1);

    m_swatch = new ColourSwatch(&m_newColour, this);
    connect(m_swatch, &QAbstractButton::clicked, this, [this] { chooseColour({}); });
    row->addWidget(m_swatch);

    m_add = new theme::Button(&theme::primaryButton(), QStringLiteral("plus"),
                              QStringLiteral("Добавить"), this);
    connect(m_add, &QAbstractButton::clicked, this, &ColumnManager::addColumn);
    row->addWidget(m_add);
    column->addLayout(row);

    m_rows = new columns::ChipRows(this);
    m_rows->hide(); // until there are columns to show
    column->addWidget(m_rows);
    orderTabs();
}

ColumnManager::~ColumnManager() {
    delete m_chooser.data(); // it lives in the window, which may outlast the panel
}

void ColumnManager::setProject(state::ProjectPtr project) {
    if (project == m_project) {
        return;
    }
    // Most changes of a project leave its columns alone: the chips then stay as they are.
    const bool sameColumns = m_project && project && m_project->id == project->id &&
                             m_project->columns == project->columns;
    m_project = std::move(project);
    if (!sameColumns) {
        showColumns();
    }
}

void ColumnManager::reset() {
    m_name->clear();
    m_newName.clear();
    m_newColour = kFirstColour;
    m_swatch->update();
    m_editingColumn.reset();
    m_editingProject.clear();
    m_editText.clear();
    if (m_chooser && m_chooser->isVisible()) {
        m_chooser->cancel();
    }
    showColumns();
}

QAbstractButton* ColumnManager::addButton() const {
    return m_add;
}

ColourChooser* ColumnManager::colourChooser() const {
    return m_chooser.data();
}

QWidget* ColumnManager::chip(int index) const {
    return index >= 0 && index < chipCount() ? m_chips[index] : nullptr;
}

QAbstractButton* ColumnManager::chipButton(int index, const QString& action) const {
    if (index < 0 || index >= chipCount()) {
        return nullptr;
    }
    const Chip* chip = m_chips[index];
    const QString named = forColumn(action, chip->title->text().toStdString());
    for (QAbstractButton* candidate :
         {static_cast<QAbstractButton*>(chip->pin), static_cast<QAbstractButton*>(chip->remove),
          static_cast<QAbstractButton*>(chip->confirm), static_cast<QAbstractButton*>(chip->cancel),
          static_cast<QAbstractButton*>(chip->title),
          static_cast<QAbstractButton*>(chip->colour)}) {
        if (candidate->isVisibleTo(chip) &&
            (candidate->accessibleName() == action || candidate->accessibleName() == named)) {
            return candidate;
        }
    }
    return nullptr;
}

QLineEdit* ColumnManager::editField() const {
    for (const Chip* chip : m_chips) {
        if (chip->editing()) {
            return chip->field;
        }
    }
    return nullptr;
}

void ColumnManager::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette::at(palette::slate900, 50));
    p.fillRect(QRect(0, height() - kBorder, width(), kBorder), palette::at(palette::slate700, 50));
}

bool ColumnManager::editingHere() const {
    return m_editingColumn && m_project && m_project->id == m_editingProject;
}

Chip* ColumnManager::chipFor(const std::string& columnId) const {
    const auto found = std::find_if(m_chips.begin(), m_chips.end(),
                                    [&](const Chip* chip) { return chip->columnId() == columnId; });
    return found == m_chips.end() ? nullptr : *found;
}

void ColumnManager::showColumns(Focus focus, const std::string& focusColumn) {
    static const std::vector<state::Column> none;
    const auto& shown = m_project ? m_project->columns : none;
    if (editingHere() && std::none_of(shown.begin(), shown.end(), [&](const state::Column& c) {
            return c.id == *m_editingColumn;
        })) {
        // The column went away under the edit (removed elsewhere, or replaced by an import).
        m_editingColumn.reset();
        m_editingProject.clear();
        m_editText.clear();
    }

    QWidget* const focused = QApplication::focusWidget();
    const bool hadFocus = focused != nullptr && m_rows->isAncestorOf(focused);
    std::vector<Chip*> previous = std::move(m_chips);
    m_chips.clear();
    for (const auto& column : shown) {
        Chip* chip = nullptr;
        for (Chip*& candidate : previous) {
            if (candidate != nullptr && candidate->columnId() == column.id) {
                std::swap(chip, candidate);
                break;
            }
        }
        if (chip == nullptr) {
            chip = new Chip(m_rows);
            const std::string id = column.id;
            connect(chip->colour, &QAbstractButton::clicked, this,
                    [this, id] { chooseColour(id); });
            connect(chip->title, &QAbstractButton::clicked, this, [this, id] { startEditing(id); });
            // `toggled`, not `clicked`: assistive technology flips the toggle without a click.
            connect(chip->pin, &QAbstractButton::toggled, this, [this, id] { setPinned(id); });
            connect(chip->remove, &QAbstractButton::clicked, this,
                    [this, id] { removeColumn(id); });
            connect(chip->field, &QLineEdit::textChanged, this, [this, id](const QString& text) {
                if (editingHere() && *m_editingColumn == id) {
                    m_editText = text;
                }
            });
            connect(chip->field, &QLineEdit::returnPressed, this, &ColumnManager::rename);
            connect(chip->confirm, &QAbstractButton::clicked, this, &ColumnManager::rename);
            connect(chip->cancel, &QAbstractButton::clicked, this, &ColumnManager::stopEditing);
            chip->field->onEscape = [this] { stopEditing(); };
        }
        chip->present(column, editingHere() && *m_editingColumn == column.id, m_editText);
        m_chips.push_back(chip);
        chip->show(); // at once, not when the layout gets round to it
    }
    // The chips of columns that are gone. One of them may be inside its own button's signal.
    int lostAt = -1;
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if (Chip* gone = previous[i]) {
            if (hadFocus && gone->isAncestorOf(focused)) {
                lostAt = static_cast<int>(std::min(i, m_chips.size()));
            }
            gone->hide();
            gone->deleteLater();
        }
    }
    m_rows->setChips(m_chips);
    m_rows->setVisible(!m_chips.empty());
    orderTabs();

    if (!isVisible()) {
        return;
    }
    const auto give = [](QWidget* widget) { widget->setFocus(Qt::OtherFocusReason); };
    if (focus == Focus::EditField) {
        if (QLineEdit* field = editField()) {
            give(field);
        }
    } else if (focus == Focus::Title) {
        if (Chip* chip = chipFor(focusColumn)) {
            give(chip->editing() ? static_cast<QWidget*>(chip->field) : chip->title);
        }
    } else if (lostAt >= 0) {
        // The keyboard was on a chip that is gone: it stays at that place in the row.
        if (m_chips.empty()) {
            give(m_name);
        } else {
            give(m_chips[std::min<std::size_t>(lostAt, m_chips.size() - 1)]->remove);
        }
    } else if (hadFocus && !focused->isVisibleTo(m_rows)) {
        // Its control was put away as the chip changed mode: the chip's first control takes it.
        for (Chip* chip : m_chips) {
            if (chip->isAncestorOf(focused)) {
                give(chip->editing() ? static_cast<QWidget*>(chip->field) : chip->title);
            }
        }
    }
}

// New chips join the end of the focus chain; Tab must still meet the controls in the order
// they are shown.
void ColumnManager::orderTabs() {
    std::vector<QWidget*> order{m_name, m_swatch, m_add};
    for (const Chip* chip : m_chips) {
        const auto controls = chip->controls();
        order.insert(order.end(), controls.begin(), controls.end());
    }
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

state::ProjectPtr ColumnManager::currentProject() const {
    if (!m_project) {
        return nullptr;
    }
    for (const auto& project : *m_store.state().projects) {
        if (project->id == m_project->id) {
            return project;
        }
    }
    return m_project;
}

void ColumnManager::commit(state::Project project) {
    project.updatedAt = state::nowTimestamp();
    m_store.dispatch(UpdateProject{std::make_shared<const state::Project>(std::move(project))});
    follow();
}

// Whoever shows the panel hands it every new project; should the store not have taken the
// change, the chips still go back to what the project holds (a pin toggle to its old state).
void ColumnManager::follow() {
    const state::ProjectPtr latest = currentProject();
    if (latest && latest != m_project) {
        setProject(latest);
    } else {
        showColumns();
    }
}

void ColumnManager::chooseColour(const std::string& columnId) {
    QString current = m_newColour;
    if (!columnId.empty()) {
        const state::ProjectPtr project = currentProject();
        if (!project) {
            return;
        }
        const auto column = std::find_if(project->columns.begin(), project->columns.end(),
                                         [&](const state::Column& c) { return c.id == columnId; });
        if (column == project->columns.end()) {
            return;
        }
        current = QString::fromStdString(column->color);
    }
    if (!m_chooser) {
        m_chooser = new ColourChooser(window());
    }
    // The answer belongs to the project and column asked about, whatever is shown by then.
    const std::string projectId = m_project ? m_project->id : std::string();
    m_chooser->choose(current, [this, projectId, columnId](const QString& colour) {
        if (columnId.empty()) {
            m_newColour = colour;
            m_swatch->update();
        } else {
            recolour(projectId, columnId, colour);
        }
    });
}

void ColumnManager::recolour(const std::string& projectId, const std::string& columnId,
                             const QString& colour) {
    if (!m_project || m_project->id != projectId) {
        return;
    }
    state::Project project = *currentProject();
    const auto column = std::find_if(project.columns.begin(), project.columns.end(),
                                     [&](const state::Column& c) { return c.id == columnId; });
    if (column == project.columns.end() || column->color == colour.toStdString()) {
        return;
    }
    column->color = colour.toStdString();
    commit(std::move(project));
}

void ColumnManager::addColumn() {
    const QString title = m_newName.trimmed();
    if (!m_project || title.isEmpty()) {
        return;
    }
    state::Project project = *currentProject();
    project.columns.push_back(
        {state::generateId(), title.toStdString(), m_newColour.toStdString(), false});
    commit(std::move(project));
    m_name->clear();
    if (isVisible()) {
        m_name->setFocus(Qt::OtherFocusReason); // ready for the next column
    }
}

void ColumnManager::startEditing(const std::string& columnId) {
    if (!m_project) {
        return;
    }
    for (const auto& column : m_project->columns) {
        if (column.id == columnId) {
            m_editingColumn = columnId;
            m_editingProject = m_project->id;
            m_editText = QString::fromStdString(column.title);
            showColumns(Focus::EditField);
            return;
        }
    }
}

void ColumnManager::stopEditing() {
    const std::string column = m_editingColumn.value_or(std::string());
    m_editingColumn.reset();
    m_editingProject.clear();
    m_editText.clear();
    showColumns(Focus::Title, column);
}

void ColumnManager::rename() {
    if (!editingHere()) {
        return;
    }
    const QString title = m_editText.trimmed();
    if (title.isEmpty()) {
        return; // still editing
    }
    state::Project project = *currentProject();
    const auto column =
        std::find_if(project.columns.begin(), project.columns.end(),
                     [&](const state::Column& c) { return c.id == *m_editingColumn; });
    if (column != project.columns.end()) {
        column->title = title.toStdString();
        commit(std::move(project));
    }
    stopEditing();
}

void ColumnManager::setPinned(const std::string& columnId) {
    if (!m_project) {
        return;
    }
    state::Project project = *currentProject();
    const auto column = std::find_if(project.columns.begin(), project.columns.end(),
                                     [&](const state::Column& c) { return c.id == columnId; });
    if (column == project.columns.end()) {
        showColumns(); // the toggle goes back to what the project holds
        return;
    }
    column->pinned = !column->pinned;
    commit(std::move(project));
}

void ColumnManager::removeColumn(const std::string& columnId) {
    if (!m_project) {
        return;
    }
    state::Project project = *currentProject();
    const auto column = std::find_if(project.columns.begin(), project.columns.end(),
                                     [&](const state::Column& c) { return c.id == columnId; });
    if (column == project.columns.end() || column->pinned) {
        return;
    }
    // Undone and redone as one: the cards and the column come back together.
    const state::AppProvider::Operation operation(m_store, kRemoveColumn,
                                                  "Удалён столбец: \"" + column->title + "\"");
    // Entries of any project may carry the id: each lets go of it first, in the store's order,
    // so none points into a column that no longer exists.
    const auto entries = m_store.state().entries; // the list as it stands; each update replaces it
    for (const auto& entry : *entries) {
        if (entry->columnId == columnId) {
            state::Entry loose = *entry;
            loose.columnId.reset();
            loose.pinned = false;
            loose.updatedAt = state::nowTimestamp();
            m_store.dispatch(UpdateEntry{std::make_shared<const state::Entry>(std::move(loose))});
        }
    }
    project.columns.erase(column);
    commit(std::move(project));
}

} // namespace quillary::ui
