/*
 * Builds the window's top area in three rows (search, views and creation; tags, sorting and
 * exchange; project tabs) and keeps it in step with the store. Control runs in a circle: a click
 * or keystroke dispatches an action, the store calls the subscription with the old and new state,
 * and refresh updates the parts whose state differs. Tag pills and project tabs are rebuilt whole
 * on a change, while the other widgets are built once and restyled. Replaced widgets live on until
 * the event loop frees them, so lookups and the focus order must skip those marked as retired.
 */
#include "ui/frame/Header.h"

#include "state/Reference.h"
#include "ui/frame/HeaderParts.h"
#include "ui/frame/Toast.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

using namespace state::actions;

// The search box, its magnifier painted inside at the left: a picture, not a control of its own.
class SearchField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Called for Escape in an empty field; may be left unset.
    std::function<void()> onLeave;

protected:
    // Escape empties the field; in an empty field it leaves it.
    void keyPressEvent(QKeyEvent* event) override {
        // Escape with a modifier held goes on to QLineEdit. Plain Escape is accepted even when
        // there is nothing to do, so it does not travel up to the parent widgets.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            if (!text().isEmpty()) {
                clear();
            } else if (onLeave) {
                onLeave();
            }
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        // The base paints first, because its background would cover the icon. The picture spans x
        // from 9 to 23, and the text margin set in buildFirstRow keeps the text clear of it.
        QLineEdit::paintEvent(event);
        QPainter p(this);
        constexpr int kIcon = 14;
        p.drawPixmap(9, (height() - kIcon) / 2,
                     theme::icon(QStringLiteral("search"), palette::slate500, kIcon, 2.0,
                                 devicePixelRatioF()));
    }
};

// The bell of what is due: a line icon, with the number of due reminders on an amber badge.
class BellButton final : public QAbstractButton {
public:
    explicit BellButton(QWidget* parent)
        : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Напоминания"));
        setAccessibleName(QStringLiteral("Напоминания"));
        setFixedSize(32, 30);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        // Gives the accessible description its "none due" text before the first real count
        // arrives.
        setCount(0);
    }
    void setCount(int count) {
        m_count = count;
        setAccessibleDescription(count > 0 ? QStringLiteral("%1 к сроку").arg(count)
                                           : QStringLiteral("нет"));
        update();
    }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus lights the bell just as the pointer does, so it can be found without a
        // mouse.
        const bool lit = underMouse() || hasFocus();
        if (lit) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette::at(palette::slate700, 50));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        constexpr int kIcon = 16;
        p.drawPixmap((width() - kIcon) / 2, (height() - kIcon) / 2,
                     theme::icon(QStringLiteral("bell"),
                                 lit || m_count > 0 ? palette::amber400 : palette::slate300, kIcon,
                                 2.0, devicePixelRatioF()));
        if (m_count > 0) {
            const QString text = m_count > 99 ? QStringLiteral("99+") : QString::number(m_count);
            QFont f = theme::font(theme::Family::Sans, 9, 700);
            p.setFont(f);
            // The badge is 14 high with corners of 7, so the least width of 14 makes a circle.
            // Wider text, such as "99+", stretches it to the left, as its right edge stays on the
            // button's edge.
            const int w = std::max(14, QFontMetrics(f).horizontalAdvance(text) + 6);
            const QRectF badge(width() - w, 0, w, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::amber500);
            p.drawRoundedRect(badge, 7, 7);
            p.setPen(palette::onAccent);
            p.drawText(badge, Qt::AlignCenter, text);
        }
    }

