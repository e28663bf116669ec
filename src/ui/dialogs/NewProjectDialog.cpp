/*
 * Builds the dialog in which a new project is named and given its columns, then dispatches the
 * finished project to the store. `m_columns` is the list that counts: adding or removing a column
 * rebuilds the tiles from it, while a pin or colour change is written into it with the tiles left
 * standing. The two text fields are mirrored into strings, and `create()` and `addColumn()` read
 * those instead of the fields. Toasts and closing go out through the `Actions` callbacks, which
 * are called without a check, so both must be set. The constructor needs head, body and footer
 * built before the first `showColumns()`.
 */
#include "ui/dialogs/NewProjectDialog.h"

#include "state/Dates.h"
#include "state/Ids.h"
#include "state/Reference.h"
#include "ui/dialogs/EditorFields.h"
#include "ui/dialogs/ProjectDialogParts.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/ColourChooser.h"
#include "ui/widgets/ColumnColours.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <algorithm>

namespace quillary::ui {

namespace {

using namespace state::actions;

constexpr int kMaxWidth = 672;
constexpr qreal kMaxHeightShare = 0.85;
// Used both for the equal stretches and for turning a tile's index into its row and column, so the
// two stay in step.
constexpr int kTileColumns = 3;
constexpr int kTileGap = 8;
// Must match the text of one of `kColumnColours` exactly, letter case included: the dots are
// compared with it as strings, and with no match none would start out chosen.
const QString kFirstColumnColour = QStringLiteral("#3b82f6");

QLabel* label(const QString& text, const QFont& font, const QColor& ink, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // A QLabel draws plain text in its palette's WindowText colour, so the ink is set there.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ink);
    label->setPalette(colours);
    return label;
}

// Every opening starts from the default columns, each under an id of its own, so that two
// projects made here never share a column id.
std::vector<state::Column> freshDefaultColumns() {
    std::vector<state::Column> columns;
    for (const auto& column : state::DEFAULT_COLUMNS) {
        // Title and colour are copied into strings the column owns, so edits in the dialog do not
        // reach the shared defaults.
        columns.push_back({state::generateId(), std::string(column.title),
                           std::string(column.color), column.pinned});
    }
    return columns;
}

} // namespace

// Fills the columns, builds the panel from top to bottom and opens at once, so constructing the
// dialog is also what shows it.
NewProjectDialog::NewProjectDialog(state::AppProvider& store, Actions actions, QWidget* window)
    : DialogFrame(window, kMaxWidth, kMaxHeightShare)
    , m_store(store)
    , m_actions(std::move(actions))
    , m_columns(freshDefaultColumns())
    , m_newColour(kFirstColumnColour) {
    auto* column = new QVBoxLayout(panel());
    // This one pixel on each side is counted in `panelHeight()`, as 2 off the width and 2 onto the
    // height; change them together.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_head = buildHead();
    column->addWidget(m_head);
    m_bodyContent = buildBody();
    m_body = scrollingBody(m_bodyContent, panel());
    // The stretch gives spare height to the body, so head and footer keep theirs.
    column->addWidget(m_body, 1);
    m_footer = buildFooter();
    column->addWidget(m_footer);
    // Comes after all three builders, because ordering the tabs needs the close, cancel and create
    // buttons as well as the adder's controls.
    showColumns();
    open(m_name);
}

// The chooser is a child of the window, not of this dialog, so Qt would not delete it along with
// the dialog. If no tile's colour was ever asked for, the pointer is null and the delete does
// nothing.
NewProjectDialog::~NewProjectDialog() {
    delete m_chooser;
}

QWidget* NewProjectDialog::buildHead() {
    auto* head = new DialogBand(Qt::BottomEdge, palette::slate700, panel());
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    auto* icon = new QLabel(head);
    icon->setPixmap(theme::icon(QStringLiteral("folder-kanban"), palette::cyan400, 15, 2.0,
                                devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(label(QStringLiteral("Новый проект"), theme::font(theme::Family::Sans, 14, 600),
                         palette::cyan400, head));
    row->addStretch(1);
    m_close = new theme::Button(&theme::ghostButton(), QStringLiteral("x"),
                                QStringLiteral("Закрыть"), head);
    row->addWidget(m_close);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_actions.onClose(); });
    return head;
}

// The body is made without a parent; the constructor passes it on to `scrollingBody()`.
// `m_bodyContent` keeps pointing at it, since its layout is what the panel's height is measured
// from.
QWidget* NewProjectDialog::buildBody() {
    auto* body = new DialogBody;
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(20, 20, 20, 20);
    items->setSpacing(20);

    m_name = new QLineEdit(body);
    m_name->setPlaceholderText(QStringLiteral("Название проекта..."));
    // A placeholder vanishes once something is typed; the accessible name keeps telling a screen
    // reader what the field is for.
    m_name->setAccessibleName(m_name->placeholderText());
    styleTitleField(m_name);
    // `textChanged` also fires for text set by code, which `textEdited` would miss, so
    // `m_nameText` follows the field either way.
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_nameText = text; });
    items->addWidget(m_name);

    auto* columnsPart = new QWidget(body);
    m_columnsPart = columnsPart;
    auto* columnsBox = new QVBoxLayout(columnsPart);
    columnsBox->setContentsMargins(0, 0, 0, 0);
    columnsBox->setSpacing(12);
    QFont headingFont = theme::wider(theme::font(theme::Family::Sans, 12));
    headingFont.setCapitalization(QFont::AllUppercase);
    // Starts empty; `showColumns()` writes the heading with the current count.
    m_heading = label(QString(), headingFont, palette::slate400, columnsPart);
    columnsBox->addWidget(m_heading);
    m_tileArea = new QWidget(columnsPart);
    m_tileGrid = new QGridLayout(m_tileArea);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    m_tileGrid->setSpacing(kTileGap);
    // Empty grid columns take their share too, so a single tile stays a third of the row wide
    // instead of filling it.
    for (int i = 0; i < kTileColumns; ++i) {
        m_tileGrid->setColumnStretch(i, 1);
    }
    columnsBox->addWidget(m_tileArea);
    items->addWidget(columnsPart);

    items->addWidget(buildAdder(body));
    items->addStretch(1);
    return body;
}

