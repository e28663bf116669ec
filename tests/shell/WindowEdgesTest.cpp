/*
 * Moves and clicks the pointer over a real MainWindow and checks where WindowEdges turns that into
 * a resize. EdgesFixture ties the window to scripted operations, which record the requested edges
 * instead of asking the platform. The table from `spots` pairs points with the edges expected
 * there; one test walks it on a normal window, the other on a maximised one, where no point may
 * resize. Both run with and without a shadow.
 */
#include "shell/WindowEdges.h"

#include "ScriptedOps.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillary::shell {
namespace {

// Takes the pointer off every window, so that the next move into one enters it afresh.
void parkPointer() {
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    // Handles the events the move has queued, so that they do not arrive in the middle of a check.
    QCoreApplication::processEvents();
}

// A window whose face is covered edge to edge by a button, as the interface covers the real one.
struct EdgesFixture {
    explicit EdgesFixture(bool shadow)
        : window(shadow) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // With margins, a click at the edge would miss the button, and the click counts would
        // prove nothing.
        column->setContentsMargins(0, 0, 0, 0);
        button = new QPushButton(QStringLiteral("Кнопка"), content);
        // A push button keeps a fixed height by default; ignoring its size hint lets it fill the
        // whole face.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        column->addWidget(button);
        window.setContent(content);
        // Adding the shadow's room keeps the face at 400 by 300 in both variants.
        window.resize(QSize(400, 300).grownBy(window.shadowMargins()));
        window.show();
        parkPointer();
    }
    Qt::CursorShape cursor() const {
        const QCursor* shown = QApplication::overrideCursor();
        // No override reads as the arrow, so spots without edges can go through the same
        // comparison as the others.
        return shown ? shown->shape() : Qt::ArrowCursor;
    }
    MainWindow window;
    ScriptedOps ops;
    // Holds on to `window` and `ops`, so it is declared after them: built later, destroyed
    // earlier.
    WindowEdges edges{window, ops};
    QPushButton* button;
};

// `at` is in window coordinates; empty `edges` mean that a press there resizes nothing.
struct Spot {
    const char* name;
    QPoint at;
    Qt::Edges edges;
};

// Points near every edge and corner of `face`, and a few that resize nothing. None is at 0,0,
// which QTest takes for the middle of the widget.
std::vector<Spot> spots(const QRect& face, const QRect& window) {
    const int band = WindowEdges::kBand;
    const int corner = WindowEdges::kCorner;
    const QPoint mid = face.center();
    const Qt::Edges none;
    // QRect's right() and bottom() are the last pixels inside, hence the + 1. On a face 400 wide
    // starting at 0, right() is 399; were the band 6 wide, its first column would be 399 - 6 + 1 =
    // 394. The points at `corner - 1` and `corner` sit on either side of the limit where a corner
    // becomes a plain edge.
    std::vector<Spot> all = {
        {"left edge", {face.left(), mid.y()}, Qt::LeftEdge},
        {"right edge", {face.right() - band + 1, mid.y()}, Qt::RightEdge},
        {"top edge", {mid.x(), face.top() + 2}, Qt::TopEdge},
        {"bottom edge", {mid.x(), face.bottom()}, Qt::BottomEdge},
        {"top-left corner", {face.left() + 1, face.top() + 1}, Qt::TopEdge | Qt::LeftEdge},
        {"top-right corner", {face.right() - 1, face.top() + 1}, Qt::TopEdge | Qt::RightEdge},
        {"bottom-left corner", {face.left() + 1, face.bottom() - 1}, Qt::BottomEdge | Qt::LeftEdge},
        {"bottom-right corner", {face.right(), face.bottom()}, Qt::BottomEdge | Qt::RightEdge},
        {"left edge near the top",
         {face.left() + 1, face.top() + corner - 1},
         Qt::TopEdge | Qt::LeftEdge},
        {"bottom edge near the right",
         {face.right() - corner + 1, face.bottom() - 1},
         Qt::BottomEdge | Qt::RightEdge},
        {"left edge past the corner", {face.left() + 1, face.top() + corner}, Qt::LeftEdge},
        {"just inside the left band", {face.left() + band, mid.y()}, none},
        {"just inside the top band", {mid.x(), face.top() + band}, none},
        {"middle", mid, none},
    };
    if (window != face) { // the shadow's room belongs to the nearest edge
        all.push_back({"in the shadow on the left", {window.left(), mid.y()}, Qt::LeftEdge});
        all.push_back({"in the shadow below the right corner",
                       {window.right(), window.bottom()},
                       Qt::BottomEdge | Qt::RightEdge});
    }
    return all;
}