private:
    int m_count = 0;
};

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The pixmap is drawn once, at the parent's pixel ratio at that moment, and the label is fixed to
// the icon's logical size.
QLabel* iconLabel(const QString& name, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(theme::icon(name, colour, size, 2.0, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A plain QWidget paints no background of its own, so the line shows through its palette's Window
// colour with auto-fill on.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 20);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, palette::at(palette::slate700, 50));
    line->setPalette(colours);
    return line;
}

// The first text is the view's id, as dispatched and compared with the state; the second is its
// label. The order is that of the buttons and must match the icons array in buildFirstRow.
constexpr std::array<std::pair<std::string_view, const char*>, 3> kViews = {
    {{"entries", "Записи"}, {"calendar", "Календарь"}, {"projects", "Проекты"}}};

// Filter-tag that is active: its colour with alpha bytes 20 and 50.
TagPill::Look activeLook(const QColor& colour) {
    return {colour, palette::withAlpha(colour, 0x20), palette::withAlpha(colour, 0x50)};
}
// Property that marks a widget as replaced. deleteLater leaves it a child of the header for a
// while, so findChildren still returns it; button, tagPill and collectFocusable test this mark to
// pass it over.
constexpr const char* kRetired = "retired";

// Gone from the row at once, freed when the event loop comes round.
void retire(QWidget* widget) {
    widget->setProperty(kRetired, true);
    widget->hide();
    widget->deleteLater();
}

const TagPill::Look kInactiveTag{QColor(0x94, 0xa3, 0xb8), Qt::transparent,
                                 QColor(0x33, 0x41, 0x55)};

} // namespace

// The order matters: the rows are built first, then the header subscribes, and the full refresh
// comes last because it touches widgets from each of the rows.
Header::Header(state::AppProvider& store, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions)) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* rows = new QVBoxLayout(this);
    // The bottom margin of 1 keeps a free pixel line for the border that paintEvent draws there.
    rows->setContentsMargins(0, 0, 0, 1);
    rows->setSpacing(0);

    m_firstRow = new QHBoxLayout;
    m_firstRow->setContentsMargins(16, 8, 16, 8);
    m_firstRow->setSpacing(12);
    buildFirstRow(m_firstRow);
    rows->addLayout(m_firstRow);

    m_tagRow = new QWidget(this);
    // paintEvent finds the row by this name to place its top border.
    m_tagRow->setObjectName(QStringLiteral("tagRow"));
    auto* second = new QHBoxLayout(m_tagRow);
    second->setContentsMargins(16, 6, 16, 6);
    second->setSpacing(6);
    buildSecondRow(second);
    rows->addWidget(m_tagRow);

    m_projectRow = new QScrollArea(this);
    auto* scroll = static_cast<QScrollArea*>(m_projectRow);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the inner widget grow to the viewport's width, and still overflow it when the tabs need
    // more.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* tabs = new QWidget;
    tabs->setAutoFillBackground(false);
    m_projectTabs = new QHBoxLayout(tabs);
    m_projectTabs->setContentsMargins(16, 4, 16, 0);
    m_projectTabs->setSpacing(4);
    scroll->setWidget(tabs);
    // Many projects scroll sideways under the theme's thin bar, which takes its own room below
    // the tabs rather than theirs.
    scroll->horizontalScrollBar()->setStyleSheet(theme::scrollBarStyle());
    // The bar comes and goes with its range, and the row's height has to follow.
    connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &Header::fitProjectRow);
    fitProjectRow();
    rows->addWidget(m_projectRow);

    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            refresh(previous, current, false);
        });
    // The same state is passed twice, so no comparison would find a change; the flag forces each
    // part to be filled.
    refresh(m_store.state(), m_store.state(), true);
}

Header::~Header() {
    // The callback holds this, so it must be gone before the header is.
    m_store.unsubscribe(m_subscription);
}

// The least width the first two rows need, with the custom tags left out, so adding tags does not
// raise it. A pill with a remove badge is a custom one: with a least width of 60 and spacing of 6
// it takes 66 off the tag row's minimum. The larger of the two rows wins.
int Header::narrowestWidth() const {
    int custom = 0;
    for (int i = 0; i < m_tags->count(); ++i) {
        QLayoutItem* item = m_tags->itemAt(i);
        auto* pill = qobject_cast<TagPill*>(item->widget());
        if (pill && pill->removeBadge()) {
            custom += m_tags->spacing() + item->minimumSize().width();
        }
    }
    return std::max(m_firstRow->minimumSize().width(),
                    m_tagRow->minimumSizeHint().width() - custom);
}

