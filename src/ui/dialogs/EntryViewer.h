#pragma once

#include "state/SearchHits.h"
#include "state/Store.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/SafeHtml.h"
#include "ui/widgets/TextHits.h"

#include <QLabel>
#include <functional>
#include <future>
#include <optional>
#include <vector>

class QAbstractButton;

namespace quillary::ui {

class ContentView;
namespace theme {
class Button;
}

// Shows one entry for reading, always as it is in the store now, with its everyday actions:
// pin or unpin, archive, edit, move to the trash. Closes only through its own buttons.
class EntryViewer final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryViewer)

public:
    struct Actions {
        std::function<void()> onClose;
        std::function<void(const state::Entry&)> onEdit;
        std::function<void(const QString& message, const QString& type)> showToast;
    };

    EntryViewer(state::AppProvider& store, std::string entryId, Actions actions, QWidget* window);
    ~EntryViewer() override;

    const std::string& entryId() const { return m_id; }
    // The controls by their labels, for tests and assistive technology alike.
    QAbstractButton* button(const QString& label) const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* pinMark() const { return m_pinMark; }
    QWidget* details() const { return m_details; }
    ContentView* content() const { return m_content; }

    // Opened from a search: marks every hit of `query` in the title and the content and scrolls
    // to the first; F3 and Shift+F3 then step to the next and the previous hit, round the end.
    void showSearchHits(const std::string& query);
    // The content's hits as positions of its document, and the one stepped to (-1 for none).
    const std::vector<TextHit>& contentHits() const { return m_hits; }
    int currentHit() const { return m_currentHit; }

protected:
    int panelHeight(int width, int limit) const override;
    void fillPanel() override;

private:
    void refresh();
    state::EntryPtr entry() const;
    void addKeys();
    void togglePin();
    void archive();
    void edit();
    void remove();

    // Search hits (EntryViewerHits.cpp).
    void markTitleHits();
    void markContentHits();
    void paintContentHits();
    void stepHit(int by);
    void scrollToCurrentHit();

    state::AppProvider& m_store;
    std::string m_id;
    Actions m_actions;
    int m_subscription = -1;
    state::EntryPtr m_shown;
    // The content being made safe on another thread while the dialog builds itself.
    state::EntryPtr m_sanitising;
    std::future<SafeHtml> m_sanitised;
    QWidget* m_head;
    QLabel* m_pinMark;
    QLabel* m_title;
    QWidget* m_details;
    ContentView* m_content;
    QWidget* m_footer;
    theme::Button* m_close;
    theme::Button* m_pin;
    theme::Button* m_archive;
    theme::Button* m_edit;
    theme::Button* m_delete;

    std::optional<state::SearchHits> m_search;
    std::vector<TextHit> m_hits;
    int m_currentHit = -1;
};

} // namespace quillary::ui
