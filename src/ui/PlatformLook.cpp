#include "ui/PlatformLook.h"

#include "ui/TextMenus.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QToolTip>
#include <QTranslator>

namespace quillary::ui {

namespace {

// The tooltips read as the menus do: light text on the menus' panel.
void darkenToolTips() {
    QPalette colours = QToolTip::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::ToolTipBase, theme::menuStyle().fill);
        colours.setColor(group, QPalette::ToolTipText, palette::slate200);
        colours.setColor(group, QPalette::Window, theme::menuStyle().fill);
        colours.setColor(group, QPalette::WindowText, palette::slate200);
    }
    QToolTip::setPalette(colours);
    QToolTip::setFont(theme::font(theme::Family::Sans, theme::menuStyle().textSize));
}

// The dialog's own colours under the style sheet, for what a style sheet does not reach (the
// style's icons and frames).
QPalette dialogPalette(QPalette colours) {
    colours.setColor(QPalette::Window, palette::slate800);
    colours.setColor(QPalette::WindowText, palette::slate200);
    colours.setColor(QPalette::Base, palette::slate900);
    colours.setColor(QPalette::AlternateBase, palette::slate800);
    colours.setColor(QPalette::Text, palette::defaultText);
    colours.setColor(QPalette::Button, palette::slate700);
    colours.setColor(QPalette::ButtonText, palette::slate200);
    colours.setColor(QPalette::Highlight, palette::at(palette::accent, 35));
    colours.setColor(QPalette::HighlightedText, palette::defaultText);
    colours.setColor(QPalette::PlaceholderText, palette::slate500);
    colours.setColor(QPalette::Disabled, QPalette::Text, palette::slate500);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, palette::slate500);
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, palette::slate500);
    return colours;
}

// The chooser's "Тип" column: Qt's Russian texts lack the word for a folder, and file types
// come in the language of the process's locale, whatever the dialog speaks. The chooser lists
// folders and the two kinds it imports.
class ChooserIcons final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QStringLiteral("Папка");
        }
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("json")) {
            return QStringLiteral("Файл JSON");
        }
        if (suffix == QLatin1String("txt")) {
            return QStringLiteral("Текстовый файл");
        }
        return QStringLiteral("Файл");
    }
};

} // namespace

bool loadQtTranslations(QApplication& app) {
    static bool loaded = false;
    if (loaded) {
        return true;
    }
    // Owned by the application: it must outlive every widget that was translated through it.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = true;
    return true;
}

void applyPlatformLook(QApplication& app) {
    loadQtTranslations(app);
    darkenToolTips();
    installTextMenus(app);
}

QFileDialog* importChooser(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Импорт"), QString(),
                                   QStringLiteral("JSON, TXT (*.json *.txt)"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Read from the folder-listing thread as long as any chooser lives: it is never destroyed.
    static auto* const icons = new ChooserIcons;
    dialog->setIconProvider(icons);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setPalette(dialogPalette(dialog->palette()));
    dialog->setFont(theme::font(theme::Family::Sans, 13));
    dialog->setStyleSheet(theme::dialogStyleSheet());
    dialog->setAccessibleName(QStringLiteral("Импорт"));
    dialog->resize(760, 480);
    return dialog;
}

} // namespace quillary::ui