// Lays out the first row from left to right. What is stored in members here is used later by
// refresh, orderTabs and noDragZones.
void Header::buildFirstRow(QHBoxLayout* row) {
    row->addWidget(iconLabel(QStringLiteral("shield"), palette::cyan400, 22, this));
    auto* brand = new QLabel(QStringLiteral("Квиллари"), this);
    brand->setFont(theme::wider(theme::font(theme::Family::Mono, 16, 700)));
    QPalette brandColours = brand->palette();
    brandColours.setColor(QPalette::WindowText, palette::cyan400);
    brand->setPalette(brandColours);
    row->addWidget(brand);
    row->addSpacing(16);

    auto* search = new SearchField(this);
    search->onLeave = [this] {
        if (m_actions.leaveSearch) {
            m_actions.leaveSearch();
        }
    };
    m_search = search;
    m_search->setPlaceholderText(QStringLiteral("Поиск записей..."));
    m_search->setAccessibleName(QStringLiteral("Поиск записей..."));
    m_search->setMaximumWidth(448);
    m_search->setFont(theme::font(theme::Family::Sans, 14));
    m_search->setTextMargins(20, 0, 0, 0); // room for the magnifier
    m_search->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgba(10,13,22,153); border: 1px solid "
        "rgba(21,28,44,128); border-radius: 6px; padding: 5px 8px; }"
        "QLineEdit:focus { border-color: rgba(0,183,215,128); }"));
    QPalette searchColours = m_search->palette();
    searchColours.setColor(QPalette::PlaceholderText, palette::at(palette::white, 50));
    m_search->setPalette(searchColours);
    // Every change counts, typed or set through the accessibility interface; the store's own
    // value coming back changes nothing.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        std::string query = text.toStdString(); // as typed, not trimmed
        if (query != m_store.state().searchQuery) {
            dispatch(SetSearch{std::move(query)});
        }
    });
    row->addWidget(m_search, 1);

    auto* switcher = new QHBoxLayout;
    switcher->setSpacing(0);
    const std::array<const char*, 3> icons = {"file-text", "calendar", "folder-kanban"};
    // Icons and views are paired by index, so a new view needs an entry in both arrays.
    for (std::size_t i = 0; i < kViews.size(); ++i) {
        auto* button = new FlatButton(QString::fromLatin1(icons[i]),
                                      QString::fromUtf8(kViews[i].second), 12, 13, this);
        // An owned copy, captured by value, because the click comes long after this loop has
        // ended.
        const std::string view(kViews[i].first);
        connect(button, &QAbstractButton::clicked, this, [this, view] { dispatch(SetView{view}); });
        switcher->addWidget(button);
        m_views.emplace_back(view, button);
    }
    row->addLayout(switcher);

    // Makes a ghost-styled button that switches to a view. The caller keeps the pointer, as
    // refresh gives the button another style while its view is the current one.
    const auto viewButton = [this, row](const char* icon, const char* label, const char* view) {
        auto* button = new theme::Button(&theme::ghostButton(), QString::fromLatin1(icon),
                                         QString::fromUtf8(label), this);
        connect(button, &QAbstractButton::clicked, this, [this, view] { dispatch(SetView{view}); });
        row->addWidget(button);
        return button;
    };
    m_archive = viewButton("archive", "Архив", "archive");
    m_trash = viewButton("trash-2", "Корзина", "trash");
    m_log = viewButton("shield", "Журнал", "crashlog");

    auto* bell = new BellButton(this);
    connect(bell, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openReminders) {
            m_actions.openReminders();
        }
    });
    m_bell = bell;
    row->addWidget(m_bell);

    m_create = new theme::Button(&theme::primaryButton(), QStringLiteral("plus"),
                                 QStringLiteral("Создать"), this);
    m_create->setTrailingIcon(QStringLiteral("chevron-down"));
    row->addWidget(m_create);
    // The popup is given the window as parent, not the header, which is why button() also has to
    // search the window. Its rows are added by the first refresh.
    m_createList = new PopupList(window() ? window() : this, 160);
    m_createList->followInputOf(m_create);
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        m_createList->isOpen() ? m_createList->close() : m_createList->openBelow(m_create, true);
    });

    row->addStretch(0);
    // Stays empty here; the stretch before it pushes whatever is added to the right end.
    m_chrome = new QHBoxLayout;
    m_chrome->setSpacing(8);
    row->addLayout(m_chrome);
}