// Fills `m_columnName`, `m_add` and `m_dots`, which `orderTabs()` relies on. Enter in the field
// and a click on the button both end in `addColumn()`. `m_newColour` must already be set, as it
// decides which dot starts checked.
QWidget* NewProjectDialog::buildAdder(QWidget* parent) {
    auto* box = new AdderBox(parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);
    rows->addWidget(label(QStringLiteral("Добавить столбец"), theme::font(theme::Family::Sans, 12),
                          palette::slate500, box));

    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    m_columnName = new QLineEdit(box);
    m_columnName->setPlaceholderText(QStringLiteral("Название столбца..."));
    m_columnName->setAccessibleName(m_columnName->placeholderText());
    styleColumnField(m_columnName);
    connect(m_columnName, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_newColumnText = text; });
    connect(m_columnName, &QLineEdit::returnPressed, this, &NewProjectDialog::addColumn);
    entry->addWidget(m_columnName, 1);
    m_add = new theme::Button(&theme::cyanButton(), QStringLiteral("plus"),
                              QStringLiteral("Добавить"), box);
    connect(m_add, &QAbstractButton::clicked, this, &NewProjectDialog::addColumn);
    entry->addWidget(m_add);
    rows->addLayout(entry);

    auto* dots = new QHBoxLayout;
    dots->setSpacing(0); // each dot's box carries the gap after it
    for (const NamedColour& value : kColumnColours) {
        auto* dot = new ColourDot(QString::fromLatin1(value.value), box);
        // Checked before the signal is connected, so the starting choice does not run the handler
        // while the row is still being built.
        dot->setChecked(dot->colour() == m_newColour);
        m_dots.push_back(dot);
        dots->addWidget(dot);
        // `toggled`, not `clicked`: assistive technology checks a dot without a click. The dots
        // keep one chosen by hand: an exclusive group would let Tab stop at only one of them.
        connect(dot, &QAbstractButton::toggled, this, [this, dot](bool chosen) {
            if (chosen) {
                // Must be set before the others are unchecked. Going from blue to red,
                // `m_newColour` is red by the time the blue dot reports being unchecked, so its
                // handler lets it go; with blue still stored there, that dot would check itself
                // again.
                m_newColour = dot->colour();
                for (ColourDot* other : m_dots) {
                    other->setChecked(other == dot);
                }
            } else if (dot->colour() == m_newColour) {
                dot->setChecked(true); // one colour is always chosen
            }
        });
    }
    dots->addStretch(1);
    rows->addLayout(dots);
    return box;
}

QWidget* NewProjectDialog::buildFooter() {
    auto* footer = new DialogBand(Qt::TopEdge, palette::slate700, panel());
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    // The leading stretch pushes both buttons to the right edge.
    row->addStretch(1);
    m_cancel =
        new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Отмена"), footer);
    m_create = new theme::Button(&theme::primaryButton(), QStringLiteral("folder-kanban"),
                                 QStringLiteral("Создать проект"), footer);
    row->addWidget(m_cancel);
    row->addWidget(m_create);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_actions.onClose(); });
    connect(m_create, &QAbstractButton::clicked, this, &NewProjectDialog::create);
    return footer;
}

