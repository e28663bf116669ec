// Renders the window in its states to PNG files under build/gallery/, for people to look at,
// and checks what can be checked: sizes, and that nothing came out blank.

#include "state/Store.h"
#include "ui/Header.h"
#include "ui/HeaderParts.h"
#include "ui/LoadingScreen.h"
#include "ui/RootLayout.h"
#include "ui/Toast.h"
#include "ui/theme/Fonts.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// Distinct colours in a picture: a blank one has one or two.
int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            seen.insert(image.pixel(x, y));
            if (seen.size() > 64) {
                return static_cast<int>(seen.size());
            }
        }
    }
    return static_cast<int>(seen.size());
}

class GalleryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        theme::loadFonts();
        QDir().mkpath(folder());
    }
    static QString folder() { return QStringLiteral(QUILLARY_GALLERY_DIR); }

    void shoot(QWidget& widget, const QString& name) {
        QTest::qWait(350); // entry animations settle
        const QImage image = widget.grab().toImage();
        EXPECT_EQ(image.size(), QSize(1400, 1000)) << name.toStdString();
        EXPECT_GT(colours(image), 8) << name.toStdString();
        EXPECT_TRUE(image.save(folder() + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    static state::ProjectPtr project(std::string id, std::string title) {
        state::Project p;
        p.id = std::move(id);
        p.title = std::move(title);
        return std::make_shared<const state::Project>(std::move(p));
    }
};

TEST_F(GalleryTest, TheWindowInItsStates) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    shoot(root, QStringLiteral("loading"));

    store.dispatch(
        SetProjects{{project("p1", "Сайт компании"), project("p2", "Мобильное приложение"),
                     project("p3", "Инфраструктура")}});
    store.dispatch(AddCustomTag{"api"});
    store.dispatch(AddCustomTag{"релиз"});
    store.dispatch(SetLoading{false});
    store.dispatch(SetActiveTag{std::string("идеи")});
    shoot(root, QStringLiteral("header-entries"));

    for (const std::string view : {"calendar", "projects", "archive", "trash", "crashlog"}) {
        store.dispatch(SetView{view});
        if (view == "projects") {
            store.dispatch(SetActiveProject{std::string("p2")});
        }
        shoot(root, QStringLiteral("header-") + QString::fromStdString(view));
    }
    store.dispatch(SetView{"entries"});

    root.header()->button(QStringLiteral("Сначала новые"))->click();
    shoot(root, QStringLiteral("menu-sort"));
    root.header()->sortList()->close();
    root.header()->button(QStringLiteral("Создать"))->click();
    shoot(root, QStringLiteral("menu-create"));
    root.header()->createList()->close();

    root.header()->button(QStringLiteral("+ тег"))->click();
    root.header()->tagField()->setText(QStringLiteral("новый"));
    shoot(root, QStringLiteral("tag-adder"));

    for (const auto& [type, message] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("info"), QStringLiteral("Запись создана")},
             {QStringLiteral("warn"), QStringLiteral("Тег уже существует")},
             {QStringLiteral("error"), QStringLiteral("Ошибка при импорте файла")}}) {
        root.showToast(message, type);
        shoot(root, QStringLiteral("toast-") + type);
    }
}

} // namespace
} // namespace quillary::ui