// Lays out the tag row. The opener and the adder are neighbours of which one is visible at a time;
// openTagAdder swaps them.
void Header::buildSecondRow(QHBoxLayout* row) {
    row->addWidget(iconLabel(QStringLiteral("tag"), palette::slate500, 12, this));
    // The pills get a layout of their own, so rebuildTags can empty it without disturbing the icon
    // before it or the opener after it.
    m_tags = new QHBoxLayout;
    m_tags->setSpacing(6);
    row->addLayout(m_tags);

    m_tagOpener = new TagPill(QStringLiteral("+ тег"),
                              {palette::slate500, Qt::transparent, palette::slate600},
                              {palette::violet400, Qt::transparent, palette::violet500}, this);
    static_cast<TagPill*>(m_tagOpener)->setDashed(true);
    connect(m_tagOpener, &QAbstractButton::clicked, this, [this] { openTagAdder(true); });
    row->addWidget(m_tagOpener);

    m_tagAdder = new QWidget(this);
    auto* adder = new QHBoxLayout(m_tagAdder);
    adder->setContentsMargins(0, 0, 0, 0);
    adder->setSpacing(4);
    m_tagField = new QLineEdit(m_tagAdder);
    m_tagField->setPlaceholderText(QStringLiteral("название"));
    m_tagField->setAccessibleName(QStringLiteral("название"));
    m_tagField->setFixedWidth(80);
    m_tagField->setFont(theme::font(theme::Family::Sans, 11));
    m_tagField->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgba(5,8,13,128); border: 1px solid #1c2938; "
        "border-radius: 4px; padding: 1px 4px; } QLineEdit:focus { border-color: #8d54ff; }"));
    // QLineEdit has no signal for Escape, so eventFilter watches the field's keys.
    m_tagField->installEventFilter(this);
    connect(m_tagField, &QLineEdit::returnPressed, this, [this] { confirmTag(); });
    auto* confirm = new FlatButton(QString(), QStringLiteral("+"), 11, 0, m_tagAdder);
    confirm->setAccessibleName(QStringLiteral("Добавить тег"));
    confirm->setToolTip(QStringLiteral("Добавить тег"));
    confirm->ink = palette::white;
    confirm->hoverInk = palette::white;
    confirm->fill = palette::violet600;
    confirm->hoverFill = palette::violet500;
    confirm->paddingX = 6;
    confirm->paddingY = 1;
    confirm->radius = 4;
    connect(confirm, &QAbstractButton::clicked, this, [this] { confirmTag(); });
    auto* cancel = new FlatButton(QStringLiteral("x"), QString(), 11, 12, m_tagAdder);
    cancel->setAccessibleName(QStringLiteral("Отмена"));
    cancel->setToolTip(QStringLiteral("Отмена"));
    cancel->paddingX = 3;
    cancel->paddingY = 1;
    connect(cancel, &QAbstractButton::clicked, this, [this] { openTagAdder(false); });
    adder->addWidget(m_tagField);
    adder->addWidget(confirm);
    adder->addWidget(cancel);
    // Starts closed, matching the visible opener.
    m_tagAdder->hide();
    row->addWidget(m_tagAdder);
    row->addStretch(1);

    row->addWidget(divider(this));
    m_sort = new theme::Button(&theme::ghostButton(), QStringLiteral("arrow-up-narrow-wide"),
                               QString(), this);
    m_sort->setTrailingIcon(QStringLiteral("chevron-down"));
    row->addWidget(m_sort);
    // Filled by refresh, which also puts the current mode's label on the button.
    m_sortList = new PopupList(window() ? window() : this, 180);
    m_sortList->followInputOf(m_sort);
    connect(m_sort, &QAbstractButton::clicked, this, [this] {
        m_sortList->isOpen() ? m_sortList->close() : m_sortList->openBelow(m_sort, false);
    });
    row->addWidget(divider(this));

    auto* json = new theme::Button(&theme::greenButton(), QStringLiteral("download"),
                                   QStringLiteral("JSON"), this);
    auto* txt = new theme::Button(&theme::greenButton(), QStringLiteral("download"),
                                  QStringLiteral("TXT"), this);
    auto* import = new theme::Button(&theme::violetButton(), QStringLiteral("upload"),
                                     QStringLiteral("Импорт"), this);
    // Unlike leaveSearch and openReminders, these three are called without a check, so the creator
    // of the header has to set them: calling an empty std::function throws.
    connect(json, &QAbstractButton::clicked, this, [this] { m_actions.exportJson(); });
    connect(txt, &QAbstractButton::clicked, this, [this] { m_actions.exportTxt(); });
    connect(import, &QAbstractButton::clicked, this, [this] { m_actions.import(); });
    row->addWidget(json);
    row->addWidget(txt);
    row->addWidget(import);
}

