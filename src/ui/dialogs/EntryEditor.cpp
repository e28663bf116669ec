/*
 * Builds the form for writing or changing one entry and turns its state into a single store
 * action. The constructor copies the entry or the defaults into members, builds and fills the
 * widgets, and only then takes the snapshot that changed() compares with. Tags, reminder, project
 * and column live in members kept current by the widgets' signals, while title, day and content
 * are read from their widgets when needed. save() merges both into a copy of the entry and
 * dispatches it; close() leaves at once or asks first. Either way out goes through the owner's
 * onClose.
 */
#include "ui/dialogs/EntryEditor.h"

#include "state/Dates.h"
#include "state/DisplayText.h"
#include "state/Ids.h"
#include "state/Reference.h"
#include "ui/dialogs/EditorFields.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/ChoiceDialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>

namespace quillary::ui {

namespace {

using namespace state::actions;

constexpr int kMaxWidth = 768;
constexpr qreal kMaxHeightShare = 0.9;
constexpr int kFieldIcon = 13;

QLabel* fieldIcon(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(
        theme::icon(name, palette::slate500, kFieldIcon, 2.0, parent->devicePixelRatioF()));
    return label;
}

// What the title field shows of `title`: all of it when it fits in `maxLength` UTF-16 units,
// else (`cut`) as much as fits, ending on a whole character. Only that much is converted.
QString titleForField(const std::string& title, int maxLength, bool* cut = nullptr) {
    const std::string_view start = state::leadingChars(title, static_cast<std::size_t>(maxLength));
    QString text = QString::fromUtf8(start.data(), static_cast<qsizetype>(start.size()));
    if (cut) {
        *cut = start.size() < title.size() || text.size() > maxLength;
    }
    // A character outside the basic plane takes two units and may straddle the limit. With
    // maxLength 5, four letters and an emoji make 6 units; truncating to 5 leaves half the emoji,
    // a lone high surrogate, which the chop removes, so four letters remain.
    if (text.size() > maxLength) {
        text.truncate(maxLength);
        if (text.back().isHighSurrogate()) {
            text.chop(1);
        }
    }
    return text;
}

// The way back from the constructor's value_or(std::string()): inside the editor an empty id
// stands for no project or no column, in the entry an absent optional does.
std::optional<std::string> unlessEmpty(const std::string& value) {
    return value.empty() ? std::nullopt : std::optional(value);
}

} // namespace

EntryEditor::EntryEditor(state::AppProvider& store, state::EntryPtr entry, Defaults defaults,
                         Actions actions, QWidget* window)
    : DialogFrame(window, kMaxWidth, kMaxHeightShare)
    , m_store(store)
    , m_entry(std::move(entry))
    , m_actions(std::move(actions)) {
    // Every field takes its value once, now.
    if (m_entry) {
        m_initialContent = m_entry->content.str();
        m_tags = m_entry->tags;
        m_reminderOn = m_entry->reminder.value_or(false);
        m_projectId = m_entry->projectId.value_or(std::string());
        m_columnId = m_entry->columnId.value_or(std::string());
    } else {
        m_projectId = defaults.projectId.value_or(std::string());
        m_columnId = defaults.columnId.value_or(std::string());
    }

    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_head = buildHead(m_entry ? QStringLiteral("Редактировать запись")
                               : QStringLiteral("Новая запись"));
    column->addWidget(m_head);
    m_bodyContent = buildBody();
    m_body = scrollingBody(m_bodyContent, panel());
    column->addWidget(m_body, 1);

    m_title->setText(m_entry ? titleForField(m_entry->title, m_title->maxLength()) : QString());
    m_date->setDayKey(m_entry ? m_entry->scheduledDate : defaults.date);
    setReminder(m_reminderOn);
    fillProjects();

    auto* saveKey = new QShortcut(QKeySequence::Save, panel());
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, &EntryEditor::save);
    // Taken from the filled widgets, not from the entry: a title cut by the field would otherwise
    // count as a change the moment the editor opens.
    m_opened = fields();
    open(m_title);
}

// Title and day are asked of the widgets, the rest comes from members that the signal handlers
// keep. Content is left out because the rich text editor tracks its own changes.
EntryEditor::Fields EntryEditor::fields() const {
    return Fields{m_title->text(), m_tags, m_date->dayKey(), m_reminderOn, m_projectId, m_columnId};
}

