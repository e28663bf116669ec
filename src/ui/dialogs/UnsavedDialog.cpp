#include "ui/dialogs/UnsavedDialog.h"

#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

constexpr int kWidth = 480;
constexpr int kPadding = 24;

QLabel* text(const QString& words, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(words, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, colour);
    label->setPalette(ink);
    return label;
}

} // namespace

UnsavedDialog::UnsavedDialog(QWidget* window, const QString& cause, Actions actions)
    : DialogFrame(window, kWidth, 0.9, 70, theme::kRadiusLarge)
    , m_actions(std::move(actions)) {
    QWidget* face = panel();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);

    const QString heading = QStringLiteral("Изменения не сохранены");
    column->addWidget(
        text(heading, theme::font(theme::Family::Sans, 16, 600), palette::red400, face));
    m_message = text(QStringLiteral("Последние изменения не удалось сохранить: %1. Если выйти "
                                    "сейчас, они будут потеряны. Журнал можно сохранить в файл "
                                    "JSON в папке загрузок и импортировать позже.")
                         .arg(cause),
                     theme::font(theme::Family::Sans, 14), palette::slate200, face);
    column->addWidget(m_message);
    face->setAccessibleName(heading);
    face->setAccessibleDescription(m_message->text());

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Отмена"), face);
    m_discard = new theme::Button(&theme::ghostButton(), QString(),
                                  QStringLiteral("Выйти без сохранения"), face);
    m_export = new theme::Button(&theme::primaryButton(), QStringLiteral("download"),
                                 QStringLiteral("Сохранить в файл и выйти"), face);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_discard);
    buttons->addWidget(m_export);
    column->addLayout(buttons);

    setTabOrder(m_export, m_cancel);
    setTabOrder(m_cancel, m_discard);
    setTabOrder(m_discard, m_export);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        hide();
        deleteLater();
    });
    connect(m_discard, &QAbstractButton::clicked, this, [this] {
        hide();
        if (m_actions.closeAnyway) {
            m_actions.closeAnyway();
        }
    });
    connect(m_export, &QAbstractButton::clicked, this, [this] { exportAndClose(); });
}

void UnsavedDialog::open() {
    DialogFrame::open(m_export);
}

void UnsavedDialog::exportAndClose() {
    const QString path = m_actions.exportJournal ? m_actions.exportJournal() : QString();
    if (path.isEmpty()) {
        // Nowhere to put it either: the user chooses again, told why.
        m_message->setText(QStringLiteral("Файл экспорта тоже не удалось записать. Освободите "
                                          "место на диске и попробуйте снова, или выйдите без "
                                          "сохранения."));
        panel()->setAccessibleDescription(m_message->text());
        relayout();
        return;
    }
    hide();
    if (m_actions.closeAnyway) {
        m_actions.closeAnyway();
    }
}

} // namespace quillary::ui