// Brings the widgets in line with the new state. Each block compares the fields it shows, so
// typing in the search field, for example, does not rebuild the tags. A block that starts to read
// another field must also add it to its condition, or it will show old values.
void Header::refresh(const state::AppState& previous, const state::AppState& s, bool all) {
    if (all || previous.searchQuery != s.searchQuery) {
        const QString text = QString::fromStdString(s.searchQuery);
        // When the change came from typing, the field already holds this text. Setting it again
        // would move the cursor to the end and drop the undo history.
        if (m_search->text() != text) {
            m_search->setText(text);
        }
    }
    if (all || previous.view != s.view) {
        // In an archive, trash or log view none of these matches, so all three turn grey and one
        // of the buttons below takes its accent instead.
        for (auto& [view, button] : m_views) {
            const bool current = view == s.view;
            button->ink = current ? palette::cyan400 : palette::slate400;
            button->hoverInk = current ? palette::cyan400 : palette::slate200;
            button->fill = current ? palette::at(palette::cyan500, 15) : Qt::transparent;
            button->setAccessibleDescription(current ? QStringLiteral("текущий вид") : QString());
            button->update();
        }
        m_archive->setStyle(s.view == "archive" ? &theme::amberButton() : &theme::ghostButton());
        m_trash->setStyle(s.view == "trash" ? &theme::redButton() : &theme::ghostButton());
        m_log->setStyle(s.view == "crashlog" ? &theme::cyanButton() : &theme::ghostButton());
    }
    // The active tag is part of a pill's look, so a change of selection rebuilds the row too.
    if (all || previous.customTags != s.customTags || previous.activeTag != s.activeTag) {
        rebuildTags(s);
    }
    if (all || previous.sortMode != s.sortMode) {
        QString label;
        // The list is refilled whole, as the highlight moves from one row to another.
        m_sortList->clear();
        const std::array<const char*, 5> icons = {"arrow-down", "arrow-up", "arrow-down-a-z",
                                                  "arrow-up-a-z", "tag"};
        // Icons are matched to the sort modes by index: a sixth mode would need a sixth icon.
        for (std::size_t i = 0; i < state::SORT_MODES.size(); ++i) {
            const auto& mode = state::SORT_MODES[i];
            const bool current = mode.mode == s.sortMode;
            auto* item =
                m_sortList->addItem(QString::fromLatin1(icons[i]), qs(mode.label), 12,
                                    [this, id = std::string(mode.mode)] { dispatch(SetSort{id}); });
            item->ink = current ? palette::cyan400 : palette::slate300;
            item->hoverInk = item->ink; // under the pointer only the fill changes
            item->fill = current ? palette::at(palette::cyan500, 10) : Qt::transparent;
            item->hoverFill = current ? item->fill : palette::at(palette::slate700, 50);
            if (current) {
                label = qs(mode.label);
            }
        }
        m_sort->setText(label);
        m_sort->setToolTip(QStringLiteral("Сортировка"));
        // The button's width depends on the label, so the layout has to ask for its size again.
        m_sort->updateGeometry();
    }
    // The view counts here as well, because it decides whether the row is visible.
    if (all || previous.projects != s.projects || previous.view != s.view ||
        previous.activeProjectId != s.activeProjectId) {
        rebuildProjects(s);
    }
    // These two rows do not depend on the state, so they are added once, in the first refresh; the
    // count check keeps a repeated full refresh from adding them twice.
    if (all && m_createList->layout()->count() == 0) {
        auto* entry =
            m_createList->addItem(QStringLiteral("file-text"), QStringLiteral("Новая запись"), 14,
                                  [this] { m_actions.onCreateEntry(); });
        entry->iconInk = palette::cyan400;
        entry->ink = palette::slate300;
        entry->hoverInk = entry->ink;
        entry->hoverFill = palette::at(palette::slate700, 50);
        auto* project =
            m_createList->addItem(QStringLiteral("folder-kanban"), QStringLiteral("Новый проект"),
                                  14, [this] { m_actions.onCreateProject(); });
        project->iconInk = palette::green400;
        project->ink = palette::slate300;
        project->hoverInk = project->ink;
        project->hoverFill = palette::at(palette::slate700, 50);
    }
}