bool EntryEditor::changed() const {
    return m_rich->isModified() || fields() != m_opened;
}

// Calls onClose directly only when nothing changed; otherwise the answer decides. The question is
// made on first need and reused, so closing again after a refused save shows the same dialog.
void EntryEditor::close() {
    if (!changed()) {
        m_actions.onClose();
        return;
    }
    if (!m_question) {
        // Over the editor, in the same window.
        m_question = new ChoiceDialog(
            parentWidget(), QStringLiteral("Сохранить изменения?"), palette::cyan400, QString(),
            {QStringLiteral("Сохранить"), QString(),
             [this] {
                 // Hidden first because save() may refuse an empty title, and the user then has to
                 // reach the field to type one.
                 m_question->hide();
                 save();
             }},
            {QStringLiteral("Не сохранять"), QString(), [this] { m_actions.onClose(); }});
        // The question is a child of the editor's parent, not of the editor, so without this it
        // would outlive the editor.
        connect(this, &QObject::destroyed, m_question, &QObject::deleteLater);
    }
    m_question->setGeometry(parentWidget()->rect());
    m_question->raise();
    m_question->open();
}

EntryEditor::~EntryEditor() = default;

QWidget* EntryEditor::buildHead(const QString& heading) {
    auto* head = new DialogBand(Qt::BottomEdge, palette::slate700, panel());
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    auto* label = new QLabel(heading, head);
    label->setFont(theme::font(theme::Family::Sans, 14, 600));
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, palette::cyan400);
    label->setPalette(ink);
    row->addWidget(label);
    row->addStretch(1);
    m_save = new theme::Button(&theme::primaryButton(), QStringLiteral("save"),
                               QStringLiteral("Сохранить"), head);
    m_close = new theme::Button(&theme::ghostButton(), QStringLiteral("x"),
                                QStringLiteral("Закрыть"), head);
    row->addWidget(m_save);
    row->addWidget(m_close);
    connect(m_save, &QAbstractButton::clicked, this, &EntryEditor::save);
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    return head;
}

QWidget* EntryEditor::buildBody() {
    auto* body = new DialogBody;
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(20, 20, 20, 20);
    items->setSpacing(16);

    m_title = new QLineEdit(body);
    m_title->setPlaceholderText(QStringLiteral("Заголовок записи..."));
    m_title->setAccessibleName(QStringLiteral("Заголовок записи..."));
    styleTitleField(m_title);
    items->addWidget(m_title);

    auto* tagRow = new QHBoxLayout;
    tagRow->setSpacing(6);
    tagRow->addWidget(fieldIcon(QStringLiteral("tag"), body));
    // Only the built-in tags get a toggle. Other tags of the entry stay in m_tags, out of reach of
    // the toggles, and are saved again.
    for (const auto tag : state::BUILT_IN_TAGS) {
        auto* toggle = new TagToggle(std::string(tag), body);
        const bool on = std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
        toggle->setChecked(on);
        // Toggled, not clicked: assistive technology toggles without a click.
        connect(toggle, &QAbstractButton::toggled, this,
                [this, toggle](bool checked) { toggleTag(toggle->tag(), checked); });
        m_toggles.push_back(toggle);
        tagRow->addWidget(toggle);
    }
    tagRow->addStretch(1);
    items->addLayout(tagRow);

    m_rich = new RichTextEditor(m_entry ? m_entry->content.str() : std::string(),
                                QStringLiteral("Начните писать..."), body);
    items->addWidget(m_rich);

    auto* dayRow = new QHBoxLayout;
    dayRow->setSpacing(16);
    auto* dayBox = new QHBoxLayout;
    dayBox->setSpacing(6);
    dayBox->addWidget(fieldIcon(QStringLiteral("clock"), body));
    m_date = new DateField(body);
    styleDateField(m_date);
    dayBox->addWidget(m_date);
    auto* clearDay = new theme::Button(&theme::ghostButton(), QStringLiteral("x"), QString(), body);
    clearDay->setToolTip(QStringLiteral("Очистить дату"));
    clearDay->setAccessibleName(QStringLiteral("Очистить дату"));
    connect(clearDay, &QAbstractButton::clicked, this, [this] { m_date->clearDay(); });
    // The date in the signal cannot tell an empty field from a day, so dayKey() is asked instead.
    // The connection is made before the constructor calls setDayKey(), so a change signalled from
    // there already counts.
    connect(m_date, &QDateEdit::dateChanged, clearDay,
            [this, clearDay] { clearDay->setVisible(m_date->dayKey().has_value()); });
    clearDay->setVisible(false);
    dayBox->addWidget(clearDay);
    dayRow->addLayout(dayBox);
    m_reminder = new theme::Button(&theme::ghostButton(), QStringLiteral("bell"),
                                   QStringLiteral("Напоминание"), body);
    m_reminder->setCheckable(true);
    connect(m_reminder, &QAbstractButton::toggled, this, &EntryEditor::setReminder);
    dayRow->addWidget(m_reminder);
    dayRow->addStretch(1);
    items->addLayout(dayRow);

    auto* projectRow = new QHBoxLayout;
    projectRow->setSpacing(12);
    projectRow->addWidget(fieldIcon(QStringLiteral("folder-kanban"), body));
    m_projects = new ListBox(body);
    m_projects->setAccessibleName(QStringLiteral("Проект"));
    projectRow->addWidget(m_projects);
    m_columns = new ListBox(body);
    m_columns->setAccessibleName(QStringLiteral("Столбец"));
    projectRow->addWidget(m_columns);
    projectRow->addStretch(1);
    items->addLayout(projectRow);
    items->addStretch(1);

    connect(m_projects, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Another project never keeps the column, even one with the same id.
        m_projectId = m_projects->itemData(index).toString().toStdString();
        m_columnId.clear();
        fillColumns();
    });
    connect(m_columns, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_columnId = m_columns->itemData(index).toString().toStdString();
    });
    return body;
}