// Replaces every tile with a new one made from `m_columns`, keeping tile and column indexes equal.
// Runs after the list has changed, and once from the constructor.
void NewProjectDialog::showColumns() {
    // The tile whose cross the keyboard was on is gone: the keyboard stays at that place.
    int focusIndex = -1;
    // Looked up before the old tiles are hidden, because hiding a focused widget takes the focus
    // away from it. With no focus widget at all `isAncestorOf` gets null and answers false,
    // leaving the index at -1.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (m_tiles[i]->isAncestorOf(QApplication::focusWidget())) {
            focusIndex = static_cast<int>(i);
        }
    }
    for (ColumnTile* tile : m_tiles) {
        // Taking a tile out of the layout leaves it on screen, and `deleteLater` keeps it alive
        // until the event loop runs, so it is hidden by hand.
        m_tileGrid->removeWidget(tile);
        tile->hide();
        tile->deleteLater(); // the tile may be inside its own button's signal
    }
    m_tiles.clear();
    for (const auto& column : m_columns) {
        auto* tile = new ColumnTile(column, m_tileArea);
        // Read before the tile is appended, so it is the tile's own position: with three to a row,
        // index 4 lands in row 1, column 1.
        const int index = static_cast<int>(m_tiles.size());
        m_tileGrid->addWidget(tile, index / kTileColumns, index % kTileColumns);
        connect(tile, &ColumnTile::pinnedChanged, this, &NewProjectDialog::setPinned);
        connect(tile, &ColumnTile::removeRequested, this, &NewProjectDialog::removeColumn);
        connect(tile, &ColumnTile::colourRequested, this, &NewProjectDialog::chooseColour);
        m_tiles.push_back(tile);
        tile->show(); // at once, not when the layout gets round to it
    }
    // A hidden widget takes neither height nor spacing in the box, so an empty list leaves no gap
    // above the adder.
    m_tileArea->setVisible(!m_tiles.empty());
    m_heading->setText(QStringLiteral("Столбцы (%1)").arg(m_columns.size()));
    orderTabs();
    if (focusIndex >= 0) {
        if (!m_tiles.empty()) {
            // Removing the second of four tiles keeps index 1, the tile that moved up; removing
            // the fourth gives min(3, 2) = 2, the new last one.
            const auto at = std::min<std::size_t>(focusIndex, m_tiles.size() - 1);
            m_tiles[at]->removeButton()->setFocus(Qt::OtherFocusReason);
        } else {
            m_columnName->setFocus(Qt::OtherFocusReason);
        }
    }
    // A grid or a box tells the layout around it of its new size only when the event loop gets
    // round to it: the panel must take its height from the sizes as they are now, or it keeps
    // the room of a row of tiles that is gone.
    m_tileArea->updateGeometry();
    m_columnsPart->updateGeometry();
    // False during the constructor's call, which comes before the dialog opens, so that first pass
    // does no relayout.
    if (isVisible()) {
        m_bodyContent->layout()->activate();
        relayout();
    }
}