// Replaces the pills: first the one for no filter, then the built-in tags, then the custom ones in
// their stored order.
void Header::rebuildTags(const state::AppState& s) {
    while (QLayoutItem* item = m_tags->takeAt(0)) {
        // takeAt hands over the layout item, which is deleted here, while its widget is only
        // retired. The rebuild may have been set off by a click on that very pill, and destroying
        // it inside its own signal would crash. This layout holds nothing but widgets, so none is
        // null.
        retire(item->widget());
        delete item;
    }
    auto* all = new TagPill(
        QStringLiteral("Все"),
        {palette::slate400, Qt::transparent, palette::at(palette::slate700, 50)},
        {palette::cyan400, palette::at(palette::cyan500, 15), palette::at(palette::cyan500, 30)},
        this);
    // Lit when no tag is chosen, since the filter is then off.
    all->setActive(!s.activeTag);
    connect(all, &QAbstractButton::clicked, this, [this] { dispatch(SetActiveTag{std::nullopt}); });
    m_tags->addWidget(all);
    // The tag is captured by value in the callbacks, which outlive this call. A custom pill
    // differs from a built-in one by its remove badge.
    const auto addPill = [&](const std::string& tag, TagPill::Look active, bool custom) {
        auto* pill = new TagPill(QStringLiteral("#") + QString::fromStdString(tag), kInactiveTag,
                                 active, this);
        pill->setActive(s.activeTag == tag);
        connect(pill, &QAbstractButton::clicked, this, [this, tag] {
            // Read at the time of the click. With "work" active, pressing "work" clears the
            // filter, while pressing "home" replaces it.
            const auto& current = m_store.state().activeTag;
            dispatch(SetActiveTag{current == tag ? std::nullopt : std::optional<std::string>(tag)});
        });
        if (custom) {
            auto* badge =
                pill->addRemoveBadge(QStringLiteral("Удалить тег #") + QString::fromStdString(tag));
            connect(badge, &QAbstractButton::clicked, this, [this, tag] {
                dispatch(RemoveCustomTag{tag});
                m_actions.showToast(
                    QStringLiteral("Тег \"#%1\" удалён").arg(QString::fromStdString(tag)),
                    QStringLiteral("info"));
            });
        }
        m_tags->addWidget(pill);
    };
    for (const auto& colour : state::TAG_COLORS) {
        addPill(std::string(colour.tag), activeLook(QColor(qs(colour.color))), false);
    }
    for (const auto& tag : *s.customTags) {
        addPill(tag, activeLook(QColor(0x8b, 0x5c, 0xf6)), true);
    }
    // The new pills have no place in the focus chain yet.
    orderTabs();
}