state::ProjectPtr EntryEditor::liveProject(const std::string& id) const {
    if (id.empty()) {
        return nullptr;
    }
    for (const auto& project : *m_store.state().projects) {
        if (project->id == id && !project->archived && !project->deleted) {
            return project;
        }
    }
    return nullptr;
}

// Rebuilds the list from the store and selects m_projectId. Index 0 is "Без проекта", so `current`
// still being 0 after the loop means that the id is empty or not among the live projects.
void EntryEditor::fillProjects() {
    // clear() and the first addItem() change the current index. Unblocked, the handler from
    // buildBody() would empty m_projectId and m_columnId before they could be matched here.
    const QSignalBlocker blocker(m_projects);
    m_projects->clear();
    m_projects->addItem(QStringLiteral("Без проекта"), QString());
    int current = 0;
    for (const auto& project : *m_store.state().projects) {
        if (project->archived || project->deleted) {
            continue;
        }
        m_projects->addItem(QString::fromStdString(project->title),
                            QString::fromStdString(project->id));
        if (project->id == m_projectId) {
            current = m_projects->count() - 1;
        }
    }
    // A project that is archived, in the trash or gone stays the entry's until another is
    // chosen; it is listed under its name with where it is.
    if (!m_projectId.empty() && current == 0) {
        QString label = QString::fromStdString(m_projectId);
        for (const auto& project : *m_store.state().projects) {
            if (project->id == m_projectId) {
                label = QString::fromStdString(project->title) +
                        (project->deleted ? QStringLiteral(" (в корзине)")
                                          : QStringLiteral(" (в архиве)"));
            }
        }
        m_projects->addItem(label, QString::fromStdString(m_projectId));
        current = m_projects->count() - 1;
    }
    m_projects->setCurrentIndex(current);
    fillColumns();
}

// With no live project the list is hidden and m_columnId left alone, so an entry of an archived
// project keeps its column on saving unless another project is chosen.
void EntryEditor::fillColumns() {
    const state::ProjectPtr project = liveProject(m_projectId);
    m_columns->setVisible(project != nullptr);
    if (!project) {
        return;
    }
    // The first addItem() selects index 0, and the handler would then clear m_columnId before the
    // loop compares with it. After a change of project m_columnId is already empty, so "Без
    // столбца" stays selected.
    const QSignalBlocker blocker(m_columns);
    m_columns->clear();
    m_columns->addItem(QStringLiteral("Без столбца"), QString());
    for (const auto& column : project->columns) {
        m_columns->addItem(QString::fromStdString(column.title), QString::fromStdString(column.id));
        if (column.id == m_columnId) {
            m_columns->setCurrentIndex(m_columns->count() - 1);
        }
    }
}