// Clicks on whichever widget lies at `at`, as the platform would.
void clickAt(QWidget& window, QPoint at, Qt::MouseButton button) {
    // In the shadow no child lies under the point, so the window itself takes the click.
    QWidget* target = window.childAt(at) ? window.childAt(at) : &window;
    // The position must be relative to the clicked widget. The face's own top-left point would map
    // to 0,0 in the button and land in its middle, so the table leaves it out.
    QTest::mouseClick(target, button, {}, target->mapFrom(&window, at));
}

// The parameter tells whether the window is built with a shadow.
class WindowEdgesTest : public ::testing::TestWithParam<bool> {};

TEST_P(WindowEdgesTest, BandsShowTheirCursorAndStartTheResizeFromTheirEdges) {
    EdgesFixture f(GetParam());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    ASSERT_EQ(f.window.face().size(), QSize(400, 300));
    ASSERT_EQ(f.window.face() != f.window.rect(), GetParam());
    QSignalSpy clicks(f.button, &QAbstractButton::clicked);

    for (const Spot& spot : spots(f.window.face(), f.window.rect())) {
        SCOPED_TRACE(spot.name);
        EXPECT_EQ(f.edges.edgesAt(spot.at), spot.edges);

        QTest::mouseMove(&f.window, spot.at);
        EXPECT_EQ(f.cursor(), WindowEdges::cursorFor(spot.edges));
        // The shape alone cannot tell an arrow override from no override, so its presence is
        // checked too.
        EXPECT_EQ(QApplication::overrideCursor() != nullptr, bool(spot.edges));

        // A press on a band is the platform's, not the widget's beneath.
        const auto resizes = f.ops.resizes.size();
        const auto clicked = clicks.size();
        clickAt(f.window, spot.at, Qt::LeftButton);
        if (spot.edges) {
            // Fatal, because last() on an empty list is not allowed.
            ASSERT_EQ(f.ops.resizes.size(), resizes + 1);
            EXPECT_EQ(f.ops.resizes.last(), spot.edges);
            EXPECT_EQ(clicks.size(), clicked);
        } else {
            EXPECT_EQ(f.ops.resizes.size(), resizes);
            // Spots without edges all lie on the button, so the click must reach it exactly once.
            EXPECT_EQ(clicks.size(), clicked + 1);
        }
        // Counted anew, since the left click may have added a resize; the right button must add
        // none on any spot.
        const auto afterPrimary = f.ops.resizes.size();
        clickAt(f.window, spot.at, Qt::RightButton);
        EXPECT_EQ(f.ops.resizes.size(), afterPrimary);
    }
    // The loop compares the cursor with cursorFor itself, which would agree with any shape; these
    // two lines pin the diagonals.
    EXPECT_EQ(WindowEdges::cursorFor(Qt::TopEdge | Qt::LeftEdge), Qt::SizeFDiagCursor);
    EXPECT_EQ(WindowEdges::cursorFor(Qt::BottomEdge | Qt::LeftEdge), Qt::SizeBDiagCursor);

    // Leaving the window gives the cursor back.
    QTest::mouseMove(&f.window, f.window.face().topLeft() + QPoint(1, 1));
    // The override must be there first, or its absence after the leave event would show nothing.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&f.window, &leave);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(WindowEdgesTest, AMaximisedWindowHasNoBandsAndNoShadow) {
    EdgesFixture f(GetParam());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Starts with a resize cursor showing, so that maximising has one to clear without a further
    // move.
    QTest::mouseMove(&f.window, f.window.face().topLeft() + QPoint(1, 1));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    f.window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.window.isMaximized(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.window.face(), f.window.rect());
    QWidget* content = f.window.content();
    // The content may be laid out after the window's state has changed, so its geometry is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->geometry() == f.window.rect(); }));

    for (const Spot& spot : spots(f.window.face(), f.window.rect())) {
        SCOPED_TRACE(spot.name);
        // Only the points and names of the table are used here; its expected edges hold for a
        // window that is not maximised.
        EXPECT_EQ(f.edges.edgesAt(spot.at), Qt::Edges());
        QTest::mouseMove(&f.window, spot.at);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        clickAt(f.window, spot.at, Qt::LeftButton);
    }
    // Checked once after the loop, as `ops` keeps the requests of all the clicks.
    EXPECT_TRUE(f.ops.resizes.isEmpty());

    // Restored, the bands (and the shadow's room) come back.
    f.window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.window.isMaximized(); }));
    // Margins are null exactly when the window was built without a shadow.
    EXPECT_EQ(f.window.shadowMargins().isNull(), !GetParam());
    EXPECT_EQ(f.edges.edgesAt(f.window.face().topLeft()), Qt::TopEdge | Qt::LeftEdge);
}

// Bool() gives false and true, so each test runs as Plain and as Shadowed.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutShadow, WindowEdgesTest, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Shadowed" : "Plain");
                         });

} // namespace
} // namespace quillary::shell