// Replaces the tabs with one for each project that is neither archived nor deleted, and shows the
// row if the projects view is open and has a tab to show.
void Header::rebuildProjects(const state::AppState& s) {
    while (QLayoutItem* item = m_projectTabs->takeAt(0)) {
        // The trailing stretch is an item with no widget.
        if (item->widget()) {
            retire(item->widget());
        }
        delete item;
    }
    bool any = false;
    for (const auto& project : *s.projects) {
        if (project->archived || project->deleted) {
            continue;
        }
        any = true;
        // Made without a parent; adding it to the layout below gives it to the scrolled widget,
        // which then owns it.
        auto* tab = new FlatButton(QStringLiteral("folder-kanban"),
                                   QString::fromStdString(project->title), 12, 11);
        const bool current = s.activeProjectId == project->id;
        tab->ink = current ? palette::cyan400 : palette::slate400;
        tab->hoverInk = current ? palette::cyan400 : palette::slate200;
        tab->fill = current ? palette::slate800 : Qt::transparent;
        if (current) {
            tab->tabBorder = palette::slate600;
        }
        tab->radius = 4;
        connect(tab, &QAbstractButton::clicked, this,
                [this, id = project->id] { dispatch(SetActiveProject{id}); });
        m_projectTabs->addWidget(tab);
    }
    // Takes the spare width, so a few tabs stay packed at the left.
    m_projectTabs->addStretch(1);
    m_projectRow->setVisible(s.view == "projects" && any);
    // Called here as well as on a range change, because new tabs can leave the bar's range as it
    // was.
    fitProjectRow();
    orderTabs();
}

// Fixes the row's height to its tabs, plus the bar when there is something to scroll. With margins
// of 4 and 0, tabs 24 high and a bar of 8, the row is 28 without the bar and 36 with it.
void Header::fitProjectRow() {
    auto* scroll = static_cast<QScrollArea*>(m_projectRow);
    const QScrollBar* bar = scroll->horizontalScrollBar();
    // Measured tab by tab: tabs just made are not shown yet, and the layout leaves them out.
    int tallest = 0;
    for (int i = 0; i < m_projectTabs->count(); ++i) {
        if (const QWidget* tab = m_projectTabs->itemAt(i)->widget()) {
            tallest = std::max(tallest, tab->sizeHint().height());
        }
    }
    const QMargins margins = m_projectTabs->contentsMargins();
    const int tabs = margins.top() + tallest + margins.bottom();
    // A maximum above 0 means the tabs are wider than the viewport, which is when the bar shows.
    scroll->setFixedHeight(tabs + (bar->maximum() > 0 ? bar->sizeHint().height() : 0));
}

// Swaps the opener for the name field or back. Visibility changes before the focus does, as a
// hidden widget cannot hold it. Closing empties the field, so a name given up on is not there the
// next time.
void Header::openTagAdder(bool open) {
    m_tagOpener->setVisible(!open);
    m_tagAdder->setVisible(open);
    if (open) {
        m_tagField->setFocus();
    } else {
        m_tagField->clear();
        m_tagOpener->setFocus();
    }
}

void Header::confirmTag() {
    // Read before the adder closes, which clears the field. Trimming and lower case come first so
    // that the checks below see the stored form: "  Work " becomes "work" and counts as a
    // duplicate of it.
    const std::string tag = m_tagField->text().trimmed().toLower().toStdString();
    openTagAdder(false);
    // An empty name just closes the adder, with no message.
    if (tag.empty()) {
        return;
    }
    const auto& custom = *m_store.state().customTags;
    // Built-in and custom tags share one row and one filter, so a name may occur in neither.
    if (state::isBuiltInTag(tag) || std::find(custom.begin(), custom.end(), tag) != custom.end()) {
        m_actions.showToast(QStringLiteral("Тег уже существует"), QStringLiteral("warn"));
        return;
    }
    dispatch(AddCustomTag{tag});
    // Said once the tag is stored; a failure to store it is told instead.
    QPointer<Header> self(this);
    const QString message = QStringLiteral("Тег \"#%1\" добавлен").arg(QString::fromStdString(tag));
    m_store.afterStored([self, message](const std::optional<std::string>& error) {
        // A failure is told by the window's banner, for as long as it lasts.
        if (self && self->m_actions.showToast && !error) {
            self->m_actions.showToast(message, QStringLiteral("info"));
        }
    });
}

// Finds the button by its label, so the text here must stay equal to the one given in
// buildSecondRow. While busy it is disabled, and a clock takes the place of its icon.
void Header::setImportBusy(bool busy) {
    if (auto* import = qobject_cast<theme::Button*>(button(QStringLiteral("Импорт")))) {
        import->setEnabled(!busy);
        import->setIconName(busy ? QStringLiteral("clock") : QStringLiteral("upload"));
    }
}