// New tiles join the end of the focus chain; Tab must still meet the controls in the order they
// are shown.
void NewProjectDialog::orderTabs() {
    // Lists the controls from top to bottom; any control added to the dialog needs its place here
    // too.
    std::vector<QWidget*> order{m_close, m_name};
    for (ColumnTile* tile : m_tiles) {
        order.push_back(tile->colourButton());
        order.push_back(tile->pinToggle());
        order.push_back(tile->removeButton());
    }
    order.push_back(m_columnName);
    order.push_back(m_add);
    order.insert(order.end(), m_dots.begin(), m_dots.end());
    order.push_back(m_cancel);
    order.push_back(m_create);
    // `setTabOrder` puts the second widget right after the first, so the pairs are linked from
    // front to back; in another order a later call could break up an earlier link.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

QAbstractButton* NewProjectDialog::button(const QString& label) const {
    for (QAbstractButton* candidate : panel()->findChildren<QAbstractButton*>()) {
        // Asks for visibility relative to the panel, so a control is found even while the dialog
        // itself is hidden. It also passes over removed tiles, which stay children of the panel
        // until their deferred deletion.
        if (candidate->isVisibleTo(panel()) &&
            (candidate->text() == label || candidate->accessibleName() == label)) {
            return candidate;
        }
    }
    return nullptr;
}

// Null for an index outside the tiles or a name that none of the three controls bears. The pin's
// name changes with its state, so a pinned tile answers only to the unpin name.
QAbstractButton* NewProjectDialog::tileButton(int index, const QString& name) const {
    if (index < 0 || index >= static_cast<int>(m_tiles.size())) {
        return nullptr;
    }
    // The controls are of different classes; the casts give the braced list a single element type.
    for (QAbstractButton* candidate :
         {static_cast<QAbstractButton*>(m_tiles[index]->colourButton()),
          static_cast<QAbstractButton*>(m_tiles[index]->pinToggle()),
          static_cast<QAbstractButton*>(m_tiles[index]->removeButton())}) {
        if (candidate->accessibleName() == name) {
            return candidate;
        }
    }
    return nullptr;
}

void NewProjectDialog::chooseColour(const std::string& columnId) {
    const auto column = std::find_if(m_columns.begin(), m_columns.end(),
                                     [&](const state::Column& c) { return c.id == columnId; });
    // An id no longer in the list opens nothing.
    if (column == m_columns.end()) {
        return;
    }
    // Made on first use and kept for later tiles. Its parent is the window, so it can lie over the
    // whole dialog.
    if (m_chooser == nullptr) {
        m_chooser = new ColourChooser(parentWidget());
    }
    m_chooser->choose(QString::fromStdString(column->color),
                      [this, columnId](const QString& colour) {
                          for (auto& column : m_columns) {
                              if (column.id == columnId) {
                                  column.color = colour.toStdString();
                              }
                          }
                          // The tile holds its own copy of the column, so it is told separately;
                          // without a rebuild, the focus stays where it is.
                          for (ColumnTile* tile : m_tiles) {
                              if (tile->columnId() == columnId) {
                                  tile->setColour(colour);
                              }
                          }
                      });
}

// The tile has already updated its own look and name before signalling, so only the list is left
// to change.
void NewProjectDialog::setPinned(const std::string& columnId, bool pinned) {
    for (auto& column : m_columns) {
        if (column.id == columnId) {
            column.pinned = pinned;
        }
    }
}

// `columnId` refers to the string inside the tile that sent the signal. It outlives both the erase
// and the rebuild because the tile is deleted later, not at once. The last column may be removed
// as well; `create()` refuses an empty list.
void NewProjectDialog::removeColumn(const std::string& columnId) {
    std::erase_if(m_columns, [&](const state::Column& column) { return column.id == columnId; });
    showColumns();
}

void NewProjectDialog::addColumn() {
    const QString title = m_newColumnText.trimmed();
    // A blank title is passed over without a toast, and what was typed stays in the field.
    if (title.isEmpty()) {
        return;
    }
    // The new column joins the end, unpinned. Equal titles are accepted, since columns are told
    // apart by id.
    m_columns.push_back(
        {state::generateId(), title.toStdString(), m_newColour.toStdString(), false});
    // Also empties `m_newColumnText` through `textChanged`, while `title` is a copy of its own.
    // The chosen colour stays for the next column.
    m_columnName->clear();
    showColumns();
}

// Checks the name first, then the columns; either failure shows a warning and leaves the dialog
// open with its contents intact.
void NewProjectDialog::create() {
    const QString title = m_nameText.trimmed();
    if (title.isEmpty()) {
        m_actions.showToast(QStringLiteral("Введите название проекта"), QStringLiteral("warn"));
        return;
    }
    if (m_columns.empty()) {
        m_actions.showToast(QStringLiteral("Добавьте хотя бы один столбец"),
                            QStringLiteral("warn"));
        return;
    }
    // Read once, so a new project's creation and update times are equal.
    const std::string now = state::nowTimestamp();
    state::Project project;
    project.id = state::generateId();
    project.title = title.toStdString();
    project.color = std::string(state::kDefaultProjectColor);
    project.columns = m_columns;
    project.createdAt = now;
    project.updatedAt = now;
    // `project` is moved from here on, which is why the toast below takes the name from `title`.
    m_store.dispatch(AddProject{std::make_shared<const state::Project>(std::move(project))});
    m_store.dispatch(SetView{"projects"});
    // Whoever opened the dialog may delete it on close: nothing of it is touched after.
    const Actions actions = m_actions;
    actions.showToast(QStringLiteral("Проект \"%1\" создан").arg(title), QStringLiteral("info"));
    actions.onClose();
}

// Adds up the two border pixels, head, footer, body content and 4 spare, each part measured at the
// inner width. With parts of 50, 56 and 400 that makes 512: a limit of 600 gives 512, while a
// limit of 450 gives 450 and the body scrolls.
int NewProjectDialog::panelHeight(int width, int limit) const {
    const int inner = width - 2;
    const int fixed =
        2 + layoutHeight(m_head->layout(), inner) + layoutHeight(m_footer->layout(), inner);
    // A little room to spare, so that a body that fits never shows a scroll bar.
    return std::min(limit, fixed + layoutHeight(m_bodyContent->layout(), inner) + 4);
}

} // namespace quillary::ui