// Repeating a state changes nothing: a tag is added only when absent and removed only when
// present. A new tag goes to the end, behind those the entry came with.
void EntryEditor::toggleTag(const std::string& tag, bool on) {
    const auto at = std::find(m_tags.begin(), m_tags.end(), tag);
    if (on && at == m_tags.end()) {
        m_tags.push_back(tag);
    } else if (!on && at != m_tags.end()) {
        m_tags.erase(at);
    }
}

// Serves both as the slot of the button's toggled signal and as a direct setter for the
// constructor. Coming from the button, the check state already matches; coming from code, it is
// set with signals blocked so that this method is not entered again.
void EntryEditor::setReminder(bool on) {
    m_reminderOn = on;
    if (m_reminder->isChecked() != on) {
        const QSignalBlocker blocker(m_reminder);
        m_reminder->setChecked(on);
    }
    m_reminder->setStyle(on ? &theme::amberButton() : &theme::ghostButton());
    m_reminder->setText(on ? QStringLiteral("Напоминание вкл") : QStringLiteral("Напоминание"));
    m_reminder->updateGeometry();
}

TagToggle* EntryEditor::tagToggle(const std::string& tag) const {
    for (TagToggle* toggle : m_toggles) {
        if (toggle->tag() == tag) {
            return toggle;
        }
    }
    return nullptr;
}

QAbstractButton* EntryEditor::reminderToggle() const {
    return m_reminder;
}

// Matches the text shown at the moment, and the reminder's text changes with its state:
// "Напоминание" finds it only while it is off. reminderToggle() returns it either way.
QAbstractButton* EntryEditor::button(const QString& label) const {
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{m_save, m_close, m_reminder}) {
        if (b->text() == label) {
            return b;
        }
    }
    return nullptr;
}

// The column's one-pixel margins come off the width and return as 2 in the height. With a head of
// 50 and a body of 400 this asks for 2 + 50 + 400 + 4 = 456, or for `limit` when that is smaller.
int EntryEditor::panelHeight(int width, int limit) const {
    const int inner = width - 2;
    const int head = layoutHeight(m_head->layout(), inner);
    const int body = layoutHeight(m_bodyContent->layout(), inner);
    // A little room to spare, so that a body that fits never shows a scroll bar.
    return std::min(limit, 2 + head + body + 4);
}

void EntryEditor::save() {
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        m_actions.showToast(QStringLiteral("Введите заголовок записи"), QStringLiteral("warn"));
        return;
    }
    const std::string now = state::nowTimestamp();
    // Starting from a copy carries over what this form does not show, such as the id, the creation
    // time and the pinned flag; a new entry gets those below.
    state::Entry next = m_entry ? *m_entry : state::Entry{};
    if (!m_entry) {
        next.id = state::generateId();
        next.createdAt = now;
        next.pinned = false;
        next.archived = false;
        next.deleted = false;
    }
    // A title longer than the field holds is kept whole unless it was changed there.
    bool cut = false;
    // If the field holds 100 units and the stored title has 140, the field shows the first 100.
    // Left alone, next.title keeps all 140 from the copy; once edited, the field's text replaces
    // the whole. For a new entry `cut` stays false, so the typed title is taken.
    const QString shown =
        m_entry ? titleForField(m_entry->title, m_title->maxLength(), &cut) : QString();
    if (!cut || m_title->text() != shown) {
        next.title = title.toStdString();
    }
    // Filling the area is no change: untouched content is kept as it was stored.
    next.content = m_rich->isModified() ? m_rich->content() : m_initialContent;
    next.tags = m_tags;
    next.scheduledDate = m_date->dayKey();
    next.reminder = m_reminderOn;
    next.projectId = unlessEmpty(m_projectId);
    next.columnId = unlessEmpty(m_columnId);
    next.updatedAt = now;
    const bool editing = m_entry != nullptr;
    auto entry = std::make_shared<const state::Entry>(std::move(next));
    if (editing) {
        m_store.dispatch(UpdateEntry{std::move(entry)});
    } else {
        m_store.dispatch(AddEntry{std::move(entry)});
    }
    // Local copies, because onClose may destroy this editor and m_actions with it; once it is
    // called, no member is touched here.
    const auto toast = m_actions.showToast;
    const auto close = m_actions.onClose;
    toast(editing ? QStringLiteral("Запись обновлена") : QStringLiteral("Запись создана"),
          QStringLiteral("info"));
    close();
}

} // namespace quillary::ui