// Finds a button by its exact text and gives the first match, or null. The header's own children
// come first, so they win over a button elsewhere in the window with the same label.
QAbstractButton* Header::button(const QString& label) const {
    for (auto* candidate : findChildren<QAbstractButton*>()) {
        if (candidate->text() == label && !candidate->property(kRetired).toBool()) {
            return candidate;
        }
    }
    // Reaches the rows of the popup lists, which are not children of the header.
    for (auto* candidate : window()->findChildren<QAbstractButton*>()) {
        if (candidate->text() == label) {
            return candidate;
        }
    }
    return nullptr;
}

// The label includes the leading "#" for a tag, as the pill shows it.
TagPill* Header::tagPill(const QString& label) const {
    for (auto* pill : findChildren<TagPill*>()) {
        if (pill->text() == label && !pill->property(kRetired).toBool()) {
            return pill;
        }
    }
    return nullptr;
}

namespace {

// Gathers what Tab should visit, walking the layouts depth first. Following layout order rather
// than creation order matters because rebuilt pills and tabs are the newest widgets, yet stand in
// the middle of the header.
void collectFocusable(QLayout* layout, QList<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            if (w->property(kRetired).toBool()) {
                continue;
            }
            // Tests the Tab bit alone, so a widget that takes focus by click only is left out.
            if (w->focusPolicy() & Qt::TabFocus) {
                out.append(w);
            }
            // A pill's remove badge comes right after its pill.
            if (auto* pill = qobject_cast<TagPill*>(w); pill && pill->removeBadge()) {
                out.append(pill->removeBadge());
            }
            for (auto* child : w->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
                out.append(child);
            }
            if (w->layout()) {
                collectFocusable(w->layout(), out);
            }
            // A scroll area's content belongs to its inner widget and not to a layout of the area,
            // so it needs a step of its own to reach the project tabs.
            auto* area = qobject_cast<QScrollArea*>(w);
            if (area && area->widget() && area->widget()->layout()) {
                collectFocusable(area->widget()->layout(), out);
            }
        } else if (QLayout* inner = item->layout()) {
            collectFocusable(inner, out);
        }
    }
}

} // namespace

void Header::setDueCount(int count) {
    // The cast holds because buildFirstRow stores a BellButton in this member, whose declared type
    // is not that class, as it is local to this source.
    static_cast<BellButton*>(m_bell)->setCount(count);
}

int Header::dueCount() const {
    return static_cast<BellButton*>(m_bell)->count();
}

// Chains the widgets pair by pair: for a, b, c it sets a before b, then b before c. It has to run
// again after each rebuild, since Qt puts new widgets at the end of the chain.
void Header::orderTabs() {
    QList<QWidget*> order;
    collectFocusable(layout(), order);
    for (int i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

// Holds no tag pills or project tabs, which a rebuild replaces, so a rebuild leaves no dead
// pointers in a list already handed out.
QList<QWidget*> Header::noDragZones() const {
    QList<QWidget*> zones = {m_search, m_bell, m_create, m_createList, m_createList->layer()};
    for (const auto& [view, button] : m_views) {
        zones.append(button);
    }
    return zones;
}

// Escape in the tag field closes the adder. Returning true stops the key there, so neither the
// field nor a parent acts on it as well.
bool Header::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tagField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        openTagAdder(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Header::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The translucent fill comes first, as it would tint the lines if painted over them.
    p.fillRect(rect(), palette::at(palette::slate900, 80));
    p.setPen(palette::at(palette::slate700, 50));
    p.drawLine(0, height() - 1, width(), height() - 1);
    // The tag row's top border.
    if (const QWidget* row = findChild<QWidget*>(QStringLiteral("tagRow"))) {
        p.setPen(palette::at(palette::slate700, 30));
        // Drawn at the row's current y, so the line follows when the first row changes height.
        p.drawLine(0, row->y(), width(), row->y());
    }
}

} // namespace quillary::ui
